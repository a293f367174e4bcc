#pragma once
// The watermark settings of each page. Without --image-pos/--text-pos (and their offsets) or
// --image-width, every page gets the same settings. With them, each page gets the pixel position
// (and picture scale) that puts the watermark at its anchor on that page as displayed.
#include <optional>

#include "AnchorPlacement.h"
#include "CliArgs.h"
#include "PdfRenderer.h"
#include "WatermarkSettings.h"

namespace cli {

class PageWatermarks {
public:
    // Reads the anchors and offsets of `options` (UsageError for bad ones); pixel positions
    // (--image-x/-y, --text-x/-y) win over an anchor.
    PageWatermarks(const WatermarkOptions& options, const watermark::WatermarkSettings& base);

    // The settings for page `index` (0-based) of `document`.
    watermark::WatermarkSettings ForPage(PdfRenderer::FPDF_DOCUMENT document, int index) const;

    const watermark::WatermarkSettings& base() const { return base_; }

private:
    void measureLayers();

    watermark::WatermarkSettings base_;
    int ppi_ = 96;
    std::optional<Placement> image_, text_;
    std::optional<double> imageWidthPercent_;
    int pictureWidth_ = 0, pictureHeight_ = 0;   // the picture's own size
    int textWidth_ = 0, textHeight_ = 0;         // the text bitmap's size
};

} // namespace cli
