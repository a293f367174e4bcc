/*
 * Decodes ASCII85 by collecting base-85 digits into a five-slot group and turning each full group
 * into four bytes through flush. flush also handles the short final group and the output budget.
 * The result's status and illegalByte tell why decoding stopped.
 */
#include "Ascii85.h"

#include "CharClass.h"

#include <algorithm>
#include <cstdint>

namespace pdfsyntax {

DecodeResult Ascii85Decode(std::string_view in, std::size_t budget) {
    DecodeResult r;
    std::string& out = r.bytes;
    // Four bytes per five characters, plus room for a partial group, capped at the budget.
    out.reserve(std::min(in.size() / 5 * 4 + 4, budget));
    std::uint64_t group[5];
    int n = 0;
    // Writes the group's first `count` bytes; false when the group overflows or the budget ends.
    auto flush = [&](int count) {
        std::uint64_t v = 0;
        // Missing digits count as 84 ('u'). A short group of n characters then keeps its first n -
        // 1 bytes.
        for (int k = 0; k < 5; ++k) v = v * 85 + (k < n ? group[k] : 84);
        // Five digits can reach 85^5 - 1, above 32 bits, as with "uuuuu".
        if (v > 0xFFFFFFFFu) {
            r.status = DecodeStatus::Corrupt;
            return false;
        }
        for (int k = 0; k < count; ++k) {
            if (out.size() >= budget) {
                r.status = DecodeStatus::OverBudget;
                return false;
            }
            out.push_back(static_cast<char>(v >> (24 - 8 * k)));
        }
        n = 0;
        return true;
    };
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsWhite(c)) continue;
        if (c == '~') break;
        if (c == 'z' && n == 0) {
            // 'z' adds four zero bytes. When fewer fit, the output is filled up to the budget and
            // marked over budget.
            if (budget - out.size() < 4) {
                out.resize(budget);
                r.status = DecodeStatus::OverBudget;
                return r;
            }
            out.append(4, '\0');
            continue;
        }
        if (c < '!' || c > 'u') {
            if (n > 1) flush(n - 1);
            r.status = DecodeStatus::Corrupt;
            r.illegalByte = c;
            return r;
        }
        group[n++] = c - '!';
        if (n == 5 && !flush(4)) return r;
    }
    if (n > 1) flush(n - 1);
    return r;
}

} // namespace pdfsyntax
