#pragma once
// Rectangles in a page's default user space, and the clip that keeps a page's own content out of
// some of them: the area minus the union of the holes, as disjoint rectangles. Disjoint pieces
// give the same region under the nonzero and the even-odd rule, so overlapping holes never let
// the clip put an overlap back.
#include <string>
#include <vector>

namespace pdfedit {

struct TUserRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // lower-left and upper-right corner
    bool Empty() const { return !(x1 > x0) || !(y1 > y0); }
};

// `area` minus the union of `holes`, as disjoint rectangles (empty when the holes cover it all).
// The pieces are vertical slabs between the holes' edges, neighbours with the same rows merged.
std::vector<TUserRect> SubtractRects(const TUserRect& area, const std::vector<TUserRect>& holes);

// Whether `r` lies wholly inside the union of `holes` (edges included).
bool InsideUnion(const TUserRect& r, const std::vector<TUserRect>& holes);

// The operators that clip to the union of `rects`: one path of "re" pieces, then "W n". No
// rectangle at all clips everything away (an empty "re").
std::string ClipOperators(const std::vector<TUserRect>& rects);

} // namespace pdfedit
