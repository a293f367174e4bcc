// Rebuild by scanning: every "<number> <generation> obj" header of the file, and the
// trailer dictionary nearest the end.
#include "RawObjectScanner.h"

#include "CharClass.h"

#include <cstring>

namespace pdfedit {

using pdfsyntax::IsDigit;
using pdfsyntax::IsWhite;

// Finds each "obj" by using memchr for 'o'. From there it walks backwards over white space, a
// generation, white space and an object number, all inside the 50 bytes that end with "obj".
// Example: "\n12 0 obj" yields number 12, generation 0 and the offset of the "1".
std::vector<RawObjectHeader> RawObjectScanner::ScanHeaders() const {
    std::vector<RawObjectHeader> found;
    const char* base = src_.data();
    const size_t n = src_.size();
    size_t i = 0;
    while (i < n) {
        const void* hit = std::memchr(base + i, 'o', n - i);
        if (!hit) break;
        size_t o = static_cast<size_t>(static_cast<const char*>(hit) - base);
        // Resuming just after the 'o' keeps the scan moving even when this candidate is rejected.
        i = o + 1;
        if (o + 3 > n || base[o + 1] != 'b' || base[o + 2] != 'j') continue;
        // The header must fit in the 50 bytes that end with "obj".
        size_t lowest = o + 3 >= 50 ? o + 3 - 50 : 0;
        size_t p = o;   // walk backwards from just before "obj"
        auto white = [&](size_t& q) {
            size_t start = q;
            while (q > lowest && IsWhite(static_cast<unsigned char>(base[q - 1]))) --q;
            return q < start;
        };
        // Reads at most 10 digits ending at q. A longer digit run rejects the header instead of
        // truncating it, so the value always fits in int64_t.
        auto digits = [&](size_t& q, int64_t& v) {
            size_t end = q;
            while (q > lowest && IsDigit(static_cast<unsigned char>(base[q - 1])) && end - q < 10) --q;
            if (q == end) return false;
            if (q > lowest && IsDigit(static_cast<unsigned char>(base[q - 1]))) return false;   // too long
            v = 0;
            for (size_t k = q; k < end; ++k) v = v * 10 + (base[k] - '0');
            return true;
        };
        int64_t gen = 0, num = 0;
        if (!white(p) || !digits(p, gen) || !white(p) || !digits(p, num)) continue;
        // The number must be preceded by white space inside the window. So "x12 0 obj" is skipped,
        // and so is a header at the very start of the file.
        if (p == 0 || p <= lowest || !IsWhite(static_cast<unsigned char>(base[p - 1]))) continue;
        // Values above the int32 range are dropped rather than wrapped.
        if (num > 0x7FFFFFFF || gen > 0x7FFFFFFF) continue;
        found.push_back({static_cast<int32_t>(num), static_cast<int32_t>(gen), static_cast<int64_t>(p)});
    }
    return found;
}

// Searches backwards for the last "trailer", then forwards from just past the 7-byte keyword for
// the first "<<". Either miss yields -1.
int64_t RawObjectScanner::FindTrailerDictionary() const {
    size_t t = src_.rfind("trailer");
    if (t == std::string_view::npos) return -1;
    size_t d = src_.find("<<", t + 7);
    return d == std::string_view::npos ? -1 : static_cast<int64_t>(d);
}

std::vector<int64_t> RawObjectScanner::FindTrailerDictionaries() const {
    std::vector<int64_t> found;
    for (size_t t = src_.find("trailer"); t != std::string_view::npos; t = src_.find("trailer", t + 7)) {
        size_t d = src_.find("<<", t + 7);
        if (d == std::string_view::npos) break;
        // Only white space may stand between the keyword and the dictionary.
        if (src_.substr(t + 7, d - t - 7).find_first_not_of(" \t\r\n\f") != std::string_view::npos) continue;
        found.push_back(static_cast<int64_t>(d));
    }
    return found;
}

} // namespace pdfedit
