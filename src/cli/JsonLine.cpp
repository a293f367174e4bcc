#include "JsonLine.h"

#include <cstdio>

namespace cli {

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        unsigned min = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; min = 0x10000; }
        else return false;
        if (i + extra >= s.size()) return false;
        unsigned cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::string JsonString(std::string_view s) {
    const bool utf8 = IsValidUtf8(s);
    std::string out = "\"";
    char buf[8];
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
            std::snprintf(buf, sizeof buf, "\\u%04X", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

void JsonLine::key(const char* k) {
    if (body_.size() > 1) body_ += ',';
    body_ += JsonString(k) + ':';
}

JsonLine& JsonLine::text(const char* k, const std::optional<std::string>& v) {
    key(k);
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
    for (size_t i = 0; i < values.size(); ++i) body_ += (i ? "," : "") + JsonString(values[i]);
    body_ += ']';
    return *this;
}

JsonLine& JsonLine::raw(const char* k, const std::string& json) {
    key(k);
    body_ += json;
    return *this;
}

} // namespace cli
