// Page compositing checked pixel by pixel against values worked out by hand from the rules:
// new = d + floor(w × (r − d) / 256), w = min(transparency, alpha), r = s or s AND d.
#include "PageView.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace imaging;

namespace {

using Rgb3 = std::array<int, 3>;

// Builds a w × h bitmap of one colour, passing the channels in Rgb3 order; the tests read results
// back with rgbAt and compare them against the same Rgb3 values.
Bitmap filled(int w, int h, Rgb3 c) {
    return Bitmap(w, h, static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2]));
}
// The pixel bytes are stored blue, green, red, so an Rgb3 {r, g, b} is written in reverse; rgbAt
// undoes the same reversal, so a colour written here reads back unchanged.
void setRgb(Bitmap& bm, int x, int y, Rgb3 c) {
    std::uint8_t* p = bm.pixel(x, y);
    p[0] = static_cast<std::uint8_t>(c[2]);
    p[1] = static_cast<std::uint8_t>(c[1]);
    p[2] = static_cast<std::uint8_t>(c[0]);
}
Rgb3 rgbAt(const Bitmap& bm, int x, int y) {
    const std::uint8_t* p = bm.pixel(x, y);
    return {p[2], p[1], p[0]};
}

constexpr Rgb3 kWhite{255, 255, 255};
constexpr Rgb3 kBlack{0, 0, 0};

// One pixel of the flattened page and the colour it must have.
struct Expect {
    int x, y;
    Rgb3 rgb;
};

struct Case {
    const char* name;
    Rgb3 page;                   // 6 × 5 page of one colour
    std::vector<std::vector<Rgb3>> picture;  // watermark rows
    // Top-left of the watermark on the page, scale in percent, and the transparency weight from 0
    // (nothing shows) to 255.
    int x, y, scale, transparency;
    double angle;
    std::vector<Expect> expect;  // pixels of the flattened page
    bool restUnchanged;          // every pixel not listed keeps the page colour
};

std::vector<Case> cases() {
    const Rgb3 red{255, 0, 0}, grey{100, 100, 100}, nearWhite{254, 254, 254}, odd{15, 240, 85};
    // page2 and odd are chosen so that each channel's AND differs from both inputs, and each
    // darkening step shows where floor and truncation give different results.
    const Rgb3 page2{170, 204, 60};
    return {
        {"T=255 copies exactly, white included", {10, 20, 30}, {{kBlack, kWhite}, {red, {1, 2, 3}}},
         1, 2, 100, 255, 0,
         {{1, 2, kBlack}, {2, 2, kWhite}, {1, 3, red}, {2, 3, {1, 2, 3}}}, true},
        // 255 + floor(254 × (0 − 255) / 256) = 255 + floor(−253.0078) = 1
        // 255 + floor(254 × (100 − 255) / 256) = 255 + floor(−153.789) = 101
        {"T=254 on white: dark shows, white keyed out", kWhite, {{kBlack, kWhite}, {grey, nearWhite}},
         0, 0, 100, 254, 0,
         {{0, 0, {1, 1, 1}}, {1, 0, kWhite}, {0, 1, {101, 101, 101}}, {1, 1, kWhite}}, true},
        // AND: 15&170 = 10, 240&204 = 192, 85&60 = 20; then
        // 170 + floor(254 × −160 / 256) = 170 − 159 = 11   (truncation would give 12)
        // 204 + floor(254 × −12 / 256)  = 204 − 12  = 192  (truncation: 193)
        //  60 + floor(254 × −40 / 256)  =  60 − 40  = 20   (truncation: 21)
        {"T=254 on colour: AND then darken with floor", page2, {{odd, kWhite}},
         2, 1, 100, 254, 0,
         {{2, 1, {11, 192, 20}}, {3, 1, page2}}, true},
        {"T=0 shows nothing", {50, 60, 70}, {{kBlack, red}, {kBlack, kBlack}},
         1, 1, 100, 0, 0, {}, true},
        // 255 + floor(128 × −255 / 256) = 255 + floor(−127.5) = 127
        {"T=128 halves a black picture on white", kWhite, {{kBlack}}, 4, 3, 100, 128, 0,
         {{4, 3, {127, 127, 127}}}, true},
        {"negative position: only the part on the page", {9, 9, 9}, {{red, red}, {red, kBlack}},
         -1, -1, 100, 255, 0, {{0, 0, kBlack}}, true},
        {"angle 360 equals 0", {9, 9, 9}, {{red, kBlack}}, 0, 0, 100, 255, 360,
         {{0, 0, red}, {1, 0, kBlack}}, true},
        {"angle -360 equals 0", {9, 9, 9}, {{red, kBlack}}, 0, 0, 100, 255, -360,
         {{0, 0, red}, {1, 0, kBlack}}, true},
        // 2 × 1 picture at 200 %: 4 × 2 with the triangle filter: columns 0, 64, 191, 255 of (0 → 255).
        {"scale 200 resamples with the triangle filter", kWhite, {{kBlack, {255, 0, 0}}},
         1, 1, 200, 255, 0,
         {{1, 1, kBlack}, {2, 1, {64, 0, 0}}, {3, 1, {191, 0, 0}}, {4, 1, {255, 0, 0}},
          {1, 2, kBlack}, {2, 2, {64, 0, 0}}, {3, 2, {191, 0, 0}}, {4, 2, {255, 0, 0}}}, true},
    };
}

} // namespace

