/*
 * Tests how the two decode policies differ. The editing policy accepts the short filter
 * abbreviations, keeps what damaged data yields, passes unknown filters through and undoes
 * predictors after Flate and LZW. The merge policy matches only the full names, regardless of case
 * and even inside longer text, gives nothing for damaged or unknown data, and returns predicted
 * rows as stored.
 */
#include "CodecCase.h"
#include "DecodePolicy.h"
#include "Flate.h"

using namespace pdfsyntax;
using namespace codectest;

namespace {

TEST(DecodePolicy, FilterNamesOfEachEngine) {
    struct Case {
        const char* name;
        Codec editing;
        Codec merge;
    } cases[] = {
        {"FlateDecode", Codec::Flate, Codec::Flate},
        {"LZWDecode", Codec::Lzw, Codec::Lzw},
        {"ASCIIHexDecode", Codec::AsciiHex, Codec::AsciiHex},
        {"ASCII85Decode", Codec::Ascii85, Codec::Ascii85},
        {"RunLengthDecode", Codec::RunLength, Codec::RunLength},
        {"Fl", Codec::Flate, Codec::Other},
        {"LZW", Codec::Lzw, Codec::Other},
        {"AHx", Codec::AsciiHex, Codec::Other},
        {"A85", Codec::Ascii85, Codec::Other},
        {"RL", Codec::RunLength, Codec::Other},
        {"flatedecode", Codec::Other, Codec::Flate},
        {"XAscii85DecodeY", Codec::Other, Codec::Ascii85},
        {"DCTDecode", Codec::Other, Codec::Other},
        {"", Codec::Other, Codec::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodecNamed(c.name, kEditingDecodePolicy), c.editing) << c.name;
        EXPECT_EQ(CodecNamed(c.name, kMergeDecodePolicy), c.merge) << c.name;
    }
}

TEST(DecodePolicy, DamagedDataGivesThePrefixOrNothing) {
    // Keeping only the first 8 compressed bytes cuts the stream, so Inflate reports Truncated
    // after yielding some prefix of the text.
    const std::string cut = Deflate("some content", -1).substr(0, 8);
    const DecodeResult editing = DecodeFilter("FlateDecode", cut, {}, kEditingDecodePolicy);
    const DecodeResult merge = DecodeFilter("FlateDecode", cut, {}, kMergeDecodePolicy);
    EXPECT_EQ(editing.status, DecodeStatus::Truncated);
    EXPECT_FALSE(editing.bytes.empty());
    // compare returns 0 only when the decoded bytes are a prefix of the original text.
    EXPECT_EQ(std::string("some content").compare(0, editing.bytes.size(), editing.bytes), 0);
    EXPECT_EQ(merge.status, DecodeStatus::Truncated);
    EXPECT_EQ(merge.bytes, "");

    // 'G' is no hex digit, so the merge policy drops even the 'A' decoded before it, while the
    // status and the bad byte are still reported.
    const DecodeResult hex = DecodeFilter("ASCIIHexDecode", "41 4G", {}, kMergeDecodePolicy);
    EXPECT_EQ(hex.status, DecodeStatus::Corrupt);
    EXPECT_EQ(hex.illegalByte, 'G');
    EXPECT_EQ(hex.bytes, "");
}

TEST(DecodePolicy, OtherFiltersPassThroughOrGiveNothing) {
    EXPECT_EQ(DecodeFilter("DCTDecode", "\xFF\xD8", {}, kEditingDecodePolicy).bytes, "\xFF\xD8");
    EXPECT_EQ(DecodeFilter("DCTDecode", "\xFF\xD8", {}, kMergeDecodePolicy).bytes, "");
}

TEST(DecodePolicy, PredictorsFollowFlateAndLzwWhenParamsAreRead) {
    DecodeParams png;
    png.predictor = 12;
    png.columns = 3;
    // With 3 columns one row is a type byte and 3 bytes; type 1 adds each byte to the one on its
    // left, so 1 1 1 gives 1, 1+1, 2+1.
    const std::string rows = Bytes({1, 1, 1, 1});   // PNG Sub: 1 2 3
    // LZW codes 256 1 1 1 1 257 (9 bits each) hold the same four bytes.
    const std::string lzw = Bytes({0x80, 0x00, 0x40, 0x20, 0x10, 0x0C, 0x04});
    struct Case {
        const char* filter;
        std::string data;
    } cases[] = {{"FlateDecode", Deflate(rows, -1)}, {"LZWDecode", lzw}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const DecodeResult editing = DecodeFilter(c.filter, c.data, png, kEditingDecodePolicy);
        EXPECT_EQ(editing.bytes, Bytes({1, 2, 3}));
        EXPECT_EQ(editing.status, DecodeStatus::Ok);
        // The merge policy leaves the rows as stored, type byte included.
        EXPECT_EQ(DecodeFilter(c.filter, c.data, png, kMergeDecodePolicy).bytes, rows);
    }
    // Other codecs have no predictor.
    EXPECT_EQ(DecodeFilter("ASCIIHexDecode", "01010101", png, kEditingDecodePolicy).bytes, rows);
}

} // namespace
