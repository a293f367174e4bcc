// Where a watermark's patches go in the PDF outputs: the unrotated rectangle for an unrotated
// layer, horizontal bands that hug the turned picture for a rotated one, always cut to the page.
#include "PatchRects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Rotate.h"

using namespace imaging;

namespace {

Layer solidLayer(int x, int y, int w, int h, double angle) {
    Layer l;
    l.bitmap = Bitmap(w, h, 0, 0, 0);
    l.x = x;
    l.y = y;
    l.rotation = angle;
    return l;
}

struct Case {
    const char* name;
    Layer layer;
    int pageWidth, pageHeight;
    std::vector<Rect> expected;
};

} // namespace

TEST(PatchRects, TableOfAnglesAndSizes) {
    Layer scaled = solidLayer(10, 20, 30, 10, 0);
    scaled.displayWidth = 60;
    scaled.displayHeight = 15;
    const Case cases[] = {
        {"unrotated: the layer's rectangle", solidLayer(10, 20, 40, 20, 0), 200, 200, {{10, 20, 50, 40}}},
        {"unrotated, display size", scaled, 200, 200, {{10, 20, 70, 35}}},
        {"unrotated, 360 is 0", solidLayer(10, 20, 40, 20, 360), 200, 200, {{10, 20, 50, 40}}},
        {"unrotated, past the right and bottom edge", solidLayer(180, 190, 40, 20, 0), 200, 200, {{180, 190, 200, 200}}},
        {"unrotated, off the page", solidLayer(300, 20, 40, 20, 0), 200, 200, {}},
        // 40 × 20 turned a quarter: 20 × 40 with its top-left at (x + 10, y − 10); 40 rows give a
        // band of 32 rows and one of 8.
        {"90°", solidLayer(100, 100, 40, 20, 90), 300, 300, {{110, 90, 130, 122}, {110, 122, 130, 130}}},
        {"-270° equals 90°", solidLayer(100, 100, 40, 20, -270), 300, 300, {{110, 90, 130, 122}, {110, 122, 130, 130}}},
        {"180°: the same rectangle", solidLayer(100, 100, 40, 20, 180), 300, 300, {{100, 100, 140, 120}}},
        {"90°, cut by the page's top", solidLayer(100, 0, 40, 20, 90), 300, 300, {{110, 0, 130, 22}, {110, 22, 130, 30}}},
        {"90°, off the page", solidLayer(400, 100, 40, 20, 90), 300, 300, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PatchRects(c.layer, c.pageWidth, c.pageHeight), c.expected) << c.name;
}

// For any angle each band is exactly the bounding box, in its rows, of the pixels that the fully
// turned picture (built by the reference path) has with alpha above 0, cut to the page.
TEST(PatchRects, BandsHugTheTurnedPictureAtEveryAngle) {
    const int pageW = 260, pageH = 220;
    for (double angle : {30.0, -20.0, 45.0, 90.0, 135.0, 200.0, 1.0}) {
        for (const Layer& l : {solidLayer(40, 70, 180, 36, angle), solidLayer(-30, -25, 120, 90, angle)}) {
            const MaterialisedLayer m = MaterialiseLayer(l);
            const std::vector<Rect> bands = PatchRects(l, pageW, pageH);
            ASSERT_FALSE(bands.empty()) << angle;
            // Expected bands, counted from the turned picture's top row.
            std::vector<Rect> expected;
            for (int b0 = m.top; b0 < m.top + m.bitmap.height(); b0 += kPatchBandRows) {
                Rect box{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
                for (int y = std::max(b0, 0); y < std::min({b0 + kPatchBandRows, m.top + m.bitmap.height(), pageH}); ++y)
                    for (int x = std::max(m.left, 0); x < std::min(m.left + m.bitmap.width(), pageW); ++x)
                        if (m.bitmap.alphaRow(y - m.top)[x - m.left] != 0) {
                            box.left = std::min(box.left, x);
                            box.top = std::min(box.top, y);
                            box.right = std::max(box.right, x + 1);
                            box.bottom = std::max(box.bottom, y + 1);
                        }
                if (!box.empty()) expected.push_back(box);
            }
            EXPECT_EQ(bands, expected) << "angle " << angle << " at " << l.x << "," << l.y;
        }
    }
}

TEST(PatchRects, TransparentPartsOfTheLayerNeedNoPatch) {
    // A frame-like picture: only the top and bottom 4 rows are opaque.
    Layer l = solidLayer(50, 50, 64, 64, 90);
    l.bitmap.addAlpha(0);
    for (int y : {0, 1, 2, 3, 60, 61, 62, 63}) std::fill_n(l.bitmap.alphaRow(y), 64, 255);
    // Turned a quarter the opaque rows become the left and right 4 columns; every band still
    // spans them both, and a picture fully transparent needs no patch at all.
    const auto bands = PatchRects(l, 300, 300);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].width(), 64);
    l.bitmap.alphaData().assign(l.bitmap.alphaData().size(), 0);
    EXPECT_TRUE(PatchRects(l, 300, 300).empty());
}

TEST(PatchRects, ASlantedTextLeavesMostOfItsBoundingBoxAlone) {
    // 400 × 40 turned 45°: its bounding box is about 311 × 311 pixels.
    const Layer l = solidLayer(100, 300, 400, 40, 45);
    long long area = 0;
    for (const Rect& r : PatchRects(l, 1000, 1000)) area += static_cast<long long>(r.width()) * r.height();
    const RotatedGeometry g = rotatedGeometry(400, 40, Turn::degrees(45));
    EXPECT_LT(area, static_cast<long long>(g.width) * g.height * 45 / 100);
}
