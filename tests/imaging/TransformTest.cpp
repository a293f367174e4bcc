// Resampling and rotation: hand-worked values, exact quarter turns, the rotated size and corner
// placement, and the equivalence of the windowed (inverse-mapped) computation with the fully
// materialised definition.
#include "PageView.h"
#include "Resample.h"
#include "Rotate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace imaging;

namespace {

Bitmap greyRow(std::initializer_list<int> values) {
    Bitmap bm(static_cast<int>(values.size()), 1);
    int x = 0;
    for (int v : values) {
        std::uint8_t* p = bm.pixel(x++, 0);
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
    }
    return bm;
}

// Distinct colour per pixel so that any misplaced pixel shows.
Bitmap lettered(int w, int h) {
    Bitmap bm(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = bm.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 200;
        }
    return bm;
}

Bitmap randomBitmap(std::mt19937& rng, int w, int h, bool alpha) {
    Bitmap bm(w, h);
    for (auto& b : bm.bgrData()) b = static_cast<std::uint8_t>(rng() & 0xFF);
    // Some white so the key has work to do.
    for (int k = 0; k < w * h / 4; ++k) {
        std::uint8_t* p = bm.pixel(static_cast<int>(rng() % w), static_cast<int>(rng() % h));
        p[0] = p[1] = p[2] = 255;
    }
    if (alpha) {
        bm.addAlpha(255);
        for (auto& a : bm.alphaData()) a = static_cast<std::uint8_t>(rng() & 0xFF);
    }
    return bm;
}

// Source pixel (x, y) of a lettered bitmap, read back from its colour.
std::pair<int, int> letter(const Bitmap& bm, int u, int v) {
    const std::uint8_t* p = bm.pixel(u, v);
    return {p[0], p[1]};
}

} // namespace

TEST(Resample, TriangleFilterHandValues) {
    // Up 2 → 4: centres −0.25, 0.25, 0.75, 1.25 → 0, 63.75, 191.25, 255 (edges clamp).
    const Bitmap up = resampleTriangle(greyRow({0, 255}), 4, 1);
    const int upWant[] = {0, 64, 191, 255};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(up.pixel(i, 0)[0], upWant[i]) << i;
    // Down 4 → 2: radius 2, centre 0.5: taps 0.75, 0.75, 0.25 over (0, 100, 200) → 125 / 1.75 = 71.4;
    // centre 2.5: taps 0.25, 0.75, 0.75 over (100, 200, 255) → 366.25 / 1.75 = 209.3.
    const Bitmap down = resampleTriangle(greyRow({0, 100, 200, 255}), 2, 1);
    EXPECT_EQ(down.pixel(0, 0)[0], 71);
    EXPECT_EQ(down.pixel(1, 0)[0], 209);
    // Same size along an axis is the identity along it; a flat colour stays flat at any size.
    Bitmap flat(7, 5, 33, 66, 99);
    EXPECT_EQ(resampleTriangle(flat, 7, 5), flat);
    EXPECT_EQ(resampleTriangle(flat, 23, 2), Bitmap(23, 2, 33, 66, 99));
    // Alpha is filtered like the colours.
    Bitmap a = greyRow({0, 255});
    a.addAlpha(0);
    a.alphaRow(0)[1] = 255;
    const Bitmap ar = resampleTriangle(a, 4, 1);
    ASSERT_TRUE(ar.hasAlpha());
    EXPECT_EQ(ar.alphaRow(0)[1], 64);
}

TEST(Resample, NearestPicksPixelCentres) {
    EXPECT_EQ(nearestSource(0, 3, 6), 0);
    EXPECT_EQ(nearestSource(1, 3, 6), 0);
    EXPECT_EQ(nearestSource(2, 3, 6), 1);
    EXPECT_EQ(nearestSource(5, 3, 6), 2);
    EXPECT_EQ(nearestSource(0, 6, 3), 1);  // shrinking takes the middle of each pair
    EXPECT_EQ(nearestSource(2, 6, 3), 5);
    EXPECT_EQ(nearestSource(16597, 166, 16598), 165);
}

