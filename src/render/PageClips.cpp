/*
 * Keeps one page loaded for the object's lifetime and renders rectangles of it at a PPI, each
 * placed where a whole-page render at that size would put it.
 */
#include "PageClips.h"

PageClips::PageClips(PdfRenderer::FPDF_DOCUMENT document, int index, int flags)
    : page_(PdfRenderer::FPDF_LoadPage(document, index)), flags_(flags) {
    if (page_ == 0) return;
    width_ = PdfRenderer::FPDF_GetPageWidth(page_);
    height_ = PdfRenderer::FPDF_GetPageHeight(page_);
}

PageClips::~PageClips() {
    if (page_ != 0) PdfRenderer::FPDF_ClosePage(page_);
}

PagePixelSize PageClips::size(int ppi) const { return PageBitmapSize(width_, height_, ppi); }

bool PageClips::renderable(int ppi) const {
    const PagePixelSize s = size(ppi);
    return loaded() && s.width > 0 && s.height > 0 && s.width <= PdfRenderer::kMaxClipScaledSide &&
           s.height <= PdfRenderer::kMaxClipScaledSide;
}

imaging::Bitmap PageClips::render(int ppi, const imaging::Rect& rect) const {
    if (rect.width() <= 0 || rect.height() <= 0) return imaging::Bitmap();
    CheckPageBitmapSize(rect.width(), rect.height());
    imaging::Bitmap bitmap(rect.width(), rect.height());
    const PagePixelSize s = size(ppi);
    // Passing the full-page size with the rectangle's left and top offsets the page into the small
    // bitmap. The size check above throws before any allocation.
    PdfRenderer::FPDF_RenderPageClip(bitmap, page_, s.width, s.height, rect.left, rect.top, flags_);
    return bitmap;
}
