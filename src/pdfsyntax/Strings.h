// Escaping and unescaping of literal strings, hexadecimal strings and names.
#pragma once

#include <string>
#include <string_view>

namespace pdfsyntax {

// The bytes a literal string's body (the text between its outer parentheses) stands for:
// \n \r \t \b \f, \( \) \\, one to three octal digits (taken modulo 256), a backslash before a
// line end continues the line, any other escaped byte is the byte itself, and an unescaped
// CR or CR LF reads as LF.
std::string UnescapeLiteral(std::string_view body);

// "(" value ")" with ( ) \ and the control characters CR LF TAB BS FF escaped.
void AppendLiteral(std::string& out, std::string_view value);

// The bytes a hexadecimal string's body (the text between < and >) stands for: bytes that are
// no hex digit are skipped, and a final odd digit reads as if followed by 0.
std::string DecodeHex(std::string_view body);

// Whether a hexadecimal string's body holds only hex digits and white space.
bool IsCleanHex(std::string_view body);

// "<" the bytes as upper-case hex digits ">".
void AppendHex(std::string& out, std::string_view bytes);

// The bytes a name stands for (text after "/"): "#" and two hex digits is that byte; a "#"
// without two hex digits stays as it is.
std::string DecodeName(std::string_view raw);

// What a name's value holds, so that writing it gives the name back.
enum class NameValue {
    Decoded,    // the bytes the name stands for: every "#" is escaped when written
    AsWritten,  // the text as it stood in the file: "#" with two hex digits is kept as an escape
};

// "/" and the name, with white space, delimiters, bytes outside 0x21..0x7E and (by policy)
// "#" written as #xx.
void AppendName(std::string& out, std::string_view value, NameValue kind);

} // namespace pdfsyntax