TEST(Resample, WindowEqualsCropOfFullResult) {
    std::mt19937 rng(7);
    struct S {
        int sw, sh, dw, dh;
    };
    for (const S s : {S{5, 4, 13, 9}, S{13, 9, 5, 4}, S{7, 7, 7, 20}, S{9, 3, 2, 11}, S{1, 1, 6, 6}}) {
        const Bitmap src = randomBitmap(rng, s.sw, s.sh, true);
        const Bitmap fullT = resampleTriangle(src, s.dw, s.dh);
        const Bitmap fullN = resizeNearest(src, s.dw, s.dh);
        for (int k = 0; k < 6; ++k) {
            Rect r;
            r.left = static_cast<int>(rng() % s.dw);
            r.top = static_cast<int>(rng() % s.dh);
            r.right = r.left + 1 + static_cast<int>(rng() % (s.dw - r.left));
            r.bottom = r.top + 1 + static_cast<int>(rng() % (s.dh - r.top));
            const Bitmap winT = resampleTriangle(src, s.dw, s.dh, r);
            const Bitmap winN = resizeNearest(src, s.dw, s.dh, r);
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_EQ(winT.pixel(x - r.left, y - r.top)[c], fullT.pixel(x, y)[c]);
                        ASSERT_EQ(winN.pixel(x - r.left, y - r.top)[c], fullN.pixel(x, y)[c]);
                    }
                    ASSERT_EQ(winT.alphaRow(y - r.top)[x - r.left], fullT.alphaRow(y)[x]);
                }
        }
    }
}

// A picture with its own transparency: scaling weights colours by alpha, so the colour stored
// under transparent pixels (white here, as many logos carry) never tints the edges.
TEST(Resample, AlphaWeightedScalingLeavesNoHalo) {
    Bitmap src(4, 1, 255, 255, 255);
    src.addAlpha(0);
    for (int x : {0, 1}) {
        std::uint8_t* p = src.pixel(x, 0);
        p[0] = 0, p[1] = 0, p[2] = 200;  // opaque dark red; (2, 0) and (3, 0) transparent white
        src.alphaRow(0)[x] = 255;
    }
    const Bitmap plain = resampleTriangle(src, 11, 3);
    const Bitmap weighted = resampleTriangle(src, 11, 3, true);
    bool plainTinted = false;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x) {
            const int a = weighted.alphaRow(y)[x];
            EXPECT_EQ(a, plain.alphaRow(y)[x]) << x;  // alpha itself is filtered as before
            if (a == 0) continue;
            const std::uint8_t* p = weighted.pixel(x, y);
            // Premultiplied 8-bit steps: the colour is off by less than one level once drawn.
            EXPECT_LE(std::abs(p[2] - 200) * a, 256) << x;
            EXPECT_EQ(p[1], 0) << x;
            EXPECT_EQ(p[0], 0) << x;
            plainTinted |= plain.pixel(x, y)[1] > 20;
        }
    EXPECT_TRUE(plainTinted) << "the unweighted filter shows the halo this guards against";
    // Windows of the weighted result are crops of the whole, as for the plain filter.
    const Rect r{3, 1, 9, 3};
    const Bitmap win = resampleTriangle(src, 11, 3, r, true);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(win.pixel(x - r.left, y - r.top)[c], weighted.pixel(x, y)[c]);
}

