#pragma once
// Where an image goes on a page as a viewer displays it: the matrix for "cm" that maps the
// image's unit square onto a rectangle given in displayed-page points.
//
// A viewer shows the visible box (CropBox within MediaBox) turned clockwise by /Rotate; drawing
// happens in the unrotated default user space. The rectangle is measured from the displayed
// page's top-left corner (x to the right, y downwards), so the image appears upright at that
// place whatever the page's rotation and box origin: the matrix carries the turn, no pixels are
// moved.
#include "Brevane.h"

namespace pdfedit {

struct TPlacementMatrix {
    double m[6] = {1, 0, 0, 1, 0, 0};   // a b c d e f
};

// `left`, `top`, `width`, `height`: the image's rectangle on the displayed page, in points.
TPlacementMatrix PlacementMatrix(const TPageGeometry& page, double left, double top, double width, double height);

} // namespace pdfedit