// Each case builds a 6 × 5 page with one layer holding the picture, flattens it, checks the listed
// pixels and then every other pixel, and finally compares the result with the materialised
// reference composite.
TEST(Compositing, HandWorkedCases) {
    for (const Case& c : cases()) {
        // Adds the case name to every failure reported in this pass of the loop.
        SCOPED_TRACE(c.name);
        PageView view;
        view.setPage(filled(6, 5, c.page));
        const int i = view.addLayer();
        // The width comes from the first row, so every case needs at least one row and all rows of
        // equal length, since the fill loop indexes picture[y][x] up to that width.
        Bitmap pic(static_cast<int>(c.picture[0].size()), static_cast<int>(c.picture.size()));
        for (int y = 0; y < pic.height(); ++y)
            for (int x = 0; x < pic.width(); ++x) setRgb(pic, x, y, c.picture[y][x]);
        // An ASSERT failure here leaves the whole test, so the cases after a failing one are not
        // run.
        ASSERT_TRUE(SetWatermarkLayer(view, i, pic, c.x, c.y, c.scale, c.transparency, c.angle));
        const Bitmap flat = FlattenPageView(view);
        ASSERT_EQ(flat.width(), 6);
        ASSERT_EQ(flat.height(), 5);
        // The result carries no alpha even when the layer has some, as in the keyed cases.
        EXPECT_FALSE(flat.hasAlpha());
        // Indexed [y][x] over the 6 × 5 page, so every Expect must lie on the page.
        std::vector<std::vector<bool>> listed(5, std::vector<bool>(6, false));
        for (const Expect& e : c.expect) {
            EXPECT_EQ(rgbAt(flat, e.x, e.y), e.rgb) << "at " << e.x << "," << e.y;
            listed[e.y][e.x] = true;
        }
        if (c.restUnchanged)
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 6; ++x)
                    if (!listed[y][x]) {
                        EXPECT_EQ(rgbAt(flat, x, y), c.page) << "at " << x << "," << y;
                    }
        // Flattening must match the reference path that builds the full layer, over the whole
        // page.
        EXPECT_EQ(flat, CompositeMaterialised(view, Rect{0, 0, 6, 5}));
    }
}

// Each row gives page value d, source s, weight w, the operation, and the expected channel; for
// example {0, 255, 255}: 0 + floor(255 × 255 / 256) = 0 + floor(254.004) = 254.
TEST(Compositing, BlendRuleFloorsNegativeProducts) {
    struct B {
        int d, s, w;
        LayerOperation op;
        int expected;
    };
    const B table[] = {
        {0, 255, 128, LayerOperation::Normal, 127},    // floor(127.5)
        {255, 0, 128, LayerOperation::Normal, 127},    // 255 + floor(−127.5) = 127
        {10, 250, 200, LayerOperation::Normal, 197},   // 10 + floor(187.5)
        {200, 10, 1, LayerOperation::Normal, 199},     // 200 + floor(−0.742) = 199 (truncation: 200)
        {200, 10, 0, LayerOperation::Normal, 200},
        {0, 255, 255, LayerOperation::Normal, 254},    // a full weight still is not a copy
        {255, 0, 255, LayerOperation::Normal, 0},      // 255 + floor(−254.004) = 0
        {0xF0, 0x3C, 255, LayerOperation::And, 0x30},  // 240 + floor(255 × (48 − 240) / 256) = 240 − 192
        {0x0F, 0xFF, 255, LayerOperation::And, 0x0F},  // AND with white keeps d
    };
    for (const B& b : table)
        EXPECT_EQ(blendChannel(static_cast<std::uint8_t>(b.d), static_cast<std::uint8_t>(b.s), b.w, b.op), b.expected)
            << b.d << " " << b.s << " " << b.w;
}

