#pragma once
// Where the copies of a tiled mark go on a page.
//
// The copies form a grid at the mark's own angle: neighbours along the mark's baseline are one
// mark width plus the gap apart, neighbouring rows one mark height plus the gap, measured in the
// mark's turned frame. With `stagger`, every other row (the mark's own row unshifted) moves by
// half a column step along the baseline. The grid runs through the mark where the user put it,
// so the placement decides the pattern's phase. Only the copies whose pixels can reach the page
// are listed, as whole-pixel offsets from the mark's position; the mark itself is (0, 0) when it
// reaches the page.
#include <vector>

#include "Resample.h"

namespace imaging {

struct TileOffset {
    int dx = 0;
    int dy = 0;
    bool operator==(const TileOffset&) const = default;
};

struct TileRequest {
    int pageWidth = 0;      // the page in pixels
    int pageHeight = 0;
    int markWidth = 0;      // the mark's display size before turning
    int markHeight = 0;
    double angle = 0.0;     // degrees, counter-clockwise
    int gap = 0;            // pixels between neighbouring copies, along both of the mark's axes
    bool stagger = false;
    // Where the mark's pixels lie on the page (LayerBounds: turned and placed), used to keep only
    // the copies that reach the page.
    Rect markBounds;
};

// More copies than a page can show at any sensible size (a 1-pixel mark without gap on a page
// past the bitmap caps); asking for more throws TooManyTiles.
inline constexpr long long kMaxTiles = 1LL << 21;
struct TooManyTiles {};

// The offsets, row by row (rows in the order of the mark's turned y axis, copies along its
// baseline), each listed once. Empty when the mark has no size or the page none.
std::vector<TileOffset> PlanTiles(const TileRequest& request);

// The gap in pixels for a gap in points at `ppi` (halves away from zero); a negative gap in
// points means the default, one mark height.
int TileGapPixels(double gapPoints, int ppi, int markHeight);

} // namespace imaging
