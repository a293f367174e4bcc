// Tiling a mark over the page: where the copies go (a grid at the mark's angle through the mark's
// own place), that one tiled layer composites exactly as a layer per copy would, and that its
// patches hold every pixel the copies change.
#include "TilePlan.h"
#include "TiledLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "PatchRects.h"
#include "Rotate.h"

using namespace imaging;

namespace {

TileRequest request(int pageW, int pageH, int x, int y, int w, int h, double angle, int gap, bool stagger) {
    Layer probe;
    probe.x = x;
    probe.y = y;
    probe.displayWidth = w;
    probe.displayHeight = h;
    probe.rotation = angle;
    return TileRequest{pageW, pageH, w, h, angle, gap, stagger, LayerBounds(probe)};
}

struct PlanCase {
    const char* name;
    TileRequest request;
    std::vector<TileOffset> expected;
};

// A page with structure everywhere (so a misplaced or doubly blended pixel shows).
Bitmap patternedPage(int w, int h) {
    Bitmap page(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = page.pixel(x, y);
            p[0] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
            p[1] = static_cast<std::uint8_t>(((x / 5 + y / 3) % 2) ? 230 : 40);
            p[2] = static_cast<std::uint8_t>((x * y) & 0xFF);
        }
    return page;
}

// A mark with white (keyed out below 255) around a dark shape and an uneven inside.
Bitmap markBitmap(int w, int h) {
    Bitmap bm(w, h);
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 2; x + 2 < w; ++x) {
            std::uint8_t* p = bm.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(20 + x * 9);
            p[1] = static_cast<std::uint8_t>(200 - y * 11);
            p[2] = 90;
        }
    return bm;
}

Layer markLayer(int x, int y, int w, int h, int displayW, int displayH, int T, double angle) {
    PageView view;
    view.setPage(Bitmap(1, 1));
    view.layers.emplace_back();
    SetWatermarkLayer(view, 1, markBitmap(w, h), x, y, 100, T, angle);
    Layer l = std::move(view.layers[1]);
    if (displayW) l.displayWidth = displayW, l.displayHeight = displayH;
    return l;
}

} // namespace

TEST(TilePlan, TableOfGrids) {
    const PlanCase cases[] = {
        {"from the corner, gap 10: steps of 40 × 20",
         request(100, 60, 0, 0, 30, 10, 0, 10, false),
         {{0, 0}, {40, 0}, {80, 0}, {0, 20}, {40, 20}, {80, 20}, {0, 40}, {40, 40}, {80, 40}}},
        {"the mark's place sets the phase: copies reach back to the left and top edges",
         request(100, 60, 50, 25, 30, 10, 0, 10, false),
         {{-40, -20}, {0, -20}, {40, -20}, {-40, 0}, {0, 0}, {40, 0}, {-40, 20}, {0, 20}, {40, 20}}},
        {"staggered: every other row moves half a step; a copy partly on the page counts",
         request(100, 40, 0, 0, 30, 10, 0, 10, true),
         {{0, 0}, {40, 0}, {80, 0}, {-20, 20}, {20, 20}, {60, 20}}},
        // Turned a quarter: the baseline runs upwards, rows run to the right; the turned mark
        // covers (10, 10)..(20, 40).
        {"90°, no gap: columns 30 apart upwards, rows 10 apart sideways",
         request(40, 40, 0, 20, 30, 10, 90, 0, false),
         {{-10, 0}, {-10, -30}, {0, 0}, {0, -30}, {10, 0}, {10, -30}, {20, 0}, {20, -30}}},
        {"a mark off the page still tiles it",
         request(50, 20, 200, 100, 20, 10, 0, 5, false),
         {{-200, -105}, {-175, -105}, {-200, -90}, {-175, -90}}},
        {"mark without size: nothing", request(100, 100, 0, 0, 0, 10, 0, 0, false), {}},
        {"page without size: nothing", request(0, 100, 0, 0, 10, 10, 0, 0, false), {}},
    };
    for (const PlanCase& c : cases) EXPECT_EQ(PlanTiles(c.request), c.expected) << c.name;
}

