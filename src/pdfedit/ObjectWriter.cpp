// ToText: the exact bytes each object writes into a saved file.
#include "PdfObjects.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace pdfedit {

namespace {
constexpr int kMaxWriteDepth = 1000;   // deeper nesting can only come from a cycle built in memory
const char kHex[] = "0123456789ABCDEF";

// The exact decimal digits of an integral double, without exponent (as printf's "%.0f").
// Returns the end of the text in buf (400 bytes hold any double), nullptr when it fails.
char* IntegralDigits(char* buf, double v) {
    if (std::fabs(v) < 9.0e18)
        return std::to_chars(buf, buf + 400, static_cast<std::int64_t>(v)).ptr;
    const auto r = std::to_chars(buf, buf + 400, v, std::chars_format::fixed, 0);
    return r.ec == std::errc() ? r.ptr : nullptr;
}
} // namespace

void WriteNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += '0';
        return;
    }
    if (v == std::trunc(v)) {
        // An integer is written digit for digit at any magnitude: scaling by 10^4 would
        // leave the range where doubles hold every integer and invent fraction digits.
        char buf[400];
        if (const char* end = IntegralDigits(buf, v == 0.0 ? 0.0 : v)) {
            out.append(buf, static_cast<std::size_t>(end - buf));
            return;
        }
    }
    double scaled = std::nearbyint(v * 10000.0);   // ties to even (default rounding mode)
    if (scaled == 0.0) {
        out += '0';
        return;
    }
    char buf[400];
    const char* end = IntegralDigits(buf, std::fabs(scaled));
    if (!end) {
        out += '0';
        return;
    }
    std::string digits(buf, static_cast<std::size_t>(end - buf));
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    std::string intPart = digits.substr(0, digits.size() - 4);
    std::string frac = digits.substr(digits.size() - 4);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (scaled < 0) out += '-';
    out += intPart;
    if (!frac.empty()) {
        out += '.';
        out += frac;
    }
}

void WriteExactNumber(std::string& out, double v) {
    if (!std::isfinite(v) || v == 0.0) {
        out += '0';
        return;
    }
    // Fixed notation of any finite double fits: a sign and 309 integer digits, or a sign,
    // "0." and at most 324 fraction digits (the subnormals).
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) {
        WriteNumber(out, v);
        return;
    }
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void TPDFBoolean::WriteText(std::string& out, int) const { out += value ? "true" : "false"; }
void TPDFNull::WriteText(std::string& out, int) const { out += "null"; }

namespace {
thread_local const TPDFReferenceAliases::Map* tAliases = nullptr;
}

TPDFReferenceAliases::TPDFReferenceAliases(const Map& aliases) : previous_(tAliases) { tAliases = &aliases; }
TPDFReferenceAliases::~TPDFReferenceAliases() { tAliases = previous_; }
const TPDFReferenceAliases::Map* TPDFReferenceAliases::Current() { return tAliases; }

void TPDFIndRef::WriteText(std::string& out, int) const {
    int32_t n = number, g = generation;
    if (tAliases && !tAliases->empty())
        if (auto it = tAliases->find(number); it != tAliases->end()) {
            n = it->second.first;
            g = it->second.second;
        }
    out += std::to_string(n);
    out += ' ';
    out += std::to_string(g);
    out += " R";
}

void TPDFNumeric::WriteText(std::string& out, int) const {
    if (fromText)
        WriteExactNumber(out, value);
    else
        WriteNumber(out, value);
}

void TPDFName::WriteText(std::string& out, int) const {
    out += '/';
    for (unsigned char c : value) {
        bool esc = c <= 32 || c >= 127;
        switch (c) {
        case '#': case '%': case '(': case ')': case '/': case '<': case '>':
        case '[': case ']': case '{': case '}':
            esc = true;
            break;
        default:
            break;
        }
        if (esc) {
            out += '#';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
}

void TPDFString::WriteText(std::string& out, int) const {
    if (mode == smHex) {
        out.reserve(out.size() + value.size() * 2 + 2);
        out += '<';
        for (unsigned char c : value) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        out += '>';
        return;
    }
    out += '(';
    for (char c : value) {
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

void TPDFArray::WriteText(std::string& out, int depth) const {
    if (depth > kMaxWriteDepth) {
        out += "null";
        return;
    }
    size_t lineStart = out.size();
    out += "[ ";
    for (TPDFObject* o : items_) {
        o->WriteText(out, depth + 1);
        if (out.back() != '\n') out += ' ';
        if (out.size() - lineStart > 80) {
            out += '\n';
            lineStart = out.size();
        }
    }
    out += ']';
}

void TPDFDictionary::WriteText(std::string& out, int depth) const {
    if (depth > kMaxWriteDepth) {
        out += "null";
        return;
    }
    out += "<<\n";
    for (const Entry& e : entries_) {
        if (!e.key || !e.value || depth + 1 > kMaxWriteDepth) {
            out += "% bug \n";
            continue;
        }
        e.key->WriteText(out, depth + 1);
        out += ' ';
        e.value->WriteText(out, depth + 1);
        if (out.back() != '\n') out += '\n';
    }
    out += ">>\n";
}

void TPDFStream::WriteText(std::string& out, int depth) const {
    dict_->WriteText(out, depth);
    std::string_view d = Data();
    out.reserve(out.size() + d.size() + 20);
    out += "stream\n";
    out += d;
    out += "\nendstream";
}

} // namespace pdfedit
