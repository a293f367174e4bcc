#include "PageView.h"

#include <stdexcept>

namespace imaging {

void PageView::setPage(Bitmap page) {
    layers.clear();
    layers.push_back(Layer{});
    layers[0].bitmap = std::move(page);
    currentLayer = 0;
}
void PageView::removeLayersAbovePage() {
    if (layers.size() > 1) layers.resize(1);
    currentLayer = 0;
}
void PageView::clear() {
    layers.clear();
    currentLayer = 0;
}
int PageView::addLayer() {
    Layer l;
    layers.push_back(std::move(l));
    currentLayer = static_cast<int>(layers.size()) - 1;
    return currentLayer;
}
int DisplaySize(int, int size) { return size; }
double NormalizedAngle(double angle) { return angle; }
bool SetWatermarkLayer(PageView&, int, const Bitmap&, int, int, int, int, double) { return false; }
void HideWatermarkLayer(PageView&, int) {}
Rect WatermarkRect(const Layer& l) { return Rect{l.x, l.y, l.x + l.effectiveWidth(), l.y + l.effectiveHeight()}; }
Bitmap Composite(const PageView&, const Rect& area) { return Bitmap(area.width(), area.height()); }
Bitmap FlattenPageView(const PageView& view) {
    if (view.layers.empty()) return Bitmap();
    return view.layers[0].bitmap;
}
void FlattenPageView(const PageView& view, Bitmap& target) { target = FlattenPageView(view); }
Bitmap WatermarkPatch(const Bitmap&, const Rect& rect) { return Bitmap(rect.width(), rect.height()); }
Rect ClipToPage(const Rect& rect, int w, int h) { return intersect(rect, Rect{0, 0, w, h}); }
MaterialisedLayer MaterialiseLayer(const Layer& layer) { return MaterialisedLayer{layer.bitmap, layer.x, layer.y, true}; }
Bitmap CompositeMaterialised(const PageView& view, const Rect& area) { return Composite(view, area); }

} // namespace imaging
