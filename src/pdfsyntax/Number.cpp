#include "Number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pdfsyntax {

namespace {

// The exact decimal digits of an integral double, without exponent (as printf's "%.0f").
// Returns the end of the text in buf (400 bytes hold any double), nullptr when it fails.
char* IntegralDigits(char* buf, double v) {
    if (std::fabs(v) < 9.0e18)
        return std::to_chars(buf, buf + 400, static_cast<std::int64_t>(v)).ptr;
    const auto r = std::to_chars(buf, buf + 400, v, std::chars_format::fixed, 0);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

} // namespace

bool ParseNumber(std::string_view text, NumberValue& out) {
    // The common case first: a short run of digits.
    if (!text.empty() && text.size() <= 18) {
        std::int64_t v = 0;
        std::size_t k = 0;
        while (k < text.size() && text[k] >= '0' && text[k] <= '9') v = v * 10 + (text[k++] - '0');
        if (k == text.size()) {
            out.isInteger = true;
            out.integer = v;
            out.real = static_cast<double>(v);
            return true;
        }
    }
    // from_chars takes no "+": the sign is stepped over here.
    std::string_view body = text;
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    std::size_t digits = 0, dots = 0, exponentAt = 0;
    for (std::size_t j = !body.empty() && body[0] == '-' ? 1 : 0; j < body.size(); ++j) {
        const char c = body[j];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && exponentAt == 0) {
            ++dots;
        } else if ((c == 'e' || c == 'E') && exponentAt == 0 && digits > 0) {
            exponentAt = j;
            if (j + 1 < body.size() && (body[j + 1] == '+' || body[j + 1] == '-')) ++j;
            if (j + 1 >= body.size()) return false;   // an exponent without digits
        } else {
            return false;
        }
    }
    if (digits == 0 || dots > 1) return false;
    const char* first = body.data();
    const char* last = body.data() + body.size();
    if (dots == 0 && exponentAt == 0) {
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && end == last) {
            out.isInteger = true;
            out.integer = v;
            out.real = static_cast<double>(v);
            return true;
        }
    }
    // A fraction, an exponent, or an integer too large for 64 bits.
    double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range)) return false;
    if (ec == std::errc::result_out_of_range)   // too small gives 0; too large is no number
        v = std::strtod(std::string(body).c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    out.isInteger = false;
    out.integer = 0;
    out.real = v;
    return true;
}

std::size_t ParseNumberPrefix(std::string_view text, NumberValue& out) {
    std::size_t p = 0;
    bool point = false, exp = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
    while (p < text.size()) {
        const char c = text[p];
        if (c >= '0' && c <= '9') {
            ++p;
        } else if (c == '.' && !point && !exp) {
            point = true;
            ++p;
        } else if ((c == 'E' || c == 'e') && !exp) {
            exp = true;
            ++p;
        } else if ((c == '-' || c == '+') && exp) {
            ++p;
        } else {
            break;
        }
    }
    std::string_view tok = text.substr(0, p);
    if (!tok.empty() && tok[0] == '+') tok.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v, std::chars_format::general);
    out.real = r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
    out.isInteger = !point && !exp;
    out.integer = 0;
    return p;
}

void AppendExactNumber(std::string& out, double v) {
    if (!std::isfinite(v) || v == 0.0) {
        out += '0';
        return;
    }
    // Fixed notation of any finite double fits: a sign and 309 integer digits, or a sign,
    // "0." and at most 324 fraction digits (the subnormals).
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (r.ec != std::errc()) {
        AppendRoundedNumber(out, v);
        return;
    }
    out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void AppendRoundedNumber(std::string& out, double v) {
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
    const double scaled = std::nearbyint(v * 10000.0);   // ties to even (default rounding mode)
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
    const std::string intPart = digits.substr(0, digits.size() - 4);
    std::string frac = digits.substr(digits.size() - 4);
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (scaled < 0) out += '-';
    out += intPart;
    if (!frac.empty()) {
        out += '.';
        out += frac;
    }
}

} // namespace pdfsyntax
