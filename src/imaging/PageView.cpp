/*
 * Keeps a stack of layers over a page bitmap and composites them into pixels. Layer 0 is the page.
 * SetWatermarkLayer sets a layer's picture, display size, weight, white key, position and angle,
 * and HideWatermarkLayer switches the layer off. Composite draws each drawable layer in order onto
 * a canvas filled with the background colour and covering a view rectangle. Unrotated layers are
 * resampled only over their visible window; rotated ones map each canvas pixel back to its nearest
 * source pixel. FlattenPageView composites just the page layer's rectangle. LayerPixels and
 * MaterialiseLayer give a layer's pixels alone, and CompositeMaterialised blends such whole
 * prepared layers.
 */
#include "PageView.h"

#include "Rotate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace imaging {

// Every earlier layer is dropped; the page becomes the only layer and the current one.
void PageView::setPage(Bitmap page) {
    layers.clear();
    Layer base;
    base.bitmap = std::move(page);
    layers.push_back(std::move(base));
    currentLayer = 0;
}

// Keeps only the page layer; on an empty view nothing is added, but currentLayer is still reset.
void PageView::removeLayersAbovePage() {
    if (layers.size() > 1) layers.resize(1);
    currentLayer = 0;
}

void PageView::clear() {
    layers.clear();
    currentLayer = 0;
}

// The new layer takes the current layer's size, filled with the view background. With no valid
// current layer its bitmap stays empty. Either way it becomes current and its index is returned.
int PageView::addLayer() {
    Layer l;
    if (currentLayer >= 0 && currentLayer < static_cast<int>(layers.size())) {
        const Bitmap& cur = layers[currentLayer].bitmap;
        l.bitmap = Bitmap(cur.width(), cur.height(), background.r, background.g, background.b);
    }
    layers.push_back(std::move(l));
    currentLayer = static_cast<int>(layers.size()) - 1;
    return currentLayer;
}

// Scales a size by a percentage, rounding halves to even. 150% of 5 is 750, so q 7 r 50 and q odd
// gives 8; 150% of 3 is 450, so q 4 r 50 stays 4. Non-positive input gives 0, and results cap at
// kMaxDisplaySide.
int DisplaySize(int scale, int size) {
    if (scale <= 0 || size <= 0) return 0;
    const std::int64_t n = static_cast<std::int64_t>(scale) * size;
    std::int64_t q = n / 100;
    const std::int64_t r = n % 100;
    if (r > 50 || (r == 50 && (q & 1) != 0)) ++q;
    return static_cast<int>(std::min<std::int64_t>(q, kMaxDisplaySide));
}

// Whole turns such as 360 or −720 become 0, so callers can test for no rotation with == 0. NaN and
// infinity also become 0; every other angle, 90 included, passes unchanged.
double NormalizedAngle(double angle) {
    if (!std::isfinite(angle)) return 0.0;
    return std::fmod(angle, 360.0) == 0.0 ? 0.0 : angle;
}