// A transparent picture at transparency 255 on a coloured page: the page stays as it was under
// the transparent parts, opaque parts replace it, half-transparent parts mix, scaled or not.
TEST(Compositing, TransparentPictureLeavesThePageVisible) {
    for (int scale : {100, 300}) {
        PageView view;
        view.setPage(Bitmap(20, 10, 30, 160, 90));
        const int i = view.addLayer();
        Bitmap logo(4, 2, 255, 255, 255);
        logo.addAlpha(0);
        logo.pixel(0, 0)[0] = logo.pixel(0, 0)[1] = logo.pixel(0, 0)[2] = 0;
        logo.alphaRow(0)[0] = 255;
        logo.pixel(1, 1)[0] = logo.pixel(1, 1)[1] = logo.pixel(1, 1)[2] = 0;
        logo.alphaRow(1)[1] = 128;
        ASSERT_TRUE(SetWatermarkLayer(view, i, logo, 2, 1, scale, 255, 0));
        const Bitmap flat = FlattenPageView(view);
        const int k = scale / 100;
        auto at = [&](int x, int y) { return flat.pixel(2 + x * k + k / 2, 1 + y * k + k / 2); };
        EXPECT_EQ(at(3, 0)[0], 90) << scale;  // transparent: the page (B, G, R)
        EXPECT_EQ(at(3, 0)[1], 160) << scale;
        EXPECT_EQ(at(3, 0)[2], 30) << scale;
        EXPECT_LT(at(0, 0)[1], 5) << scale;     // opaque black
        EXPECT_NEAR(at(1, 1)[1], 80, 3) << scale;  // half black over green 160
        // Outside the layer nothing changed either.
        EXPECT_EQ(flat.pixel(19, 9)[1], 160);
    }
}

TEST(Rotate, QuarterTurnsAreExactAndCounterClockwise) {
    const Bitmap src = lettered(3, 2);  // A B C / D E F
    struct Q {
        double angle;
        int w, h;
        // source (x, y) expected at each rotated pixel, rows top first
        std::vector<std::vector<std::pair<int, int>>> at;
        int offX, offY;
    };
    const Q table[] = {
        // 90° CCW: C F / B E / A D; corners turned about (1, 1) give min (0, −1).
        {90, 2, 3, {{{2, 0}, {2, 1}}, {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}}, 0, -1},
        {-270, 2, 3, {{{2, 0}, {2, 1}}, {{1, 0}, {1, 1}}, {{0, 0}, {0, 1}}}, 0, -1},
        // 180°: F E D / C B A; placed one pixel left of the layer position.
        {180, 3, 2, {{{2, 1}, {1, 1}, {0, 1}}, {{2, 0}, {1, 0}, {0, 0}}}, -1, 0},
        // 270° CCW (90° clockwise): D A / E B / F C.
        {270, 2, 3, {{{0, 1}, {0, 0}}, {{1, 1}, {1, 0}}, {{2, 1}, {2, 0}}}, 0, 0},
        {-90, 2, 3, {{{0, 1}, {0, 0}}, {{1, 1}, {1, 0}}, {{2, 1}, {2, 0}}}, 0, 0},
    };
    for (const Q& q : table) {
        SCOPED_TRACE("angle " + std::to_string(q.angle));
        const Turn t = Turn::degrees(q.angle);
        const RotatedGeometry g = rotatedGeometry(3, 2, t);
        EXPECT_EQ(g.width, q.w);
        EXPECT_EQ(g.height, q.h);
        EXPECT_EQ(g.offsetX, q.offX);
        EXPECT_EQ(g.offsetY, q.offY);
        const Bitmap r = rotateNearest(src, t);
        ASSERT_EQ(r.width(), q.w);
        ASSERT_EQ(r.height(), q.h);
        for (int v = 0; v < q.h; ++v)
            for (int u = 0; u < q.w; ++u) {
                EXPECT_EQ(letter(r, u, v), q.at[v][u]) << u << "," << v;
                EXPECT_EQ(r.alphaRow(v)[u], 255);
            }
    }
}

