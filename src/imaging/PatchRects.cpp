/*
 * Finds the page rectangles that a layer's visible pixels fall in. A tiled layer is handed to
 * TiledPatchRects, and an unturned one gives its rectangle cut to the page. A turned one is
 * scanned row by row over the part of its rotated bounding box that lies on the page: each row's
 * leftmost and rightmost covered pixels are found, and the rows are merged into bands of bandRows
 * rows.
 */
#include "PatchRects.h"

#include <algorithm>
#include <cstdint>

#include "Rotate.h"
#include "TiledLayer.h"

namespace imaging {

namespace {

// Alpha of the rotated layer at rotated-bitmap pixel (u, v) is above 0: the pixel lies on the
// turned picture and the layer pixel it takes is not transparent.
bool covered(const Layer& l, int W, int H, const RotatedGeometry& g, const Turn& turn, int u, int v) {
    // Same test as compositing: the rotated pixel maps back into the W × H display rectangle, then
    // by nearest pixel into the bitmap, as the nearest-pixel resize before turning does.
    int sx, sy;
    if (!rotatedSource(u, v, W, H, g, turn, sx, sy)) return false;
    const Bitmap& bm = l.bitmap;
    if (!bm.hasAlpha()) return true;
    const int bx = nearestSource(sx, bm.width(), W);
    const int by = nearestSource(sy, bm.height(), H);
    return bm.alphaRow(by)[bx] != 0;
}

} // namespace

std::vector<Rect> PatchRects(const Layer& l, int pageWidth, int pageHeight, int bandRows) {
    std::vector<Rect> out;
    if (l.tiled) return TiledPatchRects(l, pageWidth, pageHeight, bandRows);
    const Rect page{0, 0, pageWidth, pageHeight};
    if (NormalizedAngle(l.rotation) == 0.0) {
        const Rect r = intersect(WatermarkRect(l), page);
        if (!r.empty()) out.push_back(r);
        return out;
    }
    const int W = std::clamp(l.effectiveWidth(), 0, kMaxDisplaySide);
    const int H = std::clamp(l.effectiveHeight(), 0, kMaxDisplaySide);
    if (W <= 0 || H <= 0 || l.bitmap.empty() || bandRows <= 0) return out;
    const Turn turn = Turn::degrees(l.rotation);
    const RotatedGeometry g = rotatedGeometry(W, H, turn);
    // 64-bit so that a far-off position plus the rotation offset cannot overflow before it is
    // clipped to the page.
    const std::int64_t left = static_cast<std::int64_t>(l.x) + g.offsetX;
    const std::int64_t top = static_cast<std::int64_t>(l.y) + g.offsetY;
    const int x0 = static_cast<int>(std::max<std::int64_t>(left, 0));
    const int x1 = static_cast<int>(std::min<std::int64_t>(left + g.width, pageWidth));
    const int y0 = static_cast<int>(std::max<std::int64_t>(top, 0));
    const int y1 = static_cast<int>(std::min<std::int64_t>(top + g.height, pageHeight));
    if (x1 <= x0 || y1 <= y0) return out;

    const int bandStart = static_cast<int>(top);  // bands are counted from the picture's top row
    Rect band;
    int bandIndex = -1;
    auto flush = [&] {
        if (!band.empty()) out.push_back(band);
        band = Rect{};
    };
    for (int y = y0; y < y1; ++y) {
        const int v = static_cast<int>(y - top);
        int first = -1, last = -1;
        for (int x = x0; x < x1; ++x)
            if (covered(l, W, H, g, turn, static_cast<int>(x - left), v)) {
                first = x;
                break;
            }
        if (first < 0) continue;
        // The scan from the right stops at `first`, which is known to be covered, so `last` is
        // always found.
        for (int x = x1 - 1; x >= first; --x)
            if (covered(l, W, H, g, turn, static_cast<int>(x - left), v)) {
                last = x;
                break;
            }
        // y is never above top, so the division rounds down; with bandRows 32 and top -10, page
        // rows 0..21 form band 0 and row 22 starts band 1.
        const int index = static_cast<int>((static_cast<std::int64_t>(y) - bandStart) / bandRows);
        if (index != bandIndex) {
            flush();
            bandIndex = index;
            band = Rect{first, y, last + 1, y + 1};
        } else {
            band.left = std::min(band.left, first);
            band.right = std::max(band.right, last + 1);
            band.bottom = y + 1;
        }
    }
    flush();
    return out;
}

} // namespace imaging
