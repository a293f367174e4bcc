// Mapping patch rectangles from rendered-page pixels into the page's own coordinates.
#include <gtest/gtest.h>

#include "PatchPlacement.h"

using output::MapPixelRect;
using output::PageGeometry;
using output::UserRect;

namespace {
PageGeometry geometry(double x0, double y0, double x1, double y1, int turns) {
    PageGeometry g;
    g.mediaBox = {x0, y0, x1, y1};
    g.visibleBox = {x0, y0, x1, y1};
    g.quarterTurns = turns;
    return g;
}
} // namespace

TEST(PatchPlacement, MapsRenderedPixelsToUserSpace) {
    struct Case {
        const char* name;
        PageGeometry g;
        imaging::Rect pixels;
        UserRect expected;
    };
    const Case cases[] = {
        // 100, 50 px at 96 PPI = 75, 37.5 pt from the top-left of a 595 x 842 page.
        {"plain", geometry(0, 0, 595, 842, 0), {100, 50, 300, 150}, {75, 842 - 37.5 - 75, 150, 75}},
        {"offset box", geometry(100, 100, 712, 892, 0), {0, 0, 40, 20}, {100, 892 - 15, 30, 15}},
        // Turned clockwise: displayed x runs up the user y axis, displayed y along user x.
        {"rotate 90", geometry(0, 0, 612, 792, 1), {40, 80, 80, 100}, {60, 30, 15, 30}},
        {"rotate 180", geometry(0, 0, 612, 792, 2), {40, 80, 80, 100}, {612 - 60, 60, 30, 15}},
        {"rotate 270", geometry(0, 0, 612, 792, 3), {40, 80, 80, 100}, {612 - 75, 792 - 60, 15, 30}},
    };
    for (const Case& c : cases) {
        const UserRect r = MapPixelRect(c.pixels, 96, c.g);
        EXPECT_DOUBLE_EQ(r.x, c.expected.x) << c.name;
        EXPECT_DOUBLE_EQ(r.y, c.expected.y) << c.name;
        EXPECT_DOUBLE_EQ(r.width, c.expected.width) << c.name;
        EXPECT_DOUBLE_EQ(r.height, c.expected.height) << c.name;
    }
}

TEST(PatchPlacement, CropBoxIsTheDisplayedOrigin) {
    PageGeometry g = geometry(0, 0, 612, 792, 0);
    g.visibleBox = {50, 60, 550, 700};
    const UserRect r = MapPixelRect({0, 0, 96, 96}, 96, g);
    EXPECT_DOUBLE_EQ(r.x, 50);
    EXPECT_DOUBLE_EQ(r.top(), 700);
    EXPECT_DOUBLE_EQ(r.width, 72);
}

TEST(PatchPlacement, PointsAreFormedExactlyFromIntegers) {
    // 7 px at 96 PPI = 504 / 96 = 5.25 exactly.
    const UserRect r = MapPixelRect({7, 0, 14, 7}, 96, geometry(0, 0, 100, 100, 0));
    EXPECT_EQ(r.x, 5.25);
    EXPECT_EQ(r.width, 5.25);
}

TEST(PatchPlacement, TurnsPatchesCounterClockwiseByQuarterTurns) {
    // 3 x 2 picture with distinct pixels (value = index).
    imaging::Bitmap b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.pixel(x, y)[0] = static_cast<std::uint8_t>(y * 3 + x);
    auto at = [](const imaging::Bitmap& bm, int x, int y) { return int(bm.pixel(x, y)[0]); };

    const imaging::Bitmap q1 = output::TurnPatchForPage(b, 1);
    ASSERT_EQ(q1.width(), 2);
    ASSERT_EQ(q1.height(), 3);
    EXPECT_EQ(at(q1, 0, 0), 2);  // top-right corner moves to the top-left
    EXPECT_EQ(at(q1, 0, 2), 0);  // top-left moves to the bottom-left
    const imaging::Bitmap q2 = output::TurnPatchForPage(b, 2);
    EXPECT_EQ(at(q2, 0, 0), 5);
    const imaging::Bitmap q3 = output::TurnPatchForPage(b, 3);
    EXPECT_EQ(at(q3, 1, 0), 0);  // top-left moves to the top-right
    EXPECT_EQ(output::TurnPatchForPage(q3, 1), b);
    EXPECT_EQ(output::TurnPatchForPage(b, 4), b);
}
