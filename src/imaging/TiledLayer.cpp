/*
 * Builds one layer out of a mark's copies and splits such a layer into patches. TileLayer moves
 * the layer's drawn bounds by each offset times the factor and cuts the result to the page. It
 * stamps the mark's pixels from LayerPixels into the union box of those copies, then rewrites the
 * layer as an unturned tiled layer. TiledPatchRects afterwards reads only the bitmap's alpha
 * plane, scanning bands of rows for runs of used columns.
 */
#include "TiledLayer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace imaging {

namespace {

Rect shifted(const Rect& r, std::int64_t dx, std::int64_t dy) {
    return Rect{static_cast<int>(r.left + dx), static_cast<int>(r.top + dy), static_cast<int>(r.right + dx),
                static_cast<int>(r.bottom + dy)};
}

// Empty rectangles count as 0 even when both sides are negative, where width × height would
// otherwise give a positive product such as (-2) × (-3) = 6.
long long area(const Rect& r) { return r.empty() ? 0 : static_cast<long long>(r.width()) * r.height(); }

// Copies the pixels of `src` (its pixel (0, 0) at view position `at`) with alpha above 0 that lie
// inside `clip` into `dst` (its pixel (0, 0) at `box`'s corner).
void stamp(Bitmap& dst, const Rect& box, const Bitmap& src, int atLeft, int atTop, const Rect& clip) {
    // Rows and columns are indexed relative to atTop/atLeft and box, so clip must lie inside both
    // src as placed and box.
    for (int y = clip.top; y < clip.bottom; ++y) {
        const std::uint8_t* a = src.alphaRow(y - atTop);
        const std::uint8_t* s = src.row(y - atTop);
        std::uint8_t* da = dst.alphaRow(y - box.top);
        std::uint8_t* d = dst.row(y - box.top);
        for (int x = clip.left; x < clip.right; ++x) {
            const int sx = x - atLeft;
            // Skipping alpha 0 leaves whatever an earlier copy stamped. Any later copy with alpha
            // above 0 overwrites colour and alpha together.
            if (a[sx] == 0) continue;
            const int dx = x - box.left;
            std::memcpy(d + dx * 3, s + sx * 3, 3);
            da[dx] = a[sx];
        }
    }
}

} // namespace

void TileLayer(Layer& l, const std::vector<TileOffset>& offsets, int factor, const Rect& page) {
    const Rect bounds = LayerBounds(l);
    // A layer that does not draw gets no parts, its box stays empty, and it ends up hidden below.
    const bool draws = l.visible && !l.bitmap.empty() && !bounds.empty();
    std::vector<Rect> parts;   // each copy's bounds on the page (empty: misses it)
    Rect box;
    if (draws) {
        for (const TileOffset& t : offsets) {
            // The offset is multiplied in 64 bits before it is added. For example, dx 300 and
            // factor 4 move the bounds by 1200.
            const Rect r = intersect(shifted(bounds, static_cast<std::int64_t>(t.dx) * factor,
                                             static_cast<std::int64_t>(t.dy) * factor),
                                     page);
            // Empty entries are kept, so parts[k] always lines up with offsets[k] in the stamping
            // loop.
            parts.push_back(r);
            if (r.empty()) continue;
            // The box grows to the bounding rectangle of all non-empty parts: {0,0,10,10} and
            // {20,5,30,15} give {0,0,30,15}.
            box = box.empty() ? r
                              : Rect{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                                     std::max(box.bottom, r.bottom)};
        }
    }
    // This is read before rotation is reset below. It holds only for a fully opaque, unturned mark
    // without an alpha plane drawn with the Normal operation.
    const bool exact = l.transparency >= 255 && !l.bitmap.hasAlpha() && l.operation == LayerOperation::Normal &&
                       NormalizedAngle(l.rotation) == 0.0;
    Bitmap out;
    if (!box.empty()) {
        out = Bitmap(box.width(), box.height());
        out.addAlpha(0);
        // The mark's drawn pixels once, when they cost no more than the box; otherwise (a mark far
        // larger than the page shows only a few copies) each copy's visible part on its own.
        const bool once = area(bounds) <= area(box);
        // With once set, LayerPixels runs a single time over the whole bounds, and every copy is
        // stamped from that bitmap at its own offset.
        const Bitmap mark = once ? LayerPixels(l, bounds) : Bitmap();
        for (size_t k = 0; k < parts.size(); ++k) {
            const Rect& r = parts[k];
            if (r.empty()) continue;
            const int dx = offsets[k].dx * factor, dy = offsets[k].dy * factor;
            if (once) {
                stamp(out, box, mark, bounds.left + dx, bounds.top + dy, r);
            } else {
                // Moving r back by the copy's offset gives the part of the mark's own bounds that
                // this copy shows at r.
                const Bitmap piece = LayerPixels(l, shifted(r, -dx, -dy));
                stamp(out, box, piece, r.left, r.top, r);
            }
        }
    }
    // The layer now holds the stamped box at its page position with no rotation, so compositing
    // draws the bitmap as it is.
    l.bitmap = std::move(out);
    l.x = box.left;
    l.y = box.top;
    l.displayWidth = l.displayHeight = box.empty() ? 1 : 0;
    l.rotation = 0.0;
    l.alphaWeighted = false;
    l.tiled = true;
    l.tileCopiesExactly = exact;
    // An empty box leaves an empty bitmap, so the layer must not be drawn.
    if (box.empty()) l.visible = false;
}

