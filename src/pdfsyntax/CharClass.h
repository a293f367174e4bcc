// Character classes of PDF syntax, in one table: white space, delimiters and regular characters,
// as the PDF format defines them. Both engines and every scanner classify bytes through here.
#pragma once

#include <array>
#include <cstdint>

namespace pdfsyntax {

enum class CharKind : std::uint8_t {
    Regular,    // part of a keyword, number or name
    White,      // NUL, TAB, LF, FF, CR, space
    Delimiter,  // ( ) < > [ ] { } / %
};

extern const std::array<CharKind, 256> kCharKinds;

inline CharKind KindOf(unsigned char c) { return kCharKinds[c]; }
inline bool IsWhite(unsigned char c) { return kCharKinds[c] == CharKind::White; }
inline bool IsDelimiter(unsigned char c) { return kCharKinds[c] == CharKind::Delimiter; }
inline bool IsRegular(unsigned char c) { return kCharKinds[c] == CharKind::Regular; }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsEndOfLine(unsigned char c) { return c == '\n' || c == '\r'; }

// The value of a hexadecimal digit (either case), or -1 for any other byte.
inline int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace pdfsyntax