// At any angle: copies are exactly the grid points whose turned mark reaches the page, found here
// by trying every grid point near the page; neighbours along the baseline lie one step apart.
TEST(TilePlan, EveryGridPointThatReachesThePageAndNoOther) {
    for (double angle : {30.0, -45.0, 135.0, 7.0, 270.0})
        for (bool stagger : {false, true}) {
            const TileRequest q = request(300, 200, 120, 80, 50, 14, angle, 6, stagger);
            const std::vector<TileOffset> plan = PlanTiles(q);
            std::set<std::pair<int, int>> got;
            for (const TileOffset& t : plan) EXPECT_TRUE(got.insert({t.dx, t.dy}).second) << "listed twice";
            const Turn turn = Turn::degrees(angle);
            std::set<std::pair<int, int>> want;
            for (int j = -60; j <= 60; ++j)
                for (int i = -60; i <= 60; ++i) {
                    const double a = (i + (stagger && j % 2 != 0 ? 0.5 : 0.0)) * 56.0, c = j * 20.0;
                    const int dx = static_cast<int>(std::lround(a * turn.cos + c * turn.sin));
                    const int dy = static_cast<int>(std::lround(-a * turn.sin + c * turn.cos));
                    const Rect b = q.markBounds;
                    if (b.left + dx < 300 && b.right + dx > 0 && b.top + dy < 200 && b.bottom + dy > 0)
                        want.insert({dx, dy});
                }
            EXPECT_EQ(got, want) << angle << "° stagger " << stagger;
            EXPECT_TRUE(want.count({0, 0}));
        }
}

TEST(TilePlan, GapInPointsAndTheDefaultOfOneMarkHeight) {
    EXPECT_EQ(TileGapPixels(-1, 96, 17), 17);
    EXPECT_EQ(TileGapPixels(0, 96, 17), 0);
    EXPECT_EQ(TileGapPixels(10, 96, 17), 13);    // 13.33
    EXPECT_EQ(TileGapPixels(36, 144, 17), 72);
    EXPECT_EQ(TileGapPixels(9, 96, 17), 12);
}

TEST(TilePlan, AOnePixelMarkOnAHugePageIsRefused) {
    EXPECT_THROW(PlanTiles(request(60000, 60000, 0, 0, 1, 1, 0, 0, false)), TooManyTiles);
}

// One tiled layer composites as a view with one layer per copy: keyed and opaque, scaled and
// turned, copies cut by the page's edges.
TEST(TiledLayer, CompositesAsOneLayerPerCopy) {
    struct Case {
        const char* name;
        Layer mark;
        int gap;
        bool stagger;
    };
    const Case cases[] = {
        {"opaque, unturned: copies stay exact copies", markLayer(13, 9, 24, 10, 0, 0, 255, 0), 5, false},
        {"keyed (AND), staggered", markLayer(40, 30, 24, 10, 0, 0, 200, 0), 3, true},
        {"scaled down", markLayer(5, 50, 60, 30, 21, 11, 254, 0), 4, false},
        {"turned 30°, opaque", markLayer(70, 40, 30, 12, 0, 0, 255, 30), 4, true},
        {"turned -100°, keyed", markLayer(20, 20, 26, 9, 0, 0, 180, -100), 0, false},
    };
    const int W = 150, H = 110;
    for (const Case& c : cases) {
        const Layer& m = c.mark;
        const std::vector<TileOffset> offsets = PlanTiles(TileRequest{
            W, H, m.effectiveWidth(), m.effectiveHeight(), m.rotation, c.gap, c.stagger, LayerBounds(m)});
        ASSERT_GT(offsets.size(), 6u) << c.name;
        PageView each, tiled;
        each.setPage(patternedPage(W, H));
        tiled.setPage(patternedPage(W, H));
        for (const TileOffset& t : offsets) {
            Layer copy = m;
            copy.x += t.dx;
            copy.y += t.dy;
            each.layers.push_back(std::move(copy));
        }
        Layer one = m;
        TileLayer(one, offsets, 1, Rect{0, 0, W, H});
        EXPECT_TRUE(one.tiled);
        EXPECT_EQ(one.rotation, 0.0);
        tiled.layers.push_back(one);
        const Bitmap expected = FlattenPageView(each);
        EXPECT_EQ(FlattenPageView(tiled), expected) << c.name;
        EXPECT_EQ(CompositeMaterialised(tiled, Rect{0, 0, W, H}), expected) << c.name;

        // The patches: inside the page, and together holding every pixel the copies changed.
        const std::vector<Rect> patches = PatchRects(one, W, H);
        const Bitmap plain = patternedPage(W, H);
        long long covered = 0;
        for (const Rect& r : patches) {
            EXPECT_EQ(intersect(r, Rect{0, 0, W, H}), r) << c.name;
            covered += static_cast<long long>(r.width()) * r.height();
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (std::equal(expected.pixel(x, y), expected.pixel(x, y) + 3, plain.pixel(x, y))) continue;
                bool in = false;
                for (const Rect& r : patches) in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                ASSERT_TRUE(in) << c.name << ": changed pixel (" << x << ", " << y << ") outside every patch";
            }
        EXPECT_LE(covered, static_cast<long long>(W) * H) << c.name << ": patches overlap";
    }
}