std::vector<Rect> TiledPatchRects(const Layer& l, int pageWidth, int pageHeight, int bandRows, int joinGap) {
    std::vector<Rect> out;
    const Bitmap& bm = l.bitmap;
    if (!l.visible || bm.empty() || !bm.hasAlpha() || bandRows <= 0) return out;
    // The layer's bitmap rectangle at (x, y), cut to the page. Only this part is scanned.
    const Rect on = intersect(Rect{l.x, l.y, l.x + bm.width(), l.y + bm.height()}, Rect{0, 0, pageWidth, pageHeight});
    if (on.empty()) return out;
    // One flag per column of `on`, cleared again for each band.
    std::vector<char> used(static_cast<size_t>(on.width()));
    // Bands are counted from l.y, not from on.top. With l.y = -5 and bandRows 8, the first band
    // covers rows -5..2, is cut to 0..2, and the next band starts at row 3.
    for (int top = l.y; top < on.bottom; top += bandRows) {
        const int y0 = std::max(top, on.top), y1 = std::min(top + bandRows, on.bottom);
        if (y1 <= y0) continue;
        // Columns and rows of the band that hold a copy's pixel.
        std::fill(used.begin(), used.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* a = bm.alphaRow(y - l.y) + (on.left - l.x);
            for (int x = 0; x < on.width(); ++x)
                if (a[x] != 0) used[x] = 1;
        }
        int x = 0;
        while (x < on.width()) {
            if (!used[x]) { ++x; continue; }
            int end = x + 1, gap = 0;
            // The piece keeps growing while fewer than joinGap free columns follow its last used
            // one. With 16, a gap of 15 joins and a gap of 16 ends the piece. A joinGap of 0 or
            // less gives every used column a piece of its own.
            for (int k = end; k < on.width() && gap < joinGap; ++k) {
                if (used[k]) { end = k + 1; gap = 0; }
                else ++gap;
            }
            // The rows of the band this piece's pixels take.
            int first = -1, last = -1;
            // used[x] means some row of the band has a pixel at x, so first is always set by this
            // loop.
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* a = bm.alphaRow(y - l.y) + (on.left - l.x);
                if (std::any_of(a + x, a + end, [](std::uint8_t v) { return v != 0; })) {
                    if (first < 0) first = y;
                    last = y;
                }
            }
            // Column indices are relative to `on`, so on.left turns them into page coordinates.
            out.push_back(Rect{on.left + x, first, on.left + end, last + 1});
            x = end;
        }
    }
    return out;
}

} // namespace imaging
