#include "TilePlan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Rotate.h"

namespace imaging {

std::vector<TileOffset> PlanTiles(const TileRequest& q) {
    std::vector<TileOffset> out;
    if (q.pageWidth <= 0 || q.pageHeight <= 0 || q.markWidth <= 0 || q.markHeight <= 0 || q.markBounds.empty())
        return out;
    const Turn turn = Turn::degrees(q.angle);
    // The mark's baseline and its downward axis once turned counter-clockwise on the screen
    // (y grows downwards).
    const double bx = turn.cos, by = -turn.sin;
    const double ux = turn.sin, uy = turn.cos;
    const double stepAlong = static_cast<double>(q.markWidth) + std::max(q.gap, 0);
    const double stepAcross = static_cast<double>(q.markHeight) + std::max(q.gap, 0);
    const Rect& b = q.markBounds;
    // A copy moved by (dx, dy) reaches the page when its bounds meet it:
    // -b.right < dx < pageWidth - b.left, and the same for y.
    const double loX = -static_cast<double>(b.right), hiX = static_cast<double>(q.pageWidth) - b.left;
    const double loY = -static_cast<double>(b.bottom), hiY = static_cast<double>(q.pageHeight) - b.top;
    // Grid coordinates of that rectangle's corners give the rows and columns to try; one more on
    // each side covers the rounding and the half-step of staggered rows.
    double minI = 1e300, maxI = -1e300, minJ = 1e300, maxJ = -1e300;
    for (double cx : {loX, hiX})
        for (double cy : {loY, hiY}) {
            const double i = (cx * bx + cy * by) / stepAlong;
            const double j = (cx * ux + cy * uy) / stepAcross;
            minI = std::min(minI, i), maxI = std::max(maxI, i);
            minJ = std::min(minJ, j), maxJ = std::max(maxJ, j);
        }
    const std::int64_t i0 = static_cast<std::int64_t>(std::floor(minI)) - 1;
    const std::int64_t i1 = static_cast<std::int64_t>(std::ceil(maxI)) + 1;
    const std::int64_t j0 = static_cast<std::int64_t>(std::floor(minJ)) - 1;
    const std::int64_t j1 = static_cast<std::int64_t>(std::ceil(maxJ)) + 1;
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > kMaxTiles * 4) throw TooManyTiles{};
    for (std::int64_t j = j0; j <= j1; ++j) {
        const double shift = (q.stagger && (j % 2 != 0)) ? 0.5 : 0.0;
        for (std::int64_t i = i0; i <= i1; ++i) {
            const double a = (static_cast<double>(i) + shift) * stepAlong;
            const double c = static_cast<double>(j) * stepAcross;
            const double fx = a * bx + c * ux, fy = a * by + c * uy;
            if (!(fx > loX - 1 && fx < hiX + 1 && fy > loY - 1 && fy < hiY + 1)) continue;
            const TileOffset t{static_cast<int>(std::lround(fx)), static_cast<int>(std::lround(fy))};
            if (t.dx <= loX || t.dx >= hiX || t.dy <= loY || t.dy >= hiY) continue;
            if (static_cast<long long>(out.size()) >= kMaxTiles) throw TooManyTiles{};
            out.push_back(t);
        }
    }
    return out;
}

int TileGapPixels(double gapPoints, int ppi, int markHeight) {
    if (gapPoints < 0) return std::max(markHeight, 0);
    return static_cast<int>(std::lround(gapPoints * ppi / 72.0));
}

} // namespace imaging
