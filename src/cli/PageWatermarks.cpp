#include "PageWatermarks.h"

#include <algorithm>
#include <cmath>

#include "PageSource.h"
#include "PageView.h"
#include "WatermarkLayers.h"

namespace cli {

namespace {

std::optional<Placement> placementOf(const std::optional<std::string>& pos, const std::optional<std::string>& offset,
                                     const char* posOption, const char* offsetOption) {
    if (!pos && !offset) return std::nullopt;
    Placement p;
    if (pos) p.anchor = ParseAnchor(posOption, *pos);
    if (offset) ParseOffset(offsetOption, *offset, p);
    return p;
}

} // namespace

PageWatermarks::PageWatermarks(const WatermarkOptions& o, const watermark::WatermarkSettings& base)
    : base_(base), ppi_(o.ppi), imageWidthPercent_(o.imageWidth) {
    image_ = placementOf(o.imagePos, o.imageOffset, "--image-pos", "--image-offset");
    text_ = placementOf(o.textPos, o.textOffset, "--text-pos", "--text-offset");
    if (o.imageX || o.imageY) image_.reset();
    if (o.textX || o.textY) text_.reset();
    if (!base_.image.enabled) {
        image_.reset();
        imageWidthPercent_.reset();
    }
    if (!base_.text.enabled) text_.reset();
    if (image_ || text_ || imageWidthPercent_) measureLayers();
}

// The layers' own sizes, from a view over a one-pixel page: the same picture loading and text
// drawing as the real pages.
void PageWatermarks::measureLayers() {
    watermark::WatermarkSettings s = base_;
    s.image.scale = 100;
    s.image.angle = 0;
    s.text.angle = 0;
    s.tile.enabled = false;   // the size of one mark, not of its copies
    imaging::PageView view;
    const auto layers = watermark::PreparePageView(view, imaging::Bitmap(1, 1), s);
    if (layers.image != 0 && base_.image.enabled) {
        pictureWidth_ = view.layers[layers.image].effectiveWidth();
        pictureHeight_ = view.layers[layers.image].effectiveHeight();
    }
    if (layers.text != 0 && base_.text.enabled) {
        textWidth_ = view.layers[layers.text].effectiveWidth();
        textHeight_ = view.layers[layers.text].effectiveHeight();
    }
}

watermark::WatermarkSettings PageWatermarks::ForPage(PdfRenderer::FPDF_DOCUMENT document, int index) const {
    watermark::WatermarkSettings s = base_;
    if (!image_ && !text_ && !imageWidthPercent_) return s;
    double widthPt = 612, heightPt = 792;  // the stand-in of a page the renderer cannot size
    if (const PdfRenderer::FPDF_PAGE page = PdfRenderer::FPDF_LoadPage(document, index)) {
        widthPt = PdfRenderer::FPDF_GetPageWidth(page);
        heightPt = PdfRenderer::FPDF_GetPageHeight(page);
        PdfRenderer::FPDF_ClosePage(page);
    }
    const PagePixelSize px = PageBitmapSize(widthPt, heightPt, ppi_);
    if (imageWidthPercent_ && pictureWidth_ > 0) {
        const double target = *imageWidthPercent_ * px.width / 100.0;
        s.image.scale = std::clamp(static_cast<int>(std::lround(target * 100.0 / pictureWidth_)), 1, 9999);
    }
    if (image_) {
        const DrawnOutline outline =
            LayerOutline(imaging::DisplaySize(s.image.scale, pictureWidth_), imaging::DisplaySize(s.image.scale, pictureHeight_),
                         s.image.angle);
        const PagePosition at = AnchoredPosition(*image_, widthPt, heightPt, px.width, px.height, outline, ppi_);
        s.image.x = at.x;
        s.image.y = at.y;
    }
    if (text_) {
        const DrawnOutline outline = LayerOutline(textWidth_, textHeight_, s.text.angle);
        const PagePosition at = AnchoredPosition(*text_, widthPt, heightPt, px.width, px.height, outline, ppi_);
        s.text.x = at.x;
        s.text.y = at.y;
    }
    return s;
}

} // namespace cli