TEST(Compositing, OpaqueNormalLayerWithAlphaOrAndIsNotAnExactCopy) {
    // T = 255 copies exactly only without alpha and with the normal operation.
    PageView view;
    view.setPage(filled(2, 1, kBlack));
    const int i = view.addLayer();
    // Assigned directly rather than through SetWatermarkLayer, so the layer keeps the transparency
    // 255 and Normal operation that addLayer gives it.
    view.layers[i].bitmap = filled(2, 1, kWhite);
    // No alpha, Normal and weight 255: the white is copied exactly.
    EXPECT_EQ(rgbAt(FlattenPageView(view), 0, 0), kWhite);
    view.layers[i].bitmap.addAlpha(255);  // w = min(255, 255) = 255 → 0 + floor(255 × 255 / 256) = 254
    EXPECT_EQ(rgbAt(FlattenPageView(view), 0, 0), (Rgb3{254, 254, 254}));
    // Alpha is removed so that only the And operation differs from the first check.
    view.layers[i].bitmap.dropAlpha();
    view.layers[i].operation = LayerOperation::And;  // white AND black = black
    EXPECT_EQ(rgbAt(FlattenPageView(view), 0, 0), kBlack);
}

// DisplaySize(scale, size) is size × scale / 100 with halves rounded to the even neighbour.
TEST(SetWatermarkLayer, DisplaySizesRoundHalvesToEven) {
    EXPECT_EQ(DisplaySize(50, 165), 82);   // 82.5
    EXPECT_EQ(DisplaySize(50, 167), 84);   // 83.5
    EXPECT_EQ(DisplaySize(50, 166), 83);
    EXPECT_EQ(DisplaySize(33, 10), 3);     // 3.3
    EXPECT_EQ(DisplaySize(37, 10), 4);     // 3.7
    EXPECT_EQ(DisplaySize(1, 49), 0);      // 0.49
    EXPECT_EQ(DisplaySize(1, 50), 0);      // 0.5 → even 0
    EXPECT_EQ(DisplaySize(1, 150), 2);     // 1.5 → even 2
    EXPECT_EQ(DisplaySize(9999, 166), 16598);
    EXPECT_EQ(DisplaySize(9999, 65535), 6552845);  // 6552844.65, no overflow

    PageView view;
    view.setPage(filled(100, 100, kWhite));
    const int i = view.addLayer();
    // 50 % of 165 × 167 gives 82 × 84, as above; WatermarkRect adds these to (3, 4), giving right
    // 85 and bottom 88, so a Rect holds left, top, right and bottom with the right and bottom
    // edges excluded.
    EXPECT_TRUE(SetWatermarkLayer(view, i, filled(165, 167, kBlack), 3, 4, 50, 255, 0));
    EXPECT_EQ(view.layers[i].displayWidth, 82);
    EXPECT_EQ(view.layers[i].displayHeight, 84);
    EXPECT_EQ(WatermarkRect(view.layers[i]), (Rect{3, 4, 85, 88}));

    // 1 % of 49 × 300: the width rounds to 0 and is drawn at the picture's own 49 pixels.
    EXPECT_TRUE(SetWatermarkLayer(view, i, filled(49, 300, kBlack), 0, 0, 1, 255, 0));
    EXPECT_EQ(view.layers[i].displayWidth, 0);
    EXPECT_EQ(view.layers[i].displayHeight, 3);
    // A display width of 0 falls back to the picture's 49 columns.
    EXPECT_EQ(WatermarkRect(view.layers[i]), (Rect{0, 0, 49, 3}));
    const Bitmap flat = FlattenPageView(view);
    // Column 48 is the last drawn one and row 2 the last drawn row; column 49 and row 3 keep the
    // white page.
    EXPECT_EQ(rgbAt(flat, 48, 2), kBlack);
    EXPECT_EQ(rgbAt(flat, 49, 2), kWhite);
    EXPECT_EQ(rgbAt(flat, 48, 3), kWhite);
}

