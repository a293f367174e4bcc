#include "PatchPlacement.h"

namespace output {

namespace {
// The pixel-to-point conversion: the product with 72 is formed in integers and then divided,
// unrounded, by the screen's pixels per inch.
double toPoints(int pixels, int ppi) { return static_cast<double>(static_cast<long long>(pixels) * 72) / ppi; }
}

UserRect MapPixelRect(const imaging::Rect& pixels, int ppi, const PageGeometry& g) {
    const double X0 = toPoints(pixels.left, ppi), X1 = toPoints(pixels.right, ppi);
    const double Y0 = toPoints(pixels.top, ppi), Y1 = toPoints(pixels.bottom, ppi);
    const PdfBox& v = g.visibleBox;
    UserRect r;
    switch (((g.quarterTurns % 4) + 4) % 4) {
    case 0:  // displayed = user space, y flipped
        r = {v.x0 + X0, v.y1 - Y1, X1 - X0, Y1 - Y0};
        break;
    case 1:  // turned clockwise: the user's left edge is on top, its bottom-left corner top-left
        r = {v.x0 + Y0, v.y0 + X0, Y1 - Y0, X1 - X0};
        break;
    case 2:
        r = {v.x1 - X1, v.y0 + Y0, X1 - X0, Y1 - Y0};
        break;
    default: // turned counter-clockwise: the user's top-right corner is displayed top-left
        r = {v.x1 - Y1, v.y1 - X1, Y1 - Y0, X1 - X0};
        break;
    }
    return r;
}

imaging::Bitmap TurnPatchForPage(const imaging::Bitmap& patch, int quarterTurns) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0 || patch.empty()) return patch;
    const int w = patch.width(), h = patch.height();
    const bool swap = (q % 2) == 1;
    imaging::Bitmap out(swap ? h : w, swap ? w : h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = patch.row(y);
        for (int x = 0; x < w; ++x) {
            int u, v;  // destination of source pixel (x, y), turned counter-clockwise q times
            if (q == 1) { u = y; v = w - 1 - x; }
            else if (q == 2) { u = w - 1 - x; v = h - 1 - y; }
            else { u = h - 1 - y; v = x; }
            std::uint8_t* d = out.pixel(u, v);
            d[0] = src[x * 3]; d[1] = src[x * 3 + 1]; d[2] = src[x * 3 + 2];
        }
    }
    return out;
}

} // namespace output
