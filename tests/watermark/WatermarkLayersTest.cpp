// Putting both watermarks on a page view from the settings and flattening the result.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QImage>

#include "Blend.h"
#include "GuiApp.h"
#include "PictureLoader.h"
#include "TestSupport.h"
#include "TextBitmap.h"
#include "WatermarkLayers.h"

using namespace watermark;

namespace {

// Fixture shared by these tests. Nothing in it touches a page view, so each test builds its own
// view and settings.
class WatermarkLayersTest : public ::testing::Test {
protected:
    // gtest calls this once before the suite's first test, not before each test, so every test
    // runs with the application object already set up.
    static void SetUpTestSuite() { ensureGuiApp(); }
    // The default seal is 166 pixels wide at the top left, as the test at 183 checks. Moving the
    // text to x 200 puts it past the seal's right edge, so each mark can be checked on its own.
    static WatermarkSettings separated() {
        // Image at the top left, text further right so the two do not overlap.
        WatermarkSettings s;
        s.text.x = 200;
        s.text.y = 10;
        return s;
    }
};

// A freshly built Bitmap stands for a white page. Test 183 relies on this when it compares
// flattened areas against a new Bitmap(166, 166).
imaging::Bitmap whitePage(int w = 400, int h = 300) { return imaging::Bitmap(w, h); }

// Compares only the three colour channels and stops at the first mismatch. There is no bounds
// check, so the caller must keep small inside big at x0, y0.
bool sameRegion(const imaging::Bitmap& big, int x0, int y0, const imaging::Bitmap& small) {
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (big.pixel(x0 + x, y0 + y)[c] != small.pixel(x, y)[c])
                    return false;
    return true;
}

long peakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

TEST_F(WatermarkLayersTest, PreparePageViewAddsTwoUnselectableWatermarkLayers) {
    imaging::PageView view;
    const WatermarkLayerIndexes idx = PreparePageView(view, whitePage(), separated());
    // Layer 0 is the page, 1 the picture and 2 the text. The default picture transparency is 254.
    EXPECT_EQ(idx, (WatermarkLayerIndexes{1, 2}));
    ASSERT_EQ(view.layers.size(), 3u);
    EXPECT_EQ(view.layers[0].bitmap.width(), 400);
    for (int i : {1, 2}) {
        EXPECT_FALSE(view.layers[i].selectable);
        EXPECT_TRUE(view.layers[i].visible);
    }
    EXPECT_EQ(view.layers[1].bitmap.bgrData(), DefaultWatermarkPicture().bgrData());
    EXPECT_EQ(view.layers[1].transparency, 254);
    EXPECT_EQ(view.layers[2].x, 200);
    EXPECT_EQ(view.layers[2].y, 10);

    // No page: the view is emptied and no layers are built.
    EXPECT_EQ(PreparePageView(view, imaging::Bitmap(), separated()), (WatermarkLayerIndexes{0, 0}));
    EXPECT_TRUE(view.layers.empty());
}

TEST_F(WatermarkLayersTest, OpaqueWatermarksShowPixelForPixel) {
    WatermarkSettings s = separated();
    s.image.x = 7;
    s.image.y = 5;
    // At 255 neither mark is blended, so the flattened page must hold each mark's pixels unchanged
    // at its place.
    s.image.transparency = 255;
    s.text.transparency = 255;
    const imaging::Bitmap flat = WatermarkedPage(whitePage(), s);
    ASSERT_EQ(flat.width(), 400);
    ASSERT_EQ(flat.height(), 300);
    EXPECT_TRUE(sameRegion(flat, 7, 5, DefaultWatermarkPicture()));
    EXPECT_TRUE(sameRegion(flat, 200, 10, TextWatermarkBitmap(s.text)));
}

TEST_F(WatermarkLayersTest, DefaultTransparencyDarkensAndLeavesWhiteAlone) {
    // A page with a coloured band; T = 254 watermarks only darken (AND), their white stays out.
    imaging::Bitmap page = whitePage();
    // Rows 80 to 99 lie inside the seal's 166 rows. This checks the AND blend against colour as
    // well as against white.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (y >= 80 && y < 100) {
                std::uint8_t* p = page.pixel(x, y);
                p[0] = 40; p[1] = 160; p[2] = 220;
            }
    const WatermarkSettings s = separated();
    const imaging::Bitmap flat = WatermarkedPage(page, s);
    const imaging::Bitmap& seal = DefaultWatermarkPicture();
    for (int y = 0; y < seal.height(); ++y)
        for (int x = 0; x < seal.width(); ++x) {
            const std::uint8_t* sp = seal.pixel(x, y);
            const std::uint8_t* dp = page.pixel(x, y);
            // A seal pixel with every channel at 254 or above counts as key colour, and the page
            // pixel passes through untouched. Any other pixel is blended into the page with AND at
            // 254.
            const bool keyed = sp[0] >= 254 && sp[1] >= 254 && sp[2] >= 254;
            for (int c = 0; c < 3; ++c) {
                const int expected = keyed ? dp[c] : imaging::blendChannel(dp[c], sp[c], 254, imaging::LayerOperation::And);
                ASSERT_EQ(flat.pixel(x, y)[c], expected) << x << "," << y << " channel " << c;
            }
        }
}

