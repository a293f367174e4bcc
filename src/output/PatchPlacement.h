#pragma once
// Where a patch cut from the rendered page goes in the PDF page's own coordinates.
//
// The renderer draws the visible box (the CropBox cut to the MediaBox) in the displayed
// orientation (/Rotate applied), while drawing in the PDF happens in the unrotated default user
// space. A rectangle of rendered-page pixels is therefore mapped through the page's quarter turn
// and the visible box's origin, and the patch bitmap is turned by the same quarter turn so that
// it shows upright once the viewer rotates the page. On a plain page (no rotation, box at 0,0,
// no crop) this gives exactly left × 72 / PPI, top × 72 / PPI from the top-left corner.
#include "Bitmap.h"
#include "Resample.h"

namespace output {

struct PdfBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // lower-left and upper-right corner, in points
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

struct PageGeometry {
    PdfBox mediaBox;
    PdfBox visibleBox;   // the CropBox cut to the MediaBox (the MediaBox when there is none)
    int quarterTurns = 0; // clockwise display rotation, 0..3
};

// A rectangle in the page's default user space: the image's lower-left corner and size.
struct UserRect {
    double x = 0, y = 0, width = 0, height = 0;
    double top() const { return y + height; }
};

// Maps a rectangle of rendered-page pixels (at `ppi`) into user space.
UserRect MapPixelRect(const imaging::Rect& pixels, int ppi, const PageGeometry& geometry);

// Turns a patch counter-clockwise by the page's quarter turns (exact pixel permutation), so that
// it is upright on the displayed page.
imaging::Bitmap TurnPatchForPage(const imaging::Bitmap& patch, int quarterTurns);

} // namespace output