namespace {

// Throws std::out_of_range for an index outside the layer list.
Layer& layerAt(PageView& view, int index) {
    if (index < 0 || index >= static_cast<int>(view.layers.size()))
        throw std::out_of_range("page view: no layer with that index");
    return view.layers[index];
}

int clampSide(int v) { return std::clamp(v, 0, kMaxDisplaySide); }

// Size a layer is drawn at (never negative, never past the display cap).
int drawWidth(const Layer& l) { return clampSide(l.effectiveWidth()); }
int drawHeight(const Layer& l) { return clampSide(l.effectiveHeight()); }

// Layer rectangle of `w` × `h` at (left, top), clipped to `area`, in 64-bit to stay clear of overflow.
Rect clipped(std::int64_t left, std::int64_t top, std::int64_t w, std::int64_t h, const Rect& area) {
    // Example: a 100 × 50 layer at (−20, 10) over area (0, 0)–(60, 40) clips to (0, 10)–(60, 40).
    // No overlap yields an empty Rect.
    const std::int64_t l = std::max<std::int64_t>(left, area.left);
    const std::int64_t t = std::max<std::int64_t>(top, area.top);
    const std::int64_t r = std::min<std::int64_t>(left + w, area.right);
    const std::int64_t b = std::min<std::int64_t>(top + h, area.bottom);
    if (r <= l || b <= t) return Rect{};
    return Rect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
}

// Such a layer is copied byte for byte. Blending at weight 255 would fall short of the source: d 0
// and s 255 give floor(255 × 255 / 256) = 254.
bool isExactCopy(const Layer& l) {
    return l.transparency >= 255 && !l.bitmap.hasAlpha() && l.operation == LayerOperation::Normal &&
           NormalizedAngle(l.rotation) == 0.0;
}

int weightOf(const Layer& l) { return std::clamp(l.transparency, 0, 255); }

// Blends `src` (a bitmap whose pixel (0, 0) sits at view position (srcLeft, srcTop)) onto `canvas`
// (whose pixel (0, 0) sits at view position (area.left, area.top)) over the view rectangle `r`.
// With `copyOpaque`, pixels of full weight are copied rather than blended (the copies of an exactly
// copied mark, tiled).
void blendBitmap(Bitmap& canvas, const Rect& area, const Bitmap& src, int srcLeft, int srcTop, const Rect& r,
                 int transparency, LayerOperation op, bool exactCopy, bool copyOpaque = false) {
    // d and s both point at view position (r.left, y), each shifted into its own bitmap's
    // coordinates.
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* d = canvas.pixel(r.left - area.left, y - area.top);
        const std::uint8_t* s = src.pixel(r.left - srcLeft, y - srcTop);
        const std::size_t n = static_cast<std::size_t>(r.width());
        if (exactCopy) {
            std::memcpy(d, s, n * 3);
            continue;
        }
        const std::uint8_t* a = src.hasAlpha() ? src.alphaRow(y - srcTop) + (r.left - srcLeft) : nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            // The weight is the smaller of the layer transparency and the pixel's alpha. At 0 the
            // canvas pixel is left as it was.
            const int w = a ? std::min<int>(transparency, a[i]) : transparency;
            if (w == 255 && copyOpaque) std::memcpy(d + i * 3, s + i * 3, 3);
            else if (w != 0) blendPixel(d + i * 3, s + i * 3, w, op);
        }
    }
}

// Only tiled layers marked as exact copies with the Normal operation have their full-weight pixels
// copied.
bool copiesOpaque(const Layer& l) {
    return l.tiled && l.tileCopiesExactly && l.operation == LayerOperation::Normal;
}

// A layer without rotation: the visible part of its (resampled) bitmap, blended in place.
void drawUnrotated(Bitmap& canvas, const Rect& area, const Layer& l) {
    const int W = drawWidth(l), H = drawHeight(l);
    const Rect r = clipped(l.x, l.y, W, H, area);
    if (r.empty()) return;
    const bool exact = isExactCopy(l);
    // At native size the layer's own bitmap is blended directly, with no resampling.
    if (W == l.bitmap.width() && H == l.bitmap.height()) {
        blendBitmap(canvas, area, l.bitmap, l.x, l.y, r, weightOf(l), l.operation, exact, copiesOpaque(l));
        return;
    }
    // Only the window of the scaled picture that lands inside the area is computed.
    const Rect local{r.left - l.x, r.top - l.y, r.right - l.x, r.bottom - l.y};
    const Bitmap part = resampleTriangle(l.bitmap, W, H, local, l.alphaWeighted);
    blendBitmap(canvas, area, part, r.left, r.top, r, weightOf(l), l.operation, exact, copiesOpaque(l));
}

