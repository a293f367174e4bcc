/*
 * Tests LzwDecode on a classic worked example and on its endings, then round-trips longer inputs
 * through a small test-side encoder for both EarlyChange values and for a table that fills all
 * 4096 entries. The encoder follows the rules the decoder must share: codes start at 9 bits, 256
 * clears, 257 ends, new entries start at 258, and the width grows to at most 12 bits.
 */
#include "CodecCase.h"
#include "Lzw.h"

#include <cstdint>
#include <map>

using namespace pdfsyntax;
using namespace codectest;

namespace {

TEST(Lzw, TableOfEndings) {
    // The classic example: codes 256 45 258 258 65 259 66 257 give "-----A---B".
    const std::string example = Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01});
    const CodecCase cases[] = {
        {"end code", example, "-----A---B", DecodeStatus::Ok},
        {"input ends without the end code", Bytes({0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x84}), "-----A---B",
         DecodeStatus::Ok},
        {"code not yet in the table", Bytes({0x80, 0x0B, 0x65, 0x80}), "-", DecodeStatus::Corrupt},  // 256 45 300
        {"first code after a clear is no byte", Bytes({0x80, 0x40, 0x80}), "", DecodeStatus::Corrupt},  // 256 258
        {"budget cuts a string", example, "---", DecodeStatus::OverBudget, 3},
        {"budget exactly met", example, "-----A---B", DecodeStatus::Ok, 10},
    };
    // EarlyChange 1 is passed; with codes this small the width stays at 9 bits under either
    // setting.
    for (const CodecCase& c : cases) ExpectResult(c, LzwDecode(c.input, 1, c.budget));
}

// A minimal encoder (test side) to check both code-width rules over a run long enough to need
// 10-bit codes.
std::string Encode(const std::string& input, int early) {
    std::map<std::string, int> dict;
    for (int i = 0; i < 256; ++i) dict[std::string(1, static_cast<char>(i))] = i;
    int next = 258, width = 9;
    std::string out;
    std::uint32_t buf = 0;
    int bits = 0;
    auto put = [&](int code) {
        // Codes are packed most significant bit first; at most 7 leftover bits plus one 12-bit
        // code are pending, so 32 bits suffice.
        buf = (buf << width) | static_cast<std::uint32_t>(code);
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
        // The table stops growing at 4096 entries, but encoding goes on with the entries already
        // there, which the full-table test relies on.
        if (next < 4096) dict[wc] = next++;
        // For the step from 9 to 10 bits, early 1 widens once next reaches 512 and early 0 only
        // once it reaches 513, since the test is next + early > 512.
        if (next + early > (1 << width) && width < 12) ++width;
        w = std::string(1, c);
    }
    put(dict[w]);
    put(257);
    // The final partial byte is padded with zero bits on the right.
    if (bits > 0) out += static_cast<char>((buf << (8 - bits)) & 0xFF);
    return out;
}

TEST(Lzw, EarlyChangeZeroAndOne) {
    std::string input;
    for (int i = 0; i < 3000; ++i) input += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    for (int early : {0, 1}) {
        const DecodeResult r = LzwDecode(Encode(input, early), early);
        EXPECT_EQ(r.bytes, input) << "EarlyChange " << early;
        EXPECT_EQ(r.status, DecodeStatus::Ok) << "EarlyChange " << early;
    }
}

TEST(Lzw, FullTableKeepsDecodingUntilTheNextClear) {
    // Enough distinct pairs to fill all 4096 entries; the encoder stops adding at the limit.
    std::string input;
    for (int i = 0; i < 20000; ++i) input += static_cast<char>((i * i + i / 7) % 251);
    const DecodeResult r = LzwDecode(Encode(input, 1), 1);
    EXPECT_EQ(r.status, DecodeStatus::Ok);
    EXPECT_EQ(r.bytes, input);
}

} // namespace
