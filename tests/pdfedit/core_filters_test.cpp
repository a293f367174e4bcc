// Stream decoding: each filter, predictors, filter chains and parameters per position.
#include "Filters.h"
#include "PdfStructure.h"

#include <gtest/gtest.h>

#include <map>

using namespace pdfedit;
using namespace pdfedit::filters;

namespace {

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

TEST(Flate, CompressedDataKeepsNoWorstCaseBuffer) {
    const std::string zeros(1 << 20, '\0');
    const std::string z = FlateEncode(zeros);
    EXPECT_EQ(FlateDecode(z), zeros);
    ASSERT_LT(z.size(), 4096u);
    EXPECT_LT(z.capacity(), 2 * z.size() + 64);  // not the megabyte the encoder may need
}

TEST(Flate, RoundTripAndPartialOutputOnDamage) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    std::string z = FlateEncode(text);
    EXPECT_EQ(FlateDecode(z), text);
    // Cut short: what was inflated so far comes back.
    std::string cut = FlateDecode(z.substr(0, z.size() / 2));
    EXPECT_GT(cut.size(), 0u);
    EXPECT_EQ(text.compare(0, cut.size(), cut), 0);
    // Garbage in the middle: a data error keeps the good prefix.
    std::string bad = z;
    for (size_t i = bad.size() / 2; i < bad.size(); ++i) bad[i] = static_cast<char>(0xFF);
    std::string partial = FlateDecode(bad);
    ASSERT_GT(partial.size(), cut.size() / 2);
    EXPECT_EQ(partial.compare(0, cut.size() / 2, text, 0, cut.size() / 2), 0);
    // No zlib header at all: nothing.
    EXPECT_EQ(FlateDecode("not zlib data"), "");
    EXPECT_EQ(FlateDecode(""), "");
}

TEST(Predictors, PngRowsOfEveryType) {
    // Two colours, 8 bits, 2 columns: 4 bytes per row, bpp 2.
    DecodeParams p;
    p.predictor = 12;
    p.colors = 2;
    p.columns = 2;
    std::string rows = Bytes({0, 10, 20, 30, 40,     // None
                              1, 1, 2, 3, 4,         // Sub: 1 2 (1+3) (2+4)
                              2, 1, 1, 1, 1,         // Up: previous + 1
                              3, 2, 2, 2, 2,         // Average
                              4, 0, 0, 0, 0});       // Paeth
    std::string out = UndoPredictor(rows, p);
    EXPECT_EQ(out, Bytes({10, 20, 30, 40, 1, 2, 4, 6, 2, 3, 5, 7,
                          2 + 1, 2 + 1, 2 + (3 + 5) / 2, 2 + (3 + 7) / 2,
                          3, 3, 6, 7}));
    // A short last row is decoded as far as it goes.
    EXPECT_EQ(UndoPredictor(Bytes({2, 5, 5, 5, 5, 2, 1}), p), Bytes({5, 5, 5, 5, 6}));
}

TEST(Predictors, TiffHorizontalDifferencing) {
    DecodeParams p;
    p.predictor = 2;
    p.colors = 1;
    p.columns = 4;
    EXPECT_EQ(UndoPredictor(Bytes({1, 1, 1, 1, 5, 0, 255, 1}), p), Bytes({1, 2, 3, 4, 5, 5, 4, 5}));
    p.bitsPerComponent = 16;
    p.columns = 2;
    EXPECT_EQ(UndoPredictor(Bytes({0x01, 0x00, 0x00, 0xFF}), p), Bytes({0x01, 0x00, 0x01, 0xFF}));
    p.bitsPerComponent = 4;
    p.columns = 4;
    EXPECT_EQ(UndoPredictor(Bytes({0x11, 0x11}), p), Bytes({0x12, 0x34}));
}

TEST(Lzw, ClassicExampleAndEarlyChange) {
    // The standard's example: "-----A---B".
    EXPECT_EQ(LZWDecode(Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01}), 1), "-----A---B");
    // A long run forces the switch to 10-bit codes; encode it here with the same rules.
    std::string input;
    for (int i = 0; i < 3000; ++i) input += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    for (int early : {0, 1}) {
        // Minimal LZW encoder (test-side) to check both code-width rules.
        std::map<std::string, int> dict;
        for (int i = 0; i < 256; ++i) dict[std::string(1, static_cast<char>(i))] = i;
        int next = 258, width = 9;
        std::string out;
        uint32_t buf = 0;
        int bits = 0;
        auto put = [&](int code) {
            buf = (buf << width) | static_cast<uint32_t>(code);
            bits += width;
            while (bits >= 8) {
                out += static_cast<char>((buf >> (bits - 8)) & 0xFF);
                bits -= 8;
            }
        };
        put(256);
        std::string w;
        for (char c : input) {
            std::string wc = w + c;
            if (dict.count(wc)) {
                w = wc;
                continue;
            }
            put(dict[w]);
            if (next < 4096) dict[wc] = next++;
            if (next + early > (1 << width) && width < 12) ++width;
            w = std::string(1, c);
        }
        put(dict[w]);
        put(257);
        if (bits > 0) out += static_cast<char>((buf << (8 - bits)) & 0xFF);
        EXPECT_EQ(LZWDecode(out, early), input) << "EarlyChange " << early;
    }
}