TEST(SetWatermarkLayer, KeyOperationAngleAndEmptyPicture) {
    PageView view;
    view.setPage(filled(10, 10, kWhite));
    const int i = view.addLayer();
    Bitmap pic = filled(3, 1, kWhite);
    // Every channel at 254 or above is keyed; a single channel at 253 keeps the pixel.
    setRgb(pic, 0, 0, {254, 255, 254});  // within the tolerance: keyed
    setRgb(pic, 1, 0, {253, 255, 255});  // one channel below: kept
    pic.addAlpha(7);                     // the picture's own alpha: combined with the key
    // A transparency below 255 gives the And operation and keying; the angle of 720 is stored as
    // 0.
    EXPECT_TRUE(SetWatermarkLayer(view, i, pic, 1, 2, 100, 200, 720));
    const Layer& l = view.layers[i];
    EXPECT_EQ(l.operation, LayerOperation::And);
    ASSERT_TRUE(l.bitmap.hasAlpha());
    // The keyed pixels 0 and 2 get alpha 0, while pixel 1 keeps its own alpha of 7.
    EXPECT_EQ(l.bitmap.alphaRow(0)[0], 0);
    EXPECT_EQ(l.bitmap.alphaRow(0)[1], 7);
    EXPECT_EQ(l.bitmap.alphaRow(0)[2], 0);
    EXPECT_TRUE(l.alphaWeighted);
    EXPECT_EQ(l.rotation, 0.0);
    EXPECT_EQ(l.transparency, 200);
    EXPECT_EQ(l.x, 1);
    EXPECT_EQ(l.y, 2);
    EXPECT_TRUE(l.selectable);  // untouched

    // At 255 the operation is Normal and nothing is keyed, so all three pixels keep alpha 7.
    EXPECT_TRUE(SetWatermarkLayer(view, i, pic, 0, 0, 100, 255, 45));
    EXPECT_EQ(view.layers[i].operation, LayerOperation::Normal);
    EXPECT_EQ(view.layers[i].bitmap.alphaData(), std::vector<std::uint8_t>(3, 7));  // no key at 255
    EXPECT_EQ(view.layers[i].rotation, 45.0);
    // A picture without alpha: no alpha at 255, the key alone below.
    pic.dropAlpha();
    EXPECT_TRUE(SetWatermarkLayer(view, i, pic, 0, 0, 100, 255, 0));
    EXPECT_FALSE(view.layers[i].bitmap.hasAlpha());
    EXPECT_FALSE(view.layers[i].alphaWeighted);
    // Below 255 the key alone forms the alpha: 0 for the near-white and white pixels, 255 for the
    // kept one.
    EXPECT_TRUE(SetWatermarkLayer(view, i, pic, 0, 0, 100, 200, 0));
    EXPECT_EQ(view.layers[i].bitmap.alphaData(), (std::vector<std::uint8_t>{0, 255, 0}));

    // A picture with no pixels leaves bitmap and display size alone, the rest still applies.
    view.layers[i].displayWidth = 6;
    // The call reports false for the empty picture, yet still sets the position, transparency,
    // operation (And, since 100 < 255) and rotation.
    EXPECT_FALSE(SetWatermarkLayer(view, i, Bitmap(), 5, 6, 50, 100, 90));
    EXPECT_EQ(view.layers[i].bitmap.width(), 3);
    EXPECT_EQ(view.layers[i].displayWidth, 6);
    EXPECT_EQ(view.layers[i].x, 5);
    EXPECT_EQ(view.layers[i].transparency, 100);
    EXPECT_EQ(view.layers[i].operation, LayerOperation::And);
    EXPECT_EQ(view.layers[i].rotation, 90.0);

    // Only layers 0 and 1 exist, so index 7 throws instead of writing.
    EXPECT_THROW(SetWatermarkLayer(view, 7, pic, 0, 0, 100, 255, 0), std::out_of_range);
}

TEST(PageViewLayers, NewLayerAndHiddenWatermark) {
    PageView view;
    view.background = {1, 2, 3};
    view.setPage(filled(4, 3, kBlack));
    const int a = view.addLayer();
    // Index 0 is the page, so the first added layer gets index 1 and becomes the current layer.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(view.currentLayer, 1);
    const Layer& l = view.layers[a];
    EXPECT_EQ(l.bitmap.width(), 4);
    EXPECT_EQ(l.bitmap.height(), 3);
    // The new layer is page-sized and filled with the view's background colour.
    EXPECT_EQ(rgbAt(l.bitmap, 3, 2), (Rgb3{1, 2, 3}));
    EXPECT_EQ(l.transparency, 255);
    EXPECT_EQ(l.displayWidth, 0);
    EXPECT_EQ(l.operation, LayerOperation::Normal);

    // A switched-off watermark draws nothing, even where it would otherwise cover the page.
    HideWatermarkLayer(view, a);
    EXPECT_EQ(FlattenPageView(view), filled(4, 3, kBlack));
    // A hidden watermark reports a 1 × 1 rectangle at the origin.
    EXPECT_EQ(WatermarkRect(view.layers[a]), (Rect{0, 0, 1, 1}));
    // Setting a picture again makes the layer draw once more.
    SetWatermarkLayer(view, a, filled(1, 1, kWhite), 0, 0, 100, 255, 0);
    EXPECT_EQ(rgbAt(FlattenPageView(view), 0, 0), kWhite);

    view.removeLayersAbovePage();
    EXPECT_EQ(view.layers.size(), 1u);
    // With the view cleared, flattening yields an empty bitmap.
    view.clear();
    EXPECT_TRUE(FlattenPageView(view).empty());
}