// A rotated layer: every canvas pixel under the rotated bitmap is mapped back through the
// rotation and the nearest-pixel resize to one pixel of the layer's own bitmap.
void drawRotated(Bitmap& canvas, const Rect& area, const Layer& l) {
    const int W = drawWidth(l), H = drawHeight(l);
    const Turn turn = Turn::degrees(l.rotation);
    const RotatedGeometry g = rotatedGeometry(W, H, turn);
    // The rotated bounding box starts at the layer position plus the geometry's offset; 64 bits
    // keep the sum from overflowing.
    const std::int64_t left = static_cast<std::int64_t>(l.x) + g.offsetX;
    const std::int64_t top = static_cast<std::int64_t>(l.y) + g.offsetY;
    const Rect r = clipped(left, top, g.width, g.height, area);
    if (r.empty()) return;
    const int T = weightOf(l);
    const Bitmap& bm = l.bitmap;
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* d = canvas.pixel(r.left - area.left, y - area.top);
        const int v = static_cast<int>(y - top);
        for (int x = r.left; x < r.right; ++x, d += 3) {
            int sx, sy;
            if (!rotatedSource(static_cast<int>(x - left), v, W, H, g, turn, sx, sy)) continue;  // alpha 0
            const int bx = nearestSource(sx, bm.width(), W);
            const int by = nearestSource(sy, bm.height(), H);
            // Weight per pixel, from the source pixel that the canvas pixel maps back to.
            const int w = bm.hasAlpha() ? std::min<int>(T, bm.alphaRow(by)[bx]) : T;
            if (w != 0) blendPixel(d, bm.pixel(bx, by), w, l.operation);
        }
    }
}

// Hidden, empty, zero-size or zero-weight layers are skipped by both composite functions.
bool drawable(const Layer& l) {
    return l.visible && !l.bitmap.empty() && drawWidth(l) > 0 && drawHeight(l) > 0 && weightOf(l) > 0;
}

// An empty area gives an empty bitmap, which both composite functions return at once.
Bitmap blankCanvas(const PageView& view, const Rect& area) {
    if (area.width() <= 0 || area.height() <= 0) return Bitmap();
    return Bitmap(area.width(), area.height(), view.background.r, view.background.g, view.background.b);
}

} // namespace

bool SetWatermarkLayer(PageView& view, int layerIndex, const Bitmap& bitmap, int x, int y, int scale,
                       int transparency, double angle, LayerOperation keyedOperation) {
    Layer& l = layerAt(view, layerIndex);
    const bool usable = !bitmap.empty();
    // A tiled layer loses its tiled marks. Without a new picture, its tiled bitmap is also cleared
    // rather than reused.
    if (l.tiled) {
        // The copies of an earlier build are no picture to keep.
        if (!usable) l.bitmap = Bitmap();
        l.tiled = l.tileCopiesExactly = false;
    }
    // An empty bitmap keeps the layer's current picture and display size, and the key, position
    // and angle below are still applied. The return value tells whether a new picture was taken.
    if (usable) {
        l.bitmap = bitmap;
        l.alphaWeighted = bitmap.hasAlpha();
        // Display size follows the scale percentage, rounded half to even by DisplaySize.
        l.displayWidth = DisplaySize(scale, bitmap.width());
        l.displayHeight = DisplaySize(scale, bitmap.height());
    }
    const int T = std::clamp(transparency, 0, 255);
    Bitmap& bm = l.bitmap;
    // Fully opaque: the operation returns to Normal, and a key alpha from an earlier call is
    // dropped unless the picture brought alpha of its own.
    if (T == 255) {
        l.operation = LayerOperation::Normal;
        if (!l.alphaWeighted) bm.dropAlpha();  // the key of an earlier transparency goes
    } else {
        // Key out white with a tolerance of 1 per channel; the rest only darkens the page. The
        // key and the picture's own alpha combine as the smaller of the two.
        if (!bm.empty()) {
            const bool own = bm.hasAlpha();
            bm.addAlpha(255);
            for (int py = 0; py < bm.height(); ++py) {
                const std::uint8_t* p = bm.row(py);
                std::uint8_t* a = bm.alphaRow(py);
                for (int px = 0; px < bm.width(); ++px, p += 3)
                    a[px] = (p[0] >= 254 && p[1] >= 254 && p[2] >= 254) ? 0 : (own ? a[px] : 255);
            }
        }
        l.operation = keyedOperation;
    }
    l.x = x;
    l.y = y;
    l.transparency = T;
    // Whole turns are stored as 0, so the drawing code takes the unrotated path.
    l.rotation = NormalizedAngle(angle);
    l.visible = true;
    return usable;
}

