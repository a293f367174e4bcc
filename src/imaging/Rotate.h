#pragma once
// Rotation of a layer bitmap, counter-clockwise on screen (y grows downwards), nearest-pixel
// sampling. The rotated bitmap is W' = round(|cos a|·W + |sin a|·H) by
// H' = round(|sin a|·W + |cos a|·H) (halves to even); result pixel (u, v) takes the source pixel
// under its centre, found by turning (u + 0.5 − W'/2, v + 0.5 − H'/2) back by a about the
// source centre (W/2, H/2). Pixels whose centre falls outside the source get alpha 0; the others
// take the source alpha (255 when the source has none). Multiples of 90° use exact cosines and
// sines, so quarter turns are exact permutations of the pixels.
#include "Bitmap.h"
#include "Resample.h"

namespace imaging {

// Exact cos/sin for multiples of 90°, std::cos/std::sin otherwise. Angle in degrees.
struct Turn {
    double cos = 1.0;
    double sin = 0.0;
    static Turn degrees(double angle);
};

struct RotatedGeometry {
    int width = 0;    // W'
    int height = 0;   // H'
    int offsetX = 0;  // where the rotated bitmap's top-left goes, relative to the layer position:
    int offsetY = 0;  // min X and min Y of the four corners turned about (floor(W/2), floor(H/2))
};

// Size and placement of a W × H picture turned by `turn` (positions truncated as documented).
RotatedGeometry rotatedGeometry(int width, int height, const Turn& turn);

// Source pixel (sx, sy) that rotated pixel (u, v) takes; false when it lies outside W × H.
bool rotatedSource(int u, int v, int width, int height, const RotatedGeometry& g, const Turn& turn,
                   int& sx, int& sy);

// The full rotated bitmap (reference definition); always has an alpha plane.
Bitmap rotateNearest(const Bitmap& src, const Turn& turn);

} // namespace imaging