TEST(FlattenPageView, CropsToThePageWhateverSticksOut) {
    PageView view;
    Bitmap page(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) setRgb(page, x, y, {x * 10, y * 10, 7});
    view.setPage(page);
    const int a = view.addLayer(), b = view.addLayer();
    // Of its 3 × 3 pixels, only the one at page (0, 0) lands on the page.
    SetWatermarkLayer(view, a, filled(3, 3, {1, 1, 1}), -2, -2, 100, 255, 0);  // sticks out top-left
    // Covers page x 4 to 7 and y 3 to 6, of which only (4, 3) is on the 5 × 4 page.
    SetWatermarkLayer(view, b, filled(4, 4, {2, 2, 2}), 4, 3, 100, 255, 0);    // sticks out bottom-right
    const Bitmap flat = FlattenPageView(view);
    ASSERT_EQ(flat.width(), 5);
    ASSERT_EQ(flat.height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            Rgb3 want{x * 10, y * 10, 7};
            if (x <= 0 && y <= 0) want = {1, 1, 1};
            if (x >= 4 && y >= 3) want = {2, 2, 2};
            EXPECT_EQ(rgbAt(flat, x, y), want) << x << "," << y;
        }
    // The composite of a wider area holds the parts outside the page on the background colour.
    const Bitmap wide = Composite(view, Rect{-2, -2, 8, 7});
    EXPECT_EQ(rgbAt(wide, 0, 0), (Rgb3{1, 1, 1}));
    EXPECT_EQ(rgbAt(wide, 9, 0), kWhite);
    EXPECT_EQ(rgbAt(wide, 9, 8), (Rgb3{2, 2, 2}));
    Bitmap target;
    // The overload that writes into a given bitmap must produce the same result as the returning
    // one.
    FlattenPageView(view, target);
    EXPECT_EQ(target, flat);
}

TEST(WatermarkPatch, CopiesTheRectangleAndWhitensOffPageParts) {
    Bitmap flat(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) setRgb(flat, x, y, {x, y, 50});
    // A 2 × 2 patch whose pixel (0, 0) is page pixel (1, 1).
    const Bitmap inside = WatermarkPatch(flat, Rect{1, 1, 3, 3});
    ASSERT_EQ(inside.width(), 2);
    ASSERT_EQ(inside.height(), 2);
    EXPECT_EQ(rgbAt(inside, 0, 0), (Rgb3{1, 1, 50}));
    EXPECT_EQ(rgbAt(inside, 1, 1), (Rgb3{2, 2, 50}));

    // The 6 × 3 patch starts at page (−1, 2): column 0 and column 5 are off the page, and patch
    // row 1 is page row 3, below the 3-row page, so all of these come back white.
    const Bitmap over = WatermarkPatch(flat, Rect{-1, 2, 5, 5});
    ASSERT_EQ(over.width(), 6);
    ASSERT_EQ(over.height(), 3);
    EXPECT_EQ(rgbAt(over, 0, 0), kWhite);
    EXPECT_EQ(rgbAt(over, 1, 0), (Rgb3{0, 2, 50}));
    EXPECT_EQ(rgbAt(over, 4, 0), (Rgb3{3, 2, 50}));
    EXPECT_EQ(rgbAt(over, 5, 0), kWhite);
    EXPECT_EQ(rgbAt(over, 2, 1), kWhite);
    // A rectangle with left equal to right has no width, so the patch is empty.
    EXPECT_TRUE(WatermarkPatch(flat, Rect{2, 2, 2, 5}).empty());

    // The rectangle is intersected with the page's {0, 0, 4, 3}; one lying wholly outside comes
    // back empty.
    EXPECT_EQ(ClipToPage(Rect{-1, 2, 5, 5}, 4, 3), (Rect{0, 2, 4, 3}));
    EXPECT_TRUE(ClipToPage(Rect{10, 10, 20, 20}, 4, 3).empty());
}
