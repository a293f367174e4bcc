#include "WatermarkLayers.h"

#include <utility>

#include "PictureLoader.h"
#include "TextBitmap.h"

namespace watermark {

void BuildWatermarkLayers(imaging::PageView& view, int imageIndex, int textIndex,
                          const WatermarkSettings& settings) {
    if (imageIndex == 0 || textIndex == 0)
        return;
    // The image watermark first, then the text watermark.
    const ImageWatermarkSettings& img = settings.image;
    if (img.enabled) {
        const imaging::Bitmap picture = PictureForComposition(img);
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
    WatermarkLayerIndexes idx;
    idx.image = view.addLayer();
    idx.text = view.addLayer();
    for (const int i : {idx.image, idx.text}) {
        imaging::Layer& layer = view.layers.at(static_cast<std::size_t>(i));
        layer.selectable = false;
        layer.displayWidth = 1;
        layer.displayHeight = 1;
    }
    BuildWatermarkLayers(view, idx.image, idx.text, settings);
    return idx;
}

imaging::Bitmap WatermarkedPage(imaging::Bitmap page, const WatermarkSettings& settings) {
    imaging::PageView view;
    PreparePageView(view, std::move(page), settings);
    return imaging::FlattenPageView(view);
}

} // namespace watermark
