#pragma once
// Resizing a layer bitmap to its display size.
//  - resampleTriangle: a separable triangle (linear) filter. Sample centres are aligned
//    ((i + 0.5) * src / dst - 0.5); when shrinking, the filter widens to cover src / dst source
//    pixels so every source pixel contributes. Taps outside the bitmap are dropped and the
//    remaining weights renormalised. Weights are fixed-point integers, so results are exact and
//    identical on every machine. The alpha plane, when present, is filtered the same way.
//    With `weightByAlpha` (a picture with its own transparency) colours are weighted by their
//    alpha, so the colour hidden under fully transparent pixels never bleeds into the edges.
//  - resizeNearest: nearest pixel, source index = floor((2i + 1) * src / (2 * dst)).
// Both can compute just a window of the result (`area`, in result coordinates), which equals the
// same window cut from the full result; memory is proportional to the window, not to dst.
#include "Bitmap.h"

#include <cstdint>
#include <vector>

namespace imaging {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;   // exclusive
    int bottom = 0;  // exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

// Intersection of two rectangles (empty when they do not meet).
Rect intersect(const Rect& a, const Rect& b);

// Source index that result index i (0 <= i < dst) takes with nearest-pixel resizing.
int nearestSource(std::int64_t i, int src, std::int64_t dst);

// Full results (the reference definitions). dstWidth, dstHeight > 0.
Bitmap resampleTriangle(const Bitmap& src, int dstWidth, int dstHeight, bool weightByAlpha = false);
Bitmap resizeNearest(const Bitmap& src, int dstWidth, int dstHeight);

// Window `area` (inside 0..dstWidth × 0..dstHeight) of the full results above.
Bitmap resampleTriangle(const Bitmap& src, int dstWidth, int dstHeight, const Rect& area,
                        bool weightByAlpha = false);
Bitmap resizeNearest(const Bitmap& src, int dstWidth, int dstHeight, const Rect& area);

} // namespace imaging
