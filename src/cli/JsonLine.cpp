/*
 * Writes JSON text. It has a UTF-8 checker, a string escaper that keeps valid UTF-8 and maps stray
 * bytes to lone low surrogates, and JsonLine, which appends key-value pairs to a buffer that
 * starts as '{' and is closed only in str(). Each setter returns the object, so calls can be
 * chained.
 */
#include "JsonLine.h"

#include <cstdio>

namespace cli {

namespace {

// The length of the valid UTF-8 sequence at s[i] (1 to 4), or 0 when none starts there.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return 1;
    std::size_t extra = 0;
    unsigned min = 0;
    // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF never start a sequence, and neither does a bare
    // continuation byte from 0x80 to 0xBF.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; min = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; min = 0x10000; }
    else return 0;
    // The last continuation byte must lie inside s: for extra 2 at i = 5, s needs at least 8
    // bytes.
    if (i + extra >= s.size()) return 0;
    // The lead byte keeps 5, 4 or 3 payload bits for extra 1, 2 or 3. Example: E2 82 AC gives 0x2,
    // then 0x82, then 0x20AC, which is at least 0x800, so the length is 3.
    unsigned cp = c & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and UTF-16
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return extra + 1;
}

} // namespace

// The text is valid only when whole sequences cover it from start to end.
bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceAt(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string JsonString(std::string_view s) {
    std::string out = "\"";
    char buf[8];
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceAt(s, i);
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (n == 0) {
            // A byte outside any valid sequence: a lone low surrogate holding the byte.
            std::snprintf(buf, sizeof buf, "\\u%04X", 0xDC00 + c);
            out += buf;
        } else if (n > 1) {
            out.append(s.substr(i, n));
        } else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
        i += n == 0 ? 1 : n;
    }
    return out + "\"";
}

void JsonLine::key(const char* k) {
    // body_ is only "{" before the first key, so only the keys after it get a comma.
    if (body_.size() > 1) body_ += ',';
    body_ += JsonString(k) + ':';
}

JsonLine& JsonLine::text(const char* k, const std::optional<std::string>& v) {
    key(k);
    // An empty optional writes JSON null; keys are not checked for duplicates.
    body_ += v ? JsonString(*v) : "null";
    return *this;
}

JsonLine& JsonLine::number(const char* k, const std::optional<long long>& v) {
    key(k);
    body_ += v ? std::to_string(*v) : "null";
    return *this;
}

JsonLine& JsonLine::texts(const char* k, const std::vector<std::string>& values) {
    key(k);
    body_ += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) body_ += ',';
        body_ += JsonString(values[i]);
    }
    body_ += ']';
    return *this;
}

// `json` is appended as it stands, with no check that it is valid JSON.
JsonLine& JsonLine::raw(const char* k, const std::string& json) {
    key(k);
    body_ += json;
    return *this;
}

} // namespace cli
