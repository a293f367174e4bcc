#pragma once
// One page of an open document rendered a rectangle at a time. Each rectangle holds the pixels a
// whole-page render at the same PPI (RenderPageBitmap) has there, while only the rectangle is
// rasterised and allocated: the PDF outputs need the page only under their patches.
#include "Bitmap.h"
#include "PageSource.h"
#include "PdfRenderer.h"
#include "Resample.h"

class PageClips {
public:
    // Loads page `index` (0-based) of `document`; loaded() is false for a bad document or index.
    PageClips(PdfRenderer::FPDF_DOCUMENT document, int index, int flags);
    ~PageClips();
    PageClips(const PageClips&) = delete;
    PageClips& operator=(const PageClips&) = delete;

    bool loaded() const { return page_ != 0; }
    double widthPoints() const { return width_; }
    double heightPoints() const { return height_; }
    // The whole page's bitmap size at `ppi` (PageBitmapSize).
    PagePixelSize size(int ppi) const;
    // Whether rectangles can be rendered at `ppi`: the page has a size there, and the page
    // scaled to it stays within what the clip render places exactly (kMaxClipScaledSide).
    bool renderable(int ppi) const;
    // The page's pixels inside `rect` (page pixels at `ppi`) over white; pixels outside the page
    // are white. Throws PageTooLarge when the rectangle is past the page cap.
    imaging::Bitmap render(int ppi, const imaging::Rect& rect) const;

private:
    PdfRenderer::FPDF_PAGE page_ = 0;
    int flags_ = 0;
    double width_ = 0, height_ = 0;
};
