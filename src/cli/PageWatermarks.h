#pragma once
// The watermark settings of each page. Without --image-pos/--text-pos (and their offsets),
// --image-width, --text-width or variables in the text, every page gets the same settings. With
// them, each page gets its own: the text's variables read for that page, the marks sized by its
// width, and the pixel positions that put the marks at their anchors on the page as displayed.
#include <optional>

#include "AnchorPlacement.h"
#include "CliArgs.h"
#include "PdfRenderer.h"
#include "WatermarkSettings.h"

namespace cli {

class PageWatermarks {
public:
    // Reads the anchors and offsets of `options` (UsageError for bad ones); pixel positions
    // (--image-x/-y, --text-x/-y) win over an anchor. `base` carries the widths per cent and
    // what the variables stand for.
    PageWatermarks(const WatermarkOptions& options, const watermark::WatermarkSettings& base);

    // The settings for page `index` (0-based) of `document`.
    watermark::WatermarkSettings ForPage(PdfRenderer::FPDF_DOCUMENT document, int index) const;

    const watermark::WatermarkSettings& base() const { return base_; }

private:
    void measurePicture();

    watermark::WatermarkSettings base_;
    int ppi_ = 96;
    std::optional<Placement> image_, text_;
    int pictureWidth_ = 0, pictureHeight_ = 0;   // the picture's own size
};

} // namespace cli