TEST(Ascii, Ascii85HexAndRunLength) {
    EXPECT_EQ(ASCII85Decode("87cURD]j7BEbo80~>"), "Hello world!");
    EXPECT_EQ(ASCII85Decode("z@:E^~>"), std::string("\0\0\0\0abc", 7));
    EXPECT_EQ(ASCII85Decode("87cU RD]j\n7BEbo80"), "Hello world!");
    EXPECT_EQ(ASCII85Decode("87cURvD]j"), "Hell");   // stops at the first byte out of range
    EXPECT_EQ(ASCIIHexDecode("48 65 6c\n6C 6f>"), "Hello");
    EXPECT_EQ(ASCIIHexDecode("414"), "A@");
    EXPECT_EQ(ASCIIHexDecode("4G41"), std::string("\0A", 2));   // a pair that is not hex gives 0
    EXPECT_EQ(RunLengthDecode(Bytes({2, 'a', 'b', 'c', 254, 'x', 128, 0, 'z'})), "abcxxx");
    EXPECT_EQ(RunLengthDecode(Bytes({5, 'a'})), "a");   // counts checked against the data
}

struct ChainCase {
    const char* name;
    std::string dict;        // dictionary text with the filters
    std::string data;        // raw data
    std::string decoded;
};

class FilterChains : public ::testing::TestWithParam<ChainCase> {};

TEST_P(FilterChains, DecodesInOrder) {
    const ChainCase& c = GetParam();
    TPDFStructure pool;
    TPDFDictionary* d = pool.ParseObject(c.dict)->AsDictionary();
    ASSERT_NE(d, nullptr);
    TPDFStream* s = pool.NewStreamWithDict(d);
    s->SetRawData(c.data);
    EXPECT_EQ(s->DecodedData(), c.decoded);
}

std::string HexOf(const std::string& b) {
    static const char* h = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : b) {
        s += h[c >> 4];
        s += h[c & 15];
    }
    return s + ">";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, FilterChains,
    ::testing::Values(
        ChainCase{"HexThenFlate", "<</Filter[/ASCIIHexDecode/FlateDecode]>>", HexOf(FlateEncode("chain ok")), "chain ok"},
        ChainCase{"ShortNames", "<</Filter[/A85/Fl]>>", "", ""},
        ChainCase{"UnknownPassesThrough", "<</Filter/DCTDecode>>", "\xFF\xD8raw", "\xFF\xD8raw"},
        ChainCase{"AHxIsNotHex", "<</Filter/AHx>>", "4142", "4142"},
        ChainCase{"ParmsForSecondPosition",
                  "<</Filter[/ASCIIHexDecode/FlateDecode]/DecodeParms[null<</Predictor 12/Columns 2>>]>>",
                  HexOf(FlateEncode(Bytes({0, 1, 2, 2, 1, 1}))), Bytes({1, 2, 2, 3})},
        ChainCase{"DPWhenNoDecodeParms", "<</Filter/FlateDecode/DP<</Predictor 2/Columns 3>>>>",
                  FlateEncode(Bytes({1, 1, 1})), Bytes({1, 2, 3})},
        ChainCase{"DecodeParmsWinsOverDP",
                  "<</Filter/FlateDecode/DecodeParms<</Predictor 1>>/DP<</Predictor 2/Columns 3>>>>",
                  FlateEncode(Bytes({1, 1, 1})), Bytes({1, 1, 1})},
        ChainCase{"NoFilter", "<<>>", "plain", "plain"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FilterChains, FilterNamesThroughReferences) {
    TPDFStructure pool;
    TPDFName* flate = pool.NewName("FlateDecode");
    pool.OnLookupIndirect = [&](const TPDFIndRef& r) -> TPDFObject* { return r.number == 9 ? flate : nullptr; };
    TPDFStream* s = pool.NewStreamWithDict(pool.ParseObject("<</Filter[9 0 R]>>")->AsDictionary());
    s->SetRawData(FlateEncode("via reference"));
    EXPECT_EQ(s->DecodedData(), "via reference");
}

} // namespace
