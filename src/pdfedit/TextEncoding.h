#pragma once
// PDF text strings: the bytes of a Unicode text as a PDF stores it in /Info and similar places.
#include <cstdint>
#include <string>
#include <vector>

namespace pdfedit {

// Decodes UTF-8 into code points; malformed sequences become U+FFFD.
std::vector<char32_t> utf8ToCodePoints(const std::string& utf8);
std::string codePointsToUtf8(const std::vector<char32_t>& cps);

// The PDFDocEncoding byte for a code point, or -1 when the encoding has none.
int pdfDocEncodingByte(char32_t cp);

// The text string bytes for a UTF-8 text: PDFDocEncoding bytes when every character has one,
// otherwise UTF-16BE preceded by the byte order mark FE FF.
std::string encodePdfTextString(const std::string& utf8);

// The UTF-8 text of PDF text string bytes (UTF-16BE with FE FF, UTF-8 with EF BB BF, or
// PDFDocEncoding).
std::string decodePdfTextString(const std::string& bytes);

} // namespace pdfedit
