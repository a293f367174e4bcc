/*
 * Computes the size and placement of a nearest-pixel rotation and fills the rotated bitmap.
 * Turn::degrees supplies the cosine and sine. rotatedGeometry derives the result size and the
 * top-left offset from them. rotateNearest asks rotatedSource for the source pixel of every result
 * pixel, so the same Turn and geometry must be passed to both.
 */
#include "Rotate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace imaging {

Turn Turn::degrees(double angle) {
    // fmod keeps the sign of its argument, so -90 gives -90, and adding 360 turns it into 270,
    // which then hits the exact quarter-turn case.
    double a = std::fmod(angle, 360.0);
    if (a < 0) a += 360.0;
    // The comparisons are exact, so 90.0000001 falls through to std::cos and std::sin.
    if (a == 0.0) return Turn{1.0, 0.0};
    if (a == 90.0) return Turn{0.0, 1.0};
    if (a == 180.0) return Turn{-1.0, 0.0};
    if (a == 270.0) return Turn{0.0, -1.0};
    const double r = a * std::numbers::pi / 180.0;
    return Turn{std::cos(r), std::sin(r)};
}

RotatedGeometry rotatedGeometry(int width, int height, const Turn& t) {
    RotatedGeometry g;
    const double ac = std::fabs(t.cos), as = std::fabs(t.sin);
    // nearbyint rounds halves to even in the default rounding mode.
    g.width = static_cast<int>(std::nearbyint(ac * width + as * height));
    g.height = static_cast<int>(std::nearbyint(as * width + ac * height));
    // Integer division: for W = 5 the corners turn about x = 2 here, while rotatedSource centres
    // on 2.5.
    const int cx = width / 2, cy = height / 2;
    const int px[4] = {0, width, width, 0};
    const int py[4] = {0, 0, height, height};
    for (int k = 0; k < 4; ++k) {
        const double dx = px[k] - cx, dy = py[k] - cy;
        // trunc rounds toward zero, so a turned corner at -3.7 lands on -3 and one at 3.7 on 3.
        const int X = cx + static_cast<int>(std::trunc(t.cos * dx + t.sin * dy));
        const int Y = cy + static_cast<int>(std::trunc(-t.sin * dx + t.cos * dy));
        // g.offsetX starts at 0, so k == 0 seeds the minimum from the first corner instead of
        // comparing against that 0.
        if (k == 0 || X < g.offsetX) g.offsetX = X;
        if (k == 0 || Y < g.offsetY) g.offsetY = Y;
    }
    return g;
}

bool rotatedSource(int u, int v, int width, int height, const RotatedGeometry& g, const Turn& t,
                   int& sx, int& sy) {
    // Centre of result pixel (u, v) relative to the result's centre, turned back onto the source.
    const double dx = u + 0.5 - g.width / 2.0;
    const double dy = v + 0.5 - g.height / 2.0;
    // This is the inverse of the turn applied in rotatedGeometry: the same cos and sin with the
    // sign of the sine swapped.
    const double fx = width / 2.0 + (t.cos * dx - t.sin * dy);
    const double fy = height / 2.0 + (t.sin * dx + t.cos * dy);
    // The negated test also rejects NaN coordinates.
    if (!(fx >= 0.0 && fx < width && fy >= 0.0 && fy < height)) return false;
    sx = static_cast<int>(fx);  // non-negative, so truncation is floor
    sy = static_cast<int>(fy);
    return true;
}

Bitmap rotateNearest(const Bitmap& src, const Turn& turn) {
    const RotatedGeometry g = rotatedGeometry(src.width(), src.height(), turn);
    // Result pixels that rotatedSource skips keep this black colour with alpha 0.
    Bitmap out(g.width, g.height, 0, 0, 0);
    out.addAlpha(0);
    for (int v = 0; v < g.height; ++v) {
        std::uint8_t* d = out.row(v);
        std::uint8_t* da = out.alphaRow(v);
        for (int u = 0; u < g.width; ++u) {
            int sx, sy;
            if (!rotatedSource(u, v, src.width(), src.height(), g, turn, sx, sy)) continue;
            const std::uint8_t* s = src.pixel(sx, sy);
            d[u * 3] = s[0];
            d[u * 3 + 1] = s[1];
            d[u * 3 + 2] = s[2];
            da[u] = src.hasAlpha() ? src.alphaRow(sy)[sx] : 255;
        }
    }
    return out;
}

} // namespace imaging
