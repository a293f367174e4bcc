/*
 * Works out the watermark settings of each page. The constructor reads anchors and offsets into
 * optional placements, drops those overridden by pixel positions or belonging to a disabled layer,
 * and measures the picture once when an image placement remains. ForPage then sizes each page,
 * resolves the base settings for it, and replaces the pixel positions of anchored layers with
 * positions computed from their drawn outlines.
 */
#include "PageWatermarks.h"

#include <algorithm>
#include <cmath>

#include "PageMarks.h"
#include "PageSource.h"
#include "PageView.h"
#include "PictureLoader.h"
#include "TextBitmap.h"

namespace cli {

namespace {

std::optional<Placement> placementOf(const std::optional<std::string>& pos, const std::optional<std::string>& offset,
                                     const char* posOption, const char* offsetOption) {
    // There is no placement when neither option is given; an offset alone keeps Placement's
    // default anchor.
    if (!pos && !offset) return std::nullopt;
    Placement p;
    if (pos) p.anchor = ParseAnchor(posOption, *pos);
    if (offset) ParseOffset(offsetOption, *offset, p);
    return p;
}

} // namespace

PageWatermarks::PageWatermarks(const WatermarkOptions& o, const watermark::WatermarkSettings& base)
    : base_(base), ppi_(o.ppi) {
    image_ = placementOf(o.imagePos, o.imageOffset, "--image-pos", "--image-offset");
    text_ = placementOf(o.textPos, o.textOffset, "--text-pos", "--text-offset");
    // Either pixel coordinate on its own is enough to drop the anchor.
    if (o.imageX || o.imageY) image_.reset();
    if (o.textX || o.textY) text_.reset();
    if (!base_.image.enabled) image_.reset();
    if (!base_.text.enabled) text_.reset();
    if (image_) measurePicture();
}

// The picture's own size: the same picture loading as the real pages.
void PageWatermarks::measurePicture() {
    // The picture is measured once here, because every page's outline needs its size and ForPage
    // is const.
    const imaging::Bitmap picture = watermark::PictureForComposition(base_.image);
    pictureWidth_ = picture.width();
    pictureHeight_ = picture.height();
}

watermark::WatermarkSettings PageWatermarks::ForPage(PdfRenderer::FPDF_DOCUMENT document, int index) const {
    const bool perPage = image_ || text_ || base_.document || base_.image.widthPercent > 0 || base_.text.widthPercent > 0;
    // Settings shared by all pages need no page size, so the page is not even loaded.
    if (!perPage) return base_;
    double widthPt = 612, heightPt = 792;  // the stand-in of a page the renderer cannot size
    // A page that fails to load keeps the fixed size above.
    if (const PdfRenderer::FPDF_PAGE page = PdfRenderer::FPDF_LoadPage(document, index)) {
        widthPt = PdfRenderer::FPDF_GetPageWidth(page);
        heightPt = PdfRenderer::FPDF_GetPageHeight(page);
        PdfRenderer::FPDF_ClosePage(page);
    }
    const PagePixelSize px = PageBitmapSize(widthPt, heightPt, ppi_);
    // The page's pixel width lets ResolveForPage turn the width percentages into sizes.
    watermark::WatermarkSettings s = watermark::ResolveForPage(base_, index, px.width);
    if (image_) {
        const DrawnOutline outline =
            LayerOutline(imaging::DisplaySize(s.image.scale, pictureWidth_), imaging::DisplaySize(s.image.scale, pictureHeight_),
                         s.image.angle);
        const PagePosition at = AnchoredPosition(*image_, widthPt, heightPt, px.width, px.height, outline, ppi_);
        s.image.x = at.x;
        s.image.y = at.y;
    }
    if (text_) {
        // The text layer is its bitmap at its own size: the text's box and the 4-pixel margin.
        const watermark::TextLayout layout = watermark::LayOutWatermarkText(s.text);
        const DrawnOutline outline = LayerOutline(layout.textWidth + 4, layout.textHeight + 4, s.text.angle);
        const PagePosition at = AnchoredPosition(*text_, widthPt, heightPt, px.width, px.height, outline, ppi_);
        s.text.x = at.x;
        s.text.y = at.y;
    }
    return s;
}

} // namespace cli
