#pragma once
// A watermark layer repeated over the page.
//
// TileLayer turns a placed watermark layer into one layer holding all its copies: each copy is
// the layer's pixels exactly as compositing draws them (scaled, turned, keyed), moved by a
// whole-pixel offset, and only the parts on the page are kept. The result is an unturned,
// unscaled layer over the copies' bounding box on the page with an alpha plane saying where
// copies lie (copies of an exactly copied mark stay exact copies), with the layer's
// transparency and operation, so the page composites as if each copy were its own layer. Where
// copies overlap, the later copy's pixel wins. Memory: the copies' box on the page, plus the
// mark's own drawn pixels when they are no larger than that box.
#include <vector>

#include "PageView.h"
#include "TilePlan.h"

namespace imaging {

// Replaces `layer` by its copies at `offsets` × `factor` cut to `page` (view coordinates). A layer
// that draws nothing, or copies that all miss the page, leave the layer hidden.
void TileLayer(Layer& layer, const std::vector<TileOffset>& offsets, int factor, const Rect& page);

// The patches of a tiled layer: horizontal bands of up to `bandRows` rows from the layer's top
// row, each split where the copies leave at least `joinGap` columns free, every piece the
// smallest rectangle holding the copies' pixels with alpha above 0 in it, cut to the page.
std::vector<Rect> TiledPatchRects(const Layer& layer, int pageWidth, int pageHeight, int bandRows, int joinGap = 16);

} // namespace imaging
