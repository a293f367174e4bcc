#include "PlacementMatrix.h"

namespace pdfedit {

namespace {

struct Point {
    double x, y;
};

// A point of the displayed page (points from its top-left corner, y downwards) in user space.
Point ToUserSpace(const TPageGeometry& g, double X, double Y)
{
    const double x0 = g.cropBox[0], y0 = g.cropBox[1], x1 = g.cropBox[2], y1 = g.cropBox[3];
    switch (((g.quarterTurns % 4) + 4) % 4) {
    case 0:
        return {x0 + X, y1 - Y};
    case 1:  // turned clockwise: the box's left edge is displayed on top
        return {x0 + Y, y0 + X};
    case 2:
        return {x1 - X, y0 + Y};
    default:  // turned counter-clockwise: the box's right edge is displayed on top
        return {x1 - Y, y1 - X};
    }
}

} // namespace

TPlacementMatrix PlacementMatrix(const TPageGeometry& g, double left, double top, double width, double height)
{
    // The image's lower-left corner, its lower-right and its upper-left, as displayed.
    const Point origin = ToUserSpace(g, left, top + height);
    const Point right = ToUserSpace(g, left + width, top + height);
    const Point up = ToUserSpace(g, left, top);
    TPlacementMatrix p;
    p.m[0] = right.x - origin.x;
    p.m[1] = right.y - origin.y;
    p.m[2] = up.x - origin.x;
    p.m[3] = up.y - origin.y;
    p.m[4] = origin.x;
    p.m[5] = origin.y;
    return p;
}

} // namespace pdfedit