TEST_F(WatermarkLayersTest, SwitchedOffWatermarksContributeNothing) {
    WatermarkSettings s = separated();
    s.image.enabled = false;
    s.text.enabled = false;
    imaging::PageView view;
    PreparePageView(view, whitePage(), s);
    EXPECT_FALSE(view.layers[1].visible);
    EXPECT_FALSE(view.layers[2].visible);
    // Invisible layers add nothing, so flattening gives back exactly the plain page.
    EXPECT_EQ(imaging::FlattenPageView(view), whitePage());

    // Only the text on: the image area stays white.
    s.text.enabled = true;
    const imaging::Bitmap flat = WatermarkedPage(whitePage(), s);
    EXPECT_TRUE(sameRegion(flat, 0, 0, imaging::Bitmap(166, 166)));
    // Bitmap(50, 10) is all white, so a mismatch here proves the text drew ink at 200, 10.
    EXPECT_FALSE(sameRegion(flat, 200, 10, imaging::Bitmap(50, 10)));
}

TEST_F(WatermarkLayersTest, ImageIsScaledAndTextAlwaysAtFullSize) {
    WatermarkSettings s = separated();
    // The text's scale is never applied. Its effective size equals TextWatermarkBitmap's size,
    // while the picture's is 166 × 50 / 100 = 83.
    s.image.scale = 50;       // 166 × 50 % = 83
    s.image.angle = 360;      // stored as 0
    s.text.angle = -90;
    imaging::PageView view;
    PreparePageView(view, whitePage(), s);
    EXPECT_EQ(view.layers[1].effectiveWidth(), 83);
    EXPECT_EQ(view.layers[1].effectiveHeight(), 83);
    EXPECT_EQ(view.layers[1].rotation, 0.0);
    const imaging::Bitmap text = TextWatermarkBitmap(s.text);
    EXPECT_EQ(view.layers[2].effectiveWidth(), text.width());
    EXPECT_EQ(view.layers[2].effectiveHeight(), text.height());
    EXPECT_EQ(view.layers[2].rotation, -90.0);
}

TEST_F(WatermarkLayersTest, RebuildOnlyTouchesTheWatermarkLayers) {
    imaging::PageView view;
    WatermarkSettings s = separated();
    const WatermarkLayerIndexes idx = PreparePageView(view, whitePage(), s);
    const imaging::Layer page = view.layers[0];
    s.image.x = 30;
    s.text.text = QStringLiteral("other");
    BuildWatermarkLayers(view, idx.image, idx.text, s);
    EXPECT_EQ(view.layers[0].bitmap, page.bitmap);
    EXPECT_EQ(view.layers[1].x, 30);
    EXPECT_EQ(view.layers[2].bitmap.width(), TextWatermarkBitmap(s.text).width());

    // No page shown (an index of 0): nothing happens.
    s.image.x = 99;
    // With either index 0 the call changes nothing, so the x of 99 never reaches layer 1.
    BuildWatermarkLayers(view, 0, idx.text, s);
    BuildWatermarkLayers(view, idx.image, 0, s);
    EXPECT_EQ(view.layers[1].x, 30);
}

TEST_F(WatermarkLayersTest, PictureErrorLeavesTheLayersAsTheyWere) {
    imaging::PageView view;
    WatermarkSettings s = separated();
    const WatermarkLayerIndexes idx = PreparePageView(view, whitePage(), s);
    // The layers are copied before the failing rebuild. The text's new x of 0 must not be applied
    // either, which shows that a thrown PictureError leaves both layers unchanged.
    const imaging::Layer image = view.layers[1];
    const imaging::Layer text = view.layers[2];
    s.image.picturePath = QString::fromStdString((testsupport::makeTempDir("gone") / "gone.png").string());
    s.text.x = 0;
    try {
        BuildWatermarkLayers(view, idx.image, idx.text, s);
        FAIL() << "no error";
    } catch (const PictureError& e) {
        EXPECT_EQ(std::string(e.what()), "Gdiplus Error: FileNotFound");
    }
    EXPECT_EQ(view.layers[1].bitmap, image.bitmap);
    EXPECT_EQ(view.layers[2].x, text.x);
}

