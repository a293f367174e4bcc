/*
 * Converts between the bytes of strings and names and the escaped forms they take in a file. The
 * decoders are lenient: bad escapes, stray bytes and odd digit counts still yield bytes. The
 * Append functions write forms that the matching decoder reads back to the same bytes.
 */
#include "Strings.h"

#include "CharClass.h"

namespace pdfsyntax {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
} // namespace

std::string UnescapeLiteral(std::string_view raw) {
    std::string v;
    v.reserve(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const char c = raw[k];
        // A raw CR or CR LF becomes a single LF; the LF of a pair is consumed here.
        if (c == '\r') {
            v += '\n';
            if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
            continue;
        }
        if (c != '\\') {
            v += c;
            continue;
        }
        // A backslash as the last byte is dropped.
        if (++k >= raw.size()) break;
        const char e = raw[k];
        switch (e) {
        case 'n': v += '\n'; break;
        case 'r': v += '\r'; break;
        case 't': v += '\t'; break;
        case 'b': v += '\b'; break;
        case 'f': v += '\f'; break;
        // An escaped LF, CR or CR LF is a line continuation and adds nothing.
        case '\n': break;
        case '\r':
            if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
            break;
        default:
            if (e >= '0' && e <= '7') {
                int val = e - '0';
                // At most three octal digits are taken. For example, \0123 gives byte 012 then
                // '3', and \777 gives 511 & 0xFF = 0xFF.
                for (int n = 1; n < 3 && k + 1 < raw.size() && raw[k + 1] >= '0' && raw[k + 1] <= '7'; ++n)
                    val = val * 8 + (raw[++k] - '0');
                v += static_cast<char>(val & 0xFF);
            } else {
                v += e;   // \( \) \\ and any other byte: the byte itself
            }
            break;
        }
    }
    return v;
}

void AppendLiteral(std::string& out, std::string_view value) {
    out.reserve(out.size() + value.size() + 2);
    out += '(';
    for (const char c : value) {
        // Parentheses are always escaped, so the output never depends on whether they balance.
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        default: out += c; break;
        }
    }
    out += ')';
}

std::string DecodeHex(std::string_view body) {
    std::string v;
    v.reserve(body.size() / 2 + 1);
    int hi = -1;
    for (const char c : body) {
        const int h = HexValue(static_cast<unsigned char>(c));
        // Bytes that are not hex digits, white space included, are skipped, so a digit pair may
        // straddle them.
        if (h < 0) continue;
        if (hi < 0) {
            hi = h;
        } else {
            v += static_cast<char>(hi * 16 + h);
            hi = -1;
        }
    }
    // An odd final digit is padded with 0: the body "ABC" gives 0xAB, 0xC0.
    if (hi >= 0) v += static_cast<char>(hi * 16);
    return v;
}

bool IsCleanHex(std::string_view body) {
    for (const char c : body) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes outside hex digits and white space make the body unclean, even though DecodeHex
        // would skip them.
        if (HexValue(u) < 0 && !IsWhite(u)) return false;
    }
    return true;
}

void AppendHex(std::string& out, std::string_view bytes) {
    out.reserve(out.size() + bytes.size() * 2 + 2);
    out += '<';
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += kHexDigits[c >> 4];
        out += kHexDigits[c & 15];
    }
    out += '>';
}

std::string DecodeName(std::string_view raw) {
    // With no '#' the text is already the bytes, so it is copied unchanged.
    if (raw.find('#') == std::string_view::npos) return std::string(raw);
    std::string v;
    v.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Both digits must lie inside raw. A "#" near the end, or one followed by non-hex bytes,
        // is copied as it stands.
        if (raw[i] == '#' && i + 2 < raw.size()) {
            const int h = HexValue(static_cast<unsigned char>(raw[i + 1]));
            const int l = HexValue(static_cast<unsigned char>(raw[i + 2]));
            if (h >= 0 && l >= 0) {
                v += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        v += raw[i];
    }
    return v;
}

void AppendName(std::string& out, std::string_view value, NameValue kind) {
    out += '/';
    for (std::size_t k = 0; k < value.size(); ++k) {
        const auto c = static_cast<unsigned char>(value[k]);
        bool escape = c < 0x21 || c > 0x7E || IsDelimiter(c);
        // With AsWritten, a "#" followed by two hex digits stays as the escape, so "#41" is
        // written back as "#41". With Decoded, every "#" becomes "#23". A "#" without two hex
        // digits after it is always escaped.
        if (c == '#')
            escape = kind == NameValue::Decoded || k + 2 >= value.size() ||
                     HexValue(static_cast<unsigned char>(value[k + 1])) < 0 ||
                     HexValue(static_cast<unsigned char>(value[k + 2])) < 0;
        if (escape) {
            out += '#';
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

} // namespace pdfsyntax
