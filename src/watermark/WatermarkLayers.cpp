#include "WatermarkLayers.h"

#include <utility>

#include "PictureLoader.h"
#include "TextBitmap.h"

namespace watermark {

void BuildWatermarkLayers(imaging::PageView& view, int imageIndex, int textIndex,
                          const WatermarkSettings& settings, std::string* pictureFailure) {
    if (imageIndex == 0 || textIndex == 0)
        return;
    // The image watermark first, then the text watermark.
    const ImageWatermarkSettings& img = settings.image;
    if (img.enabled) {
        const imaging::Bitmap picture = PictureForComposition(img, pictureFailure);
        imaging::SetWatermarkLayer(view, imageIndex, picture, img.x, img.y, img.scale, img.transparency,
                                   img.angle);
    } else {
        imaging::HideWatermarkLayer(view, imageIndex);
    }
    const TextWatermarkSettings& txt = settings.text;
    if (txt.enabled) {
        const imaging::Bitmap text = TextWatermarkBitmap(txt);
        imaging::SetWatermarkLayer(view, textIndex, text, txt.x, txt.y, 100, txt.transparency, txt.angle);
    } else {
        imaging::HideWatermarkLayer(view, textIndex);
    }
}

WatermarkLayerIndexes PreparePageView(imaging::PageView& view, imaging::Bitmap page,
                                      const WatermarkSettings& settings) {
    view.clear();
    if (page.empty())
        return {};
    view.setPage(std::move(page));
    // Two watermark layers, unselectable and 1 × 1. A freshly added layer would carry a
    // page-sized bitmap of the background colour, but building replaces or hides both layers
    // right away, so a 1 × 1 background bitmap gives the same picture without two page-sized
    // allocations per page.
    WatermarkLayerIndexes idx;
    for (int* index : {&idx.image, &idx.text}) {
        imaging::Layer layer;
        layer.bitmap = imaging::Bitmap(1, 1, view.background.r, view.background.g, view.background.b);
        layer.selectable = false;
        layer.displayWidth = 1;
        layer.displayHeight = 1;
        view.layers.push_back(std::move(layer));
        *index = static_cast<int>(view.layers.size()) - 1;
    }
    view.currentLayer = idx.text;
    BuildWatermarkLayers(view, idx.image, idx.text, settings);
    return idx;
}

imaging::Bitmap WatermarkedPage(imaging::Bitmap page, const WatermarkSettings& settings) {
    imaging::PageView view;
    PreparePageView(view, std::move(page), settings);
    return imaging::FlattenPageView(view);
}

} // namespace watermark
