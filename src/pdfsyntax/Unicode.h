#pragma once
// UTF-8 and UTF-16BE, as PDF text strings need them (both engines write Info and outline titles
// and read text strings).
#include <string>
#include <string_view>

namespace pdfsyntax {

// Appends the code point as UTF-8; a surrogate or a value beyond U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);

// The UTF-16BE code units of UTF-8 text, two bytes each, without a byte-order mark. Bytes that
// are not valid UTF-8 are read leniently (a lead byte takes the continuation bytes that follow).
std::string Utf16BeOf(std::string_view utf8);

} // namespace pdfsyntax
