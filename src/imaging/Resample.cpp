#include "Resample.h"

#include <algorithm>

namespace imaging {

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.empty()) return Rect{};
    return r;
}
int nearestSource(std::int64_t i, int src, std::int64_t dst) {
    return static_cast<int>((2 * i + 1) * src / (2 * dst));
}
Bitmap resampleTriangle(const Bitmap& src, int w, int h) { return resampleTriangle(src, w, h, Rect{0, 0, w, h}); }
Bitmap resizeNearest(const Bitmap& src, int w, int h) { return resizeNearest(src, w, h, Rect{0, 0, w, h}); }
Bitmap resampleTriangle(const Bitmap&, int, int, const Rect& area) { return Bitmap(area.width(), area.height()); }
Bitmap resizeNearest(const Bitmap&, int, int, const Rect& area) { return Bitmap(area.width(), area.height()); }

} // namespace imaging
