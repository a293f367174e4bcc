/*
 * Encodes code points as UTF-8 and re-encodes UTF-8 text as big-endian UTF-16 units, pairing
 * surrogates above U+FFFF. Neither function reports errors: bad input is replaced or read
 * leniently.
 */
#include "Unicode.h"

namespace pdfsyntax {

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    // Output takes 1 to 4 bytes by range. For example, U+00E9 gives 0xC3 (0xC0 | 3) then 0xA9
    // (0x80 | 0x29).
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16BeOf(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() * 2);
    auto unit = [&](unsigned u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    for (std::size_t k = 0; k < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[k++]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // continuation bytes. A stray continuation byte stands as its own value.
        unsigned cp = extra ? c & (0x3F >> extra) : c;
        // Following bytes are taken without checking they are continuation bytes; a sequence cut
        // off by the end uses the bits read so far.
        for (; extra > 0 && k < utf8.size(); --extra, ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[k]) & 0x3F);
        if (cp >= 0x10000) {
            // For example, U+1F600 minus 0x10000 is 0xF600, which gives the units D83D (0xF600 >>
            // 10 = 0x3D) and DE00 (low 10 bits 0x200).
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

} // namespace pdfsyntax