// Besides clearing visible, the display size is set to 1 × 1.
void HideWatermarkLayer(PageView& view, int layerIndex) {
    Layer& l = layerAt(view, layerIndex);
    l.displayWidth = 1;
    l.displayHeight = 1;
    l.visible = false;
}

// Ignores rotation and the display cap; LayerBounds accounts for both.
Rect WatermarkRect(const Layer& layer) {
    return Rect{layer.x, layer.y, layer.x + layer.effectiveWidth(), layer.y + layer.effectiveHeight()};
}

// For a rotated layer this is the bounding box of the turned picture, offset from the layer
// position.
Rect LayerBounds(const Layer& l) {
    const int W = drawWidth(l), H = drawHeight(l);
    if (NormalizedAngle(l.rotation) == 0.0) return Rect{l.x, l.y, l.x + W, l.y + H};
    const RotatedGeometry g = rotatedGeometry(W, H, Turn::degrees(l.rotation));
    const int left = l.x + g.offsetX, top = l.y + g.offsetY;
    return Rect{left, top, left + g.width, top + g.height};
}

// Returns an area-sized bitmap whose alpha is 0 wherever the layer does not reach. Covered pixels
// get the layer's alpha, or 255 without one. Transparency, operation and visibility are not
// applied.
Bitmap LayerPixels(const Layer& l, const Rect& area) {
    if (area.empty() || l.bitmap.empty()) return Bitmap();
    const int W = drawWidth(l), H = drawHeight(l);
    Bitmap out(area.width(), area.height());
    out.addAlpha(0);
    if (W <= 0 || H <= 0) return out;
    const Bitmap& bm = l.bitmap;
    if (NormalizedAngle(l.rotation) == 0.0) {
        const Rect r = clipped(l.x, l.y, W, H, area);
        if (r.empty()) return out;
        const Rect local{r.left - l.x, r.top - l.y, r.right - l.x, r.bottom - l.y};
        // At native size pixels come straight from the layer bitmap at their offset. Otherwise
        // they come from a resampled window whose origin is (r.left, r.top).
        const bool same = W == bm.width() && H == bm.height();
        const Bitmap part = same ? Bitmap() : resampleTriangle(bm, W, H, local, l.alphaWeighted);
        for (int y = r.top; y < r.bottom; ++y) {
            const int sy = same ? y - l.y : y - r.top;
            const int sx0 = same ? r.left - l.x : 0;
            const Bitmap& src = same ? bm : part;
            std::memcpy(out.pixel(r.left - area.left, y - area.top), src.pixel(sx0, sy),
                        static_cast<std::size_t>(r.width()) * 3);
            std::uint8_t* a = out.alphaRow(y - area.top) + (r.left - area.left);
            if (src.hasAlpha()) std::memcpy(a, src.alphaRow(sy) + sx0, static_cast<std::size_t>(r.width()));
            else std::memset(a, 255, static_cast<std::size_t>(r.width()));
        }
        return out;
    }
    const Turn turn = Turn::degrees(l.rotation);
    const RotatedGeometry g = rotatedGeometry(W, H, turn);
    const std::int64_t left = static_cast<std::int64_t>(l.x) + g.offsetX;
    const std::int64_t top = static_cast<std::int64_t>(l.y) + g.offsetY;
    // Pixels of the bounding box that rotatedSource rejects keep alpha 0.
    const Rect r = clipped(left, top, g.width, g.height, area);
    for (int y = r.top; y < r.bottom; ++y) {
        const int v = static_cast<int>(y - top);
        std::uint8_t* a = out.alphaRow(y - area.top);
        for (int x = r.left; x < r.right; ++x) {
            int sx, sy;
            if (!rotatedSource(static_cast<int>(x - left), v, W, H, g, turn, sx, sy)) continue;
            const int bx = nearestSource(sx, bm.width(), W);
            const int by = nearestSource(sy, bm.height(), H);
            std::memcpy(out.pixel(x - area.left, y - area.top), bm.pixel(bx, by), 3);
            a[x - area.left] = bm.hasAlpha() ? bm.alphaRow(by)[bx] : 255;
        }
    }
    return out;
}

