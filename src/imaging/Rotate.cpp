#include "Rotate.h"

#include <cmath>

namespace imaging {

Turn Turn::degrees(double angle) { return Turn{std::cos(angle * M_PI / 180), std::sin(angle * M_PI / 180)}; }
RotatedGeometry rotatedGeometry(int width, int height, const Turn&) { return RotatedGeometry{width, height, 0, 0}; }
bool rotatedSource(int, int, int, int, const RotatedGeometry&, const Turn&, int&, int&) { return false; }
Bitmap rotateNearest(const Bitmap& src, const Turn&) { return src; }

} // namespace imaging
