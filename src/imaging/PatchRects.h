#pragma once
// The rectangles of a page that carry a watermark's pixels in the PDF outputs.
//
// Inside a patch the PDF shows a raster copy of the page, so patches should cover the watermark
// whole and as little else as possible:
//  - a layer without rotation: its unrotated rectangle (WatermarkRect) cut to the page, one
//    rectangle;
//  - a rotated layer: horizontal bands of up to `bandRows` page rows, counted from the top row of
//    the rotated picture on the page. Each band is the smallest rectangle holding the rotated
//    layer's pixels with alpha above 0 in its rows, cut to the page; bands without such pixels
//    are left out. One bounding box of a 45° text would turn half a page into a picture; bands
//    follow the slant and leave the rest of the page as it is.
//  - a tiled layer (TiledLayer.h): bands as for a turned layer, each split into pieces where the
//    copies leave columns free.
// The bands never overlap (each page row lies in one band at most) and lie in page order, top to
// bottom. Only page-sized work: the rotated picture is visited inside the page only.
#include <vector>

#include "PageView.h"
#include "Resample.h"

namespace imaging {

inline constexpr int kPatchBandRows = 32;

std::vector<Rect> PatchRects(const Layer& layer, int pageWidth, int pageHeight, int bandRows = kPatchBandRows);

} // namespace imaging