// Layers are drawn in list order, so later layers go over earlier ones, starting from the page.
Bitmap Composite(const PageView& view, const Rect& area) {
    Bitmap canvas = blankCanvas(view, area);
    if (canvas.empty()) return canvas;
    for (const Layer& l : view.layers) {
        if (!drawable(l)) continue;
        if (NormalizedAngle(l.rotation) == 0.0)
            drawUnrotated(canvas, area, l);
        else
            drawRotated(canvas, area, l);
    }
    return canvas;
}

Bitmap FlattenPageView(const PageView& view) {
    // With no layers there is no page rectangle, and the result is an empty bitmap.
    if (view.layers.empty()) return Bitmap();
    // The merged canvas would reach from the leftmost/topmost layer to the furthest edge; cropping it
    // to the page layer's rectangle leaves exactly these pixels, so only they are composited.
    return Composite(view, WatermarkRect(view.layers[0]));
}

void FlattenPageView(const PageView& view, Bitmap& target) { target = FlattenPageView(view); }

// Copies the part of `flat` under `rect`; the rest of the patch stays white. A rect at (−2, 0)
// sized 4 × 1 takes pixels 0 and 1 of row 0 into patch columns 2 and 3.
Bitmap WatermarkPatch(const Bitmap& flat, const Rect& rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return Bitmap();
    Bitmap patch(rect.width(), rect.height());  // white where the rectangle leaves the page
    const Rect r = intersect(rect, Rect{0, 0, flat.width(), flat.height()});
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(patch.pixel(r.left - rect.left, y - rect.top), flat.pixel(r.left, y),
                    static_cast<std::size_t>(r.width()) * 3);
    return patch;
}

Rect ClipToPage(const Rect& rect, int pageWidth, int pageHeight) {
    return intersect(rect, Rect{0, 0, pageWidth, pageHeight});
}

// Produces the whole layer at display size. Unrotated layers use triangle resampling (skipped at
// native size) and are the only ones that may be marked exactCopy. Rotated layers are resized
// nearest-pixel, then turned, and placed at the bounding box offset. Empty or zero-size layers
// give an empty result.
MaterialisedLayer MaterialiseLayer(const Layer& l) {
    MaterialisedLayer m;
    const int W = drawWidth(l), H = drawHeight(l);
    if (l.bitmap.empty() || W <= 0 || H <= 0) return m;
    if (NormalizedAngle(l.rotation) == 0.0) {
        m.bitmap = (W == l.bitmap.width() && H == l.bitmap.height()) ? l.bitmap
                                                                      : resampleTriangle(l.bitmap, W, H, l.alphaWeighted);
        m.left = l.x;
        m.top = l.y;
        m.exactCopy = isExactCopy(l);
    } else {
        const Turn turn = Turn::degrees(l.rotation);
        m.bitmap = rotateNearest(resizeNearest(l.bitmap, W, H), turn);
        const RotatedGeometry g = rotatedGeometry(W, H, turn);
        m.left = l.x + g.offsetX;
        m.top = l.y + g.offsetY;
    }
    return m;
}

// Each drawable layer is prepared whole, then only its part inside the area is blended, with the
// same weight and operation rules as Composite.
Bitmap CompositeMaterialised(const PageView& view, const Rect& area) {
    Bitmap canvas = blankCanvas(view, area);
    if (canvas.empty()) return canvas;
    for (const Layer& l : view.layers) {
        if (!drawable(l)) continue;
        const MaterialisedLayer m = MaterialiseLayer(l);
        const Rect r = clipped(m.left, m.top, m.bitmap.width(), m.bitmap.height(), area);
        if (r.empty()) continue;
        blendBitmap(canvas, area, m.bitmap, m.left, m.top, r, weightOf(l), l.operation, m.exactCopy, copiesOpaque(l));
    }
    return canvas;
}

} // namespace imaging
