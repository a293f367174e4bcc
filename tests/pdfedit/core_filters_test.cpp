// Stream decoding in the editing engine: Flate through the engine, filter chains, short names and
// parameters per position. The codec kernels have their own tables in tests/pdfsyntax.
#include "Filters.h"
#include "PdfStructure.h"

#include <gtest/gtest.h>

using namespace pdfedit;
using namespace pdfedit::filters;

namespace {

// Builds a byte string from integer values, one char per value, so test data can include zero and
// high bytes without escape sequences; each value is narrowed to char.
std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

TEST(Flate, CompressedDataKeepsNoWorstCaseBuffer) {
    // A megabyte of zeros compresses to far less than 4096 bytes, so the size check is a loose
    // bound rather than an exact size.
    const std::string zeros(1 << 20, '\0');
    const std::string z = FlateEncode(zeros);
    EXPECT_EQ(FlateDecode(z), zeros);
    ASSERT_LT(z.size(), 4096u);
    // The capacity bound of twice the size plus 64 fails if the returned string still holds a
    // buffer sized for worst-case input rather than one trimmed to the output.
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
    // Every byte from the middle to the end is overwritten with 0xFF, so the damage begins at the
    // same point where the cut above ended.
    for (size_t i = bad.size() / 2; i < bad.size(); ++i) bad[i] = static_cast<char>(0xFF);
    std::string partial = FlateDecode(bad);
    // Only half of the cut's length is required, which lets the decoder stop somewhat before the
    // damaged bytes and still pass.
    ASSERT_GT(partial.size(), cut.size() / 2);
    EXPECT_EQ(partial.compare(0, cut.size() / 2, text, 0, cut.size() / 2), 0);
    // No zlib header at all: nothing.
    EXPECT_EQ(FlateDecode("not zlib data"), "");
    EXPECT_EQ(FlateDecode(""), "");
}

struct ChainCase {
    const char* name;
    std::string dict;        // dictionary text with the filters
    std::string data;        // raw data
    std::string decoded;
};

class FilterChains : public ::testing::TestWithParam<ChainCase> {};

// Each case parses its dictionary text, attaches the raw data to a new stream and expects
// DecodedData to apply the listed filters from first to last.
TEST_P(FilterChains, DecodesInOrder) {
    const ChainCase& c = GetParam();
    TPDFStructure pool;
    TPDFDictionary* d = pool.ParseObject(c.dict)->AsDictionary();
    ASSERT_NE(d, nullptr);
    // The stream reads its /Filter and /DecodeParms from this parsed dictionary, so the case's
    // dict text controls how it is decoded.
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
    // Appends the ASCIIHex end marker, so HexOf of the single byte 0x0A gives "0A>".
    return s + ">";
}

// The case's name field becomes the test name, so each name must be unique and usable as an
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Streams, FilterChains,
    ::testing::Values(
        ChainCase{"HexThenFlate", "<</Filter[/ASCIIHexDecode/FlateDecode]>>", HexOf(FlateEncode("chain ok")), "chain ok"},
        ChainCase{"ShortNames", "<</Filter[/A85/Fl]>>", "", ""},
        ChainCase{"UnknownPassesThrough", "<</Filter/DCTDecode>>", "\xFF\xD8raw", "\xFF\xD8raw"},
        ChainCase{"ShortNamesOfHexAndLzw", "<</Filter[/AHx/LZW]>>", "800B6050220C0C8501>", "-----A---B"},
        ChainCase{"HexEndsAtItsMarker", "<</Filter/ASCIIHexDecode>>", "4142>\n% trailing", "AB"},
        ChainCase{"DamagedHexKeepsThePairsBeforeTheDamage", "<</Filter/ASCIIHexDecode>>", "41 42 4G 43", "AB"},
        ChainCase{"LzwWithPngPredictor", "<</Filter/LZWDecode/DecodeParms<</Predictor 12/Columns 3>>>>",
                  Bytes({0x80, 0x00, 0x40, 0x20, 0x10, 0x0C, 0x04}), Bytes({1, 2, 3})},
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
    // Only reference number 9 resolves, to the FlateDecode name, so decoding works only if the
    // filter array's reference is looked up through this hook.
    pool.OnLookupIndirect = [&](const TPDFIndRef& r) -> TPDFObject* { return r.number == 9 ? flate : nullptr; };
    TPDFStream* s = pool.NewStreamWithDict(pool.ParseObject("<</Filter[9 0 R]>>")->AsDictionary());
    s->SetRawData(FlateEncode("via reference"));
    EXPECT_EQ(s->DecodedData(), "via reference");
}

} // namespace
