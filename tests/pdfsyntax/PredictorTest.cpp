/*
 * Tests UndoPredictor: PNG rows of each filter type, TIFF predictor 2 at 4, 8 and 16 bits per
 * component, and how short, unknown or oversized input ends. Values 10 to 15 select PNG, where
 * each row carries its own type byte; 2 selects TIFF; 1 and 3 to 9 leave the data as it is.
 */
#include "CodecCase.h"
#include "Predictor.h"

using namespace pdfsyntax;
using namespace codectest;

namespace {

DecodeParams Params(int predictor, int colors, int bpc, int columns) {
    DecodeParams p;
    p.predictor = predictor;
    p.colors = colors;
    p.bitsPerComponent = bpc;
    p.columns = columns;
    return p;
}

TEST(Predictor, PngRowsOfEveryType) {
    // Two colours, 8 bits, 2 columns: 4 bytes per row, 2 bytes per pixel.
    const DecodeParams p = Params(12, 2, 8, 2);
    const std::string rows = Bytes({0, 10, 20, 30, 40,     // None
                                    1, 1, 2, 3, 4,         // Sub: 1 2 (1+3) (2+4)
                                    2, 1, 1, 1, 1,         // Up: previous + 1
                                    3, 2, 2, 2, 2,         // Average
                                    4, 0, 0, 0, 0});       // Paeth
    const DecodeResult r = UndoPredictor(rows, p);
    EXPECT_EQ(r.status, DecodeStatus::Ok);
    // Average row: the first byte has no left pixel, so it is 2 + 2/2 = 3, and the third is 2 + (3
    // + 5)/2 = 6. In the Paeth row every difference is 0, and the byte above is always the nearest
    // guess, so the row repeats 3 3 6 7.
    EXPECT_EQ(r.bytes, Bytes({10, 20, 30, 40, 1, 2, 4, 6, 2, 3, 5, 7,
                              2 + 1, 2 + 1, 2 + (3 + 5) / 2, 2 + (3 + 7) / 2,
                              3, 3, 6, 7}));
}

// In the TIFF rows sums wrap per component, so 5 + 255 gives 4 at 8 bits. In the unknown-type row
// the row typed 7 is copied as it stands and marks the result Corrupt, yet the next row, type 2,
// still adds to it: 3+1 and 4+1.
TEST(Predictor, TableOfEndings) {
    struct Case {
        CodecCase c;
        DecodeParams p;
    } cases[] = {
        {{"TIFF, 8 bits", Bytes({1, 1, 1, 1, 5, 0, 255, 1}), Bytes({1, 2, 3, 4, 5, 5, 4, 5}), DecodeStatus::Ok},
         Params(2, 1, 8, 4)},
        {{"TIFF, 16 bits", Bytes({0x01, 0x00, 0x00, 0xFF}), Bytes({0x01, 0x00, 0x01, 0xFF}), DecodeStatus::Ok},
         Params(2, 1, 16, 2)},
        {{"TIFF, 4 bits", Bytes({0x11, 0x11}), Bytes({0x12, 0x34}), DecodeStatus::Ok}, Params(2, 1, 4, 4)},
        {{"TIFF, short last row", Bytes({1, 1, 1, 1, 5, 0}), Bytes({1, 2, 3, 4, 5, 5}), DecodeStatus::Truncated},
         Params(2, 1, 8, 4)},
        {{"PNG, short last row undone as far as it goes", Bytes({2, 5, 5, 5, 5, 2, 1}), Bytes({5, 5, 5, 5, 6}),
          DecodeStatus::Truncated},
         Params(12, 2, 8, 2)},
        {{"PNG, unknown row type taken as it stands", Bytes({0, 1, 2, 7, 3, 4, 2, 1, 1}), Bytes({1, 2, 3, 4, 4, 5}),
          DecodeStatus::Corrupt},
         Params(10, 1, 8, 2)},
        {{"columns far past the data", Bytes({0, 1, 2, 3}), Bytes({1, 2, 3}), DecodeStatus::Truncated},
         Params(15, 4, 16, 1 << 30)},
        {{"predictor 1 leaves the data", Bytes({2, 1}), Bytes({2, 1}), DecodeStatus::Ok}, Params(1, 1, 8, 1)},
        {{"predictors 3 to 9 leave the data", Bytes({2, 1}), Bytes({2, 1}), DecodeStatus::Ok}, Params(5, 1, 8, 1)},
    };
    for (const Case& k : cases) ExpectResult(k.c, UndoPredictor(k.c.input, k.p));
}

} // namespace