TEST_F(WatermarkLayersTest, HugeRotatedWatermarkCostsPageSizedMemory) {
    // 9999 % of the 166-pixel seal is 16598 × 16598 (about 275 M pixels, over 800 MB at
    // 24 bits); turned 45° it would be larger still. Only page pixels may be computed.
    WatermarkSettings s;
    s.image.scale = 9999;
    s.image.angle = 45;
    s.image.x = -3000;
    // VmHWM is a high-water mark, so after − before measures how much the peak grew during the
    // render. The 150 MB limit lies far below the roughly 800 MB a full scaled seal would take.
    const long before = peakRssKb();
    const imaging::Bitmap flat = WatermarkedPage(whitePage(794, 1123), s);
    const long after = peakRssKb();
    ASSERT_EQ(flat.width(), 794);
    ASSERT_EQ(flat.height(), 1123);
    ASSERT_GT(before, 0);
    EXPECT_LT(after - before, 150L * 1024) << "peak memory grew by " << (after - before) / 1024 << " MB";
}

// Tiled marks built at twice the pixels (sharper patches, a high-density preview) lie where the
// 1× copies lie: the copies' box and every copy's place scale by the factor.
TEST_F(WatermarkLayersTest, TiledCopiesAtTwiceThePixelsLieAtTwiceTheirPlaces) {
    WatermarkSettings s;
    s.image.x = 120;
    s.image.scale = 40;
    s.text.text = QStringLiteral("机密 Confidential");
    s.text.x = 50;
    s.text.y = 70;
    s.text.angle = 30;
    s.text.transparency = 254;
    s.tile.enabled = true;
    s.tile.gapPoints = 20;
    imaging::PageView one, two;
    const WatermarkLayerIndexes a = PreparePageView(one, whitePage(333, 440), s);
    const WatermarkLayerIndexes b = PrepareScaledPageView(two, whitePage(666, 880), s, 2, {333, 440});
    // a.image and a.text differ, so the ternary at 274 pairs each 1× layer with its 2×
    // counterpart.
    for (int k : {a.image, a.text}) {
        const imaging::Layer& l1 = one.layers[k];
        const imaging::Layer& l2 = two.layers[k == a.image ? b.image : b.text];
        ASSERT_TRUE(l1.tiled && l2.tiled);
        // Where each copy's pixels are, sampled: a pixel covered at 1× has a covered 2× pixel
        // within a pixel of its place (strokes drawn at 2× differ from 1× ones at their edges).
        auto covered2 = [&](int x2, int y2) {
            // Looks in a 6 × 6 window around the mapped 2× pixel for any nonzero alpha. This
            // tolerates strokes whose edges shift when drawn at double resolution.
            for (int v = y2 - 2; v <= y2 + 3; ++v)
                for (int u = x2 - 2; u <= x2 + 3; ++u)
                    if (u >= 0 && v >= 0 && u < l2.bitmap.width() && v < l2.bitmap.height() && l2.bitmap.alphaRow(v)[u])
                        return true;
            return false;
        };
        int misses = 0, covered = 0;
        // Samples every third pixel in each direction, which keeps the check fast while still
        // exceeding 1000 covered pixels.
        for (int y = 0; y < l1.bitmap.height(); y += 3)
            for (int x = 0; x < l1.bitmap.width(); x += 3) {
                if (l1.bitmap.alphaRow(y)[x] == 0) continue;
                ++covered;
                // Maps a 1× layer pixel to its 2× layer pixel. First take its page place, then
                // double it, then subtract the 2× layer's origin. For example, l1.x = −10 and x =
                // 30 give page 20, then 40, then 40 − l2.x; with l2.x = −20 that is 60.
                if (!covered2(2 * (l1.x + x) - l2.x, 2 * (l1.y + y) - l2.y)) ++misses;
            }
        EXPECT_GT(covered, 1000);
        // At most 2 per cent of the sampled covered pixels may lack a nearby covered 2× pixel.
        EXPECT_LT(misses, covered / 50) << (k == a.image ? "picture" : "text") << ": " << misses << " of " << covered;
    }
}
