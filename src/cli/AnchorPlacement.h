#pragma once
// Placing a watermark relative to the page as the reader sees it: one of nine anchors (tl tc tr
// cl c cr bl bc br) and an offset measured inward from the anchor's edges, in pt, mm or per
// cent of the displayed page's width (X) or height (Y). For the centre anchors a positive offset
// moves right and down. The position is worked out per page from its displayed size (after
// /Rotate and the crop box) and the size of the watermark layer as drawn (its rotated outline),
// and is used as it is: a position off the page is not clamped.
#include <string>

namespace cli {

enum class Anchor { TopLeft, TopCentre, TopRight, CentreLeft, Centre, CentreRight, BottomLeft, BottomCentre, BottomRight };

struct Length {
    enum class Unit { Point, Millimetre, Percent } unit = Unit::Point;
    double value = 0;
};

struct Placement {
    Anchor anchor = Anchor::TopLeft;
    Length x, y;
};

// Throws UsageError naming the option.
Anchor ParseAnchor(const std::string& option, const std::string& text);
// "X,Y", each a number with an optional unit pt, mm or %.
void ParseOffset(const std::string& option, const std::string& text, Placement& placement);

// round-half-even(points × ppi / 72).
int PointsToPixels(double points, int ppi);

// The watermark as drawn, relative to its layer position: the drawn outline starts at
// (position + offsetX, position + offsetY) and is width × height pixels.
struct DrawnOutline {
    int offsetX = 0, offsetY = 0, width = 0, height = 0;
};

// The outline of a layer of width × height pixels turned by `angle` degrees counter-clockwise,
// as the compositor draws it.
DrawnOutline LayerOutline(int width, int height, double angle);

struct PagePosition {
    int x = 0, y = 0;
};

// The layer position (page pixels) that puts the outline at the placement on a page displayed
// as widthPt × heightPt points and rendered as pageWidthPx × pageHeightPx pixels.
PagePosition AnchoredPosition(const Placement& placement, double widthPt, double heightPt, int pageWidthPx,
                              int pageHeightPx, const DrawnOutline& outline, int ppi);

} // namespace cli