// Copies at twice the pixels lie at twice the offsets of the 1× copies.
TEST(TiledLayer, ScaledCopiesLieAtScaledOffsets) {
    Layer m = markLayer(10, 10, 20, 8, 0, 0, 255, 0);
    Layer big = m;
    big.x *= 2, big.y *= 2;
    big.displayWidth = 40, big.displayHeight = 16;
    const std::vector<TileOffset> offsets = {{0, 0}, {30, 0}, {0, 20}};
    TileLayer(big, offsets, 2, Rect{0, 0, 200, 200});
    EXPECT_EQ(WatermarkRect(big), (Rect{20, 20, 120, 76}));
}

// A mark that does not reach the page, or one switched off, leaves a hidden layer and no patch.
TEST(TiledLayer, NothingOnThePageHidesTheLayer) {
    Layer off = markLayer(10, 10, 20, 8, 0, 0, 254, 0);
    TileLayer(off, {{500, 500}}, 1, Rect{0, 0, 100, 100});
    EXPECT_FALSE(off.visible);
    EXPECT_TRUE(PatchRects(off, 100, 100).empty());
    Layer hidden = markLayer(10, 10, 20, 8, 0, 0, 254, 0);
    hidden.visible = false;
    TileLayer(hidden, {{0, 0}}, 1, Rect{0, 0, 100, 100});
    EXPECT_FALSE(hidden.visible);
}

// Building the layer again without tiling (the window's preview after the box is unchecked) gives
// the plain mark again, also when the new picture is empty.
TEST(TiledLayer, SettingTheMarkAgainUndoesTheTiling) {
    PageView view;
    view.setPage(Bitmap(100, 100));
    view.layers.emplace_back();
    SetWatermarkLayer(view, 1, markBitmap(20, 8), 10, 10, 100, 255, 0);
    TileLayer(view.layers[1], {{0, 0}, {30, 0}}, 1, Rect{0, 0, 100, 100});
    SetWatermarkLayer(view, 1, markBitmap(20, 8), 10, 10, 100, 255, 0);
    EXPECT_FALSE(view.layers[1].tiled);
    EXPECT_EQ(WatermarkRect(view.layers[1]), (Rect{10, 10, 30, 18}));
    TileLayer(view.layers[1], {{0, 0}, {30, 0}}, 1, Rect{0, 0, 100, 100});
    SetWatermarkLayer(view, 1, Bitmap(), 10, 10, 100, 255, 0);
    EXPECT_TRUE(FlattenPageView(view) == Bitmap(100, 100));
}
