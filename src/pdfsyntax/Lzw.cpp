/*
 * Decodes LZW by reading codes of the current width, most significant bit first, from a bit
 * buffer. It grows a 4096-entry string table as codes arrive, and writes each code's string into
 * the output by walking prefix links from the last byte back to the first. The code width rises
 * from 9 toward 12 bits as the next free slot nears a power of two, one slot sooner under early
 * change.
 */
#include "Lzw.h"

#include <cstdint>
#include <vector>

namespace pdfsyntax {

namespace {
constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

// Entry i is entry `prefix` followed by `byte`; strings are rebuilt by walking the prefixes.
struct Entry {
    int prefix;
    unsigned char byte;
    // first is the string's first byte, so a new entry's added byte is found without walking the
    // prefixes. length lets emit size the output before filling it backwards.
    unsigned char first;
    int length;
};
} // namespace

DecodeResult LzwDecode(std::string_view in, int earlyChange, std::size_t budget) {
    DecodeResult r;
    std::string& out = r.bytes;
    std::vector<Entry> table(kTableSize);
    for (int i = 0; i < 256; ++i) {
        const auto b = static_cast<unsigned char>(i);
        table[i] = {-1, b, b, 1};
    }
    int next = kFirstFree;
    int width = 9;
    int prev = -1;
    std::uint32_t bitBuf = 0;
    int bitCount = 0;
    std::size_t pos = 0;
    const int early = earlyChange ? 1 : 0;

    // Appends the string of `code`; false when it would pass the budget (what fits is kept).
    auto emit = [&](int code) {
        const auto len = static_cast<std::size_t>(table[code].length);
        const std::size_t start = out.size();
        // Written as len <= budget - start, which cannot overflow because start never exceeds the
        // budget: a miss cuts the output to the budget and decoding stops.
        const bool fits = len <= budget - start;
        out.resize(start + len);
        for (int c = code, k = static_cast<int>(len) - 1; k >= 0; c = table[c].prefix, --k)
            out[start + static_cast<std::size_t>(k)] = static_cast<char>(table[c].byte);
        if (!fits) out.resize(budget);
        return fits;
    };

    for (;;) {
        while (bitCount < width && pos < in.size()) {
            bitBuf = (bitBuf << 8) | static_cast<unsigned char>(in[pos++]);
            bitCount += 8;
        }
        if (bitCount < width) break;   // the bits left are padding
        // bitCount stays below width + 8, at most 19, so the 32-bit buffer keeps every unread bit
        // and the high bits shifted out are already used.
        const int code = static_cast<int>((bitBuf >> (bitCount - width)) & ((1u << width) - 1));
        bitCount -= width;
        if (code == kClear) {
            next = kFirstFree;
            width = 9;
            prev = -1;
            continue;
        }
        if (code == kEnd) break;
        // The first code after a clear, or at the start, must be a literal byte, and it defines no
        // entry.
        if (prev < 0) {
            if (code > 255) {
                r.status = DecodeStatus::Corrupt;
                break;
            }
        } else if (code < next) {
            // Once the table holds 4096 entries, no entry is added, but known codes still decode.
            if (next < kTableSize)
                table[next++] = {prev, table[code].first, table[prev].first, table[prev].length + 1};
        } else if (code == next && next < kTableSize) {
            // The code being defined right now: the previous string plus its own first byte.
            table[next++] = {prev, table[prev].first, table[prev].first, table[prev].length + 1};
        } else {
            r.status = DecodeStatus::Corrupt;
            break;
        }
        if (!emit(code)) {
            r.status = DecodeStatus::OverBudget;
            break;
        }
        prev = code;
        // With early change, next = 511 gives limit 512 and width 10; without it, width 10 starts
        // at next = 512.
        const int limit = next + early;
        if (limit >= 2048) width = 12;
        else if (limit >= 1024) width = 11;
        else if (limit >= 512) width = 10;
    }
    return r;
}

} // namespace pdfsyntax