TEST(Rotate, FortyFiveDegreesSizePlacementAndUncoveredCorners) {
    // 4 × 2 at 45°: W' = H' = round(0.7071 × 6) = 4; corners about (2, 1) → min X 0, min Y −1.
    const Turn t = Turn::degrees(45);
    const RotatedGeometry g = rotatedGeometry(4, 2, t);
    EXPECT_EQ(g.width, 4);
    EXPECT_EQ(g.height, 4);
    EXPECT_EQ(g.offsetX, 0);
    EXPECT_EQ(g.offsetY, -1);
    const Bitmap r = rotateNearest(lettered(4, 2), t);
    struct P {
        int u, v;
        bool covered;
        std::pair<int, int> src;
    };
    // Worked by turning each pixel centre back: e.g. (0, 2): (−1.5, 0.5) → (−1.414, −0.707) + (2, 1).
    const P pts[] = {{0, 0, false, {}}, {0, 1, false, {}}, {3, 3, false, {}},
                     {1, 1, true, {2, 0}}, {2, 2, true, {2, 1}}, {0, 2, true, {0, 0}}, {3, 1, true, {3, 1}}};
    for (const P& p : pts) {
        EXPECT_EQ(r.alphaRow(p.v)[p.u], p.covered ? 255 : 0) << p.u << "," << p.v;
        if (p.covered) {
            EXPECT_EQ(letter(r, p.u, p.v), p.src) << p.u << "," << p.v;
        }
    }
    // Sizes for a square: 100 × 100 at 45° → round(141.42) = 141; at 30° → round(86.60 + 50) = 137.
    EXPECT_EQ(rotatedGeometry(100, 100, t).width, 141);
    EXPECT_EQ(rotatedGeometry(100, 100, Turn::degrees(30)).height, 137);
}

TEST(Rotate, RotatedLayerOnPageBlendsWithItsAlpha) {
    // 90° on a white page, T = 255: the rotated layer carries alpha 255, so it blends:
    // 255 + floor(255 × (s − 255) / 256); the uncovered rest of the page stays white.
    PageView view;
    view.setPage(Bitmap(10, 10));
    const int i = view.addLayer();
    Bitmap pic(3, 2, 0, 0, 0);
    pic.pixel(2, 0)[2] = 100;  // C: red 100
    SetWatermarkLayer(view, i, pic, 4, 4, 100, 255, 90);
    const Bitmap flat = FlattenPageView(view);
    // Rotated 2 × 3 at (4, 3): C lands at (4, 3).
    EXPECT_EQ(flat.pixel(4, 3)[2], 100);  // 255 + floor(255 × −155 / 256) = 255 + floor(−154.39) = 100
    EXPECT_EQ(flat.pixel(4, 3)[0], 0);          // 255 + floor(−254.004)
    EXPECT_EQ(flat.pixel(5, 5)[0], 0);
    EXPECT_EQ(flat.pixel(6, 4)[0], 255);
    EXPECT_EQ(flat.pixel(4, 6)[0], 255);
    EXPECT_EQ(WatermarkRect(view.layers[i]), (Rect{4, 4, 7, 6}));  // the unrotated rectangle
}

TEST(Compositing, InverseMappingEqualsMaterialisedLayers) {
    std::mt19937 rng(2024);
    const double angles[] = {0, 45, 90, 180, 270, 30, -17, 135, 359, 1, -45, 225.5};
    for (int round = 0; round < 60; ++round) {
        PageView view;
        const int pw = 12 + static_cast<int>(rng() % 20), ph = 10 + static_cast<int>(rng() % 20);
        view.setPage(randomBitmap(rng, pw, ph, false));
        for (int k = 0; k < 2; ++k) {
            const int i = view.addLayer();
            const int w = 1 + static_cast<int>(rng() % 9), h = 1 + static_cast<int>(rng() % 9);
            const int scales[] = {100, 100, 50, 150, 333, 37, 1, 900};
            const int ts[] = {255, 254, 128, 0, 255, 200};
            SetWatermarkLayer(view, i, randomBitmap(rng, w, h, false), static_cast<int>(rng() % 30) - 8,
                              static_cast<int>(rng() % 30) - 8, scales[rng() % 8], ts[rng() % 6],
                              angles[rng() % 12]);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const Rect page{0, 0, pw, ph};
        const Rect wide{-12, -12, pw + 40, ph + 40};
        ASSERT_EQ(FlattenPageView(view), CompositeMaterialised(view, page));
        ASSERT_EQ(Composite(view, wide), CompositeMaterialised(view, wide));
    }
}
