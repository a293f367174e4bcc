#pragma once
// Putting the two watermarks on a layered page view, and the flattened watermarked page the
// outputs write.
#include <string>

#include "Bitmap.h"
#include "PageView.h"
#include "WatermarkSettings.h"

namespace watermark {

// The page the marks are tiled over when tiling is on, in page pixels; {0, 0}: the page layer's
// size. Callers that stand a 1 × 1 bitmap in for the page give the page's real size here.
struct TilePage {
    int width = 0;
    int height = 0;
};

// Said when tiling would make more copies than a page can hold.
inline constexpr const char* kTooManyTilesText = "平铺的水印过多,请加大间距!";

struct WatermarkLayerIndexes {
    int image = 0;   // 0 = none (no page in the view)
    int text = 0;
    bool operator==(const WatermarkLayerIndexes&) const = default;
};

// Fills the image-watermark layer and then the text-watermark layer from the settings: a
// watermark that is on gets its picture or text bitmap through SetWatermarkLayer, one that is
// off is hidden. Does nothing when either index is 0 (no page shown). The page layer is not
// touched. An error while getting the picture (PictureError) propagates; the layers that were
// already set up stay as they are. A chosen picture file that stood in for an unreadable one
// leaves its first failure notice in `pictureFailure` (when given). With tiling on, each
// watermark layer holds all its copies on `tilePage` (TiledLayer.h); more copies than
// imaging::kMaxTiles throw std::length_error with kTooManyTilesText.
void BuildWatermarkLayers(imaging::PageView& view, int imageIndex, int textIndex,
                          const WatermarkSettings& settings, std::string* pictureFailure = nullptr,
                          TilePage tilePage = {});

// Makes `page` the view's only layer, adds the image-watermark layer (1) and the text-watermark
// layer (2), both unselectable and 1 × 1, and builds them. An empty page leaves the view empty
// and returns {0, 0}.
WatermarkLayerIndexes PreparePageView(imaging::PageView& view, imaging::Bitmap page,
                                      const WatermarkSettings& settings, TilePage tilePage = {});

// The same page view at `factor` × the pixels in each direction, for sharper patches: `page` is
// the page rendered at factor × the resolution, and each watermark layer is built from its 1×
// geometry with every coordinate × factor: the position, the display size (the picture
// resampled from its source), the text drawn through a painter scaled by the factor on its 1×
// layout. The rotation stays as it is. Tiled copies lie at factor × their 1× offsets, over
// `tilePage` (1× pixels; {0, 0}: the page layer's size divided by the factor, rounded up).
// Returns the layer indexes as PreparePageView does.
WatermarkLayerIndexes PrepareScaledPageView(imaging::PageView& view, imaging::Bitmap page,
                                            const WatermarkSettings& settings, int factor,
                                            TilePage tilePage = {});

// The page with its watermarks, flattened to exactly the page's size.
imaging::Bitmap WatermarkedPage(imaging::Bitmap page, const WatermarkSettings& settings);

} // namespace watermark
