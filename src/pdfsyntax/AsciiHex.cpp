/*
 * Decodes ASCIIHex by pairing hex digits into bytes, skipping white space and stopping at '>'. An
 * odd last digit is padded with 0, so "A>" gives 0xA0.
 */
#include "AsciiHex.h"

#include "CharClass.h"

namespace pdfsyntax {

DecodeResult AsciiHexDecode(std::string_view in) {
    DecodeResult r;
    r.bytes.reserve(in.size() / 2);
    int high = -1;
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsWhite(c)) continue;
        if (c == '>') break;
        const int v = HexValue(c);
        if (v < 0) {
            r.status = DecodeStatus::Corrupt;
            r.illegalByte = c;
            return r;
        }
        if (high < 0) {
            high = v;
        } else {
            // The first digit is the high nibble: "4F" gives 0x4F.
            r.bytes.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) r.bytes.push_back(static_cast<char>(high << 4));
    return r;
}

} // namespace pdfsyntax
