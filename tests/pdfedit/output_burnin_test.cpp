// The engine pieces of burn-in: the clip that keeps a page's content out of the patches.
#include "ContentClip.h"

#include <gtest/gtest.h>

using namespace pdfedit;

namespace {

bool Holds(const TUserRect& r, double x, double y) { return x > r.x0 && x < r.x1 && y > r.y0 && y < r.y1; }

struct SubtractCase {
    const char* what;
    TUserRect area;
    std::vector<TUserRect> holes;
    std::size_t pieces;   // rectangles expected after merging neighbours
};

} // namespace

class SubtractRectsTest : public ::testing::TestWithParam<SubtractCase> {};

// Every point of the area lies in exactly one piece or in a hole, never in both: the pieces are
// disjoint, so neither fill rule can put an overlap of the holes back.
TEST_P(SubtractRectsTest, PiecesAreDisjointAndCoverWhatTheHolesLeave) {
    const SubtractCase& c = GetParam();
    const std::vector<TUserRect> pieces = SubtractRects(c.area, c.holes);
    EXPECT_EQ(pieces.size(), c.pieces) << c.what;
    for (double y = c.area.y0 + 0.25; y < c.area.y1; y += 0.5)
        for (double x = c.area.x0 + 0.25; x < c.area.x1; x += 0.5) {
            int inPieces = 0;
            for (const TUserRect& p : pieces) inPieces += Holds(p, x, y);
            bool inHole = false;
            for (const TUserRect& h : c.holes) inHole = inHole || Holds(h, x, y);
            ASSERT_EQ(inPieces, inHole ? 0 : 1) << c.what << " at " << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubtractRectsTest,
    ::testing::Values(SubtractCase{"no holes", {0, 0, 20, 10}, {}, 1},
                      SubtractCase{"hole in the middle", {0, 0, 20, 10}, {{5, 3, 8, 6}}, 4},
                      SubtractCase{"overlapping holes", {0, 0, 20, 10}, {{2, 2, 10, 8}, {6, 4, 14, 9}}, 8},
                      SubtractCase{"hole reaching over the edge", {0, 0, 20, 10}, {{-5, -5, 4, 20}}, 1},
                      SubtractCase{"holes covering all", {0, 0, 20, 10}, {{0, 0, 12, 10}, {10, -1, 21, 11}}, 0},
                      SubtractCase{"hole outside", {0, 0, 20, 10}, {{30, 0, 40, 10}}, 1},
                      SubtractCase{"same hole twice", {0, 0, 20, 10}, {{5, 3, 8, 6}, {5, 3, 8, 6}}, 4},
                      SubtractCase{"empty hole", {0, 0, 20, 10}, {{5, 3, 5, 6}}, 1}));

TEST(ContentClip, InsideUnionNeedsTheWholeBoxCovered) {
    const std::vector<TUserRect> holes = {{0, 0, 10, 10}, {10, 0, 20, 5}};
    EXPECT_TRUE(InsideUnion({2, 2, 8, 8}, holes));
    EXPECT_TRUE(InsideUnion({8, 1, 15, 4}, holes)) << "across two holes that touch";
    EXPECT_FALSE(InsideUnion({8, 1, 15, 6}, holes)) << "a corner sticks out";
    EXPECT_TRUE(InsideUnion({3, 3, 3, 3}, holes)) << "a point inside";
    EXPECT_FALSE(InsideUnion({30, 3, 30, 3}, holes)) << "a point outside";
}

TEST(ContentClip, OperatorsClipToThePiecesOrToNothing) {
    EXPECT_EQ(ClipOperators({{0, 0, 20, 10}, {1.5, 2, 3, 4.25}}), "0 0 20 10 re\n1.5 2 1.5 2.25 re\nW n\n");
    EXPECT_EQ(ClipOperators({}), "0 0 0 0 re\nW n\n");
}
