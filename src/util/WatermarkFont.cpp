#include "WatermarkFont.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vmutil {

namespace {

// a * b / c rounded half away from zero; -1 when c is 0 (as the platform routine does).
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long num = (long long)a * b;
    long long q = num / c;
    const long long r = num % c;
    if (2 * std::llabs(r) >= std::llabs((long long)c)) q += ((num < 0) != (c < 0)) ? -1 : 1;
    return int(q);
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A field of the font text read as a hexadecimal integer (32-bit, two's complement).
int HexField(const std::string& text, std::size_t pos, std::size_t width) {
    const std::string field = text.substr(pos, width);
    std::uint32_t v = 0;
    bool ok = !field.empty();
    for (char c : field) {
        if (!IsHex(c)) {
            ok = false;
            break;
        }
        const int d = (c <= '9') ? c - '0' : ((c | 0x20) - 'a' + 10);
        v = (v << 4) | std::uint32_t(d);
    }
    if (!ok) throw FontTextError("'$" + field + "' is not a valid integer value");
    return std::int32_t(v);
}

} // namespace

int WatermarkFont::size() const { return -MulDiv(height, 72, pixelsPerInch); }

void WatermarkFont::setSize(int points) { height = -MulDiv(points, pixelsPerInch, 72); }

namespace {
unsigned Fit(long long v, unsigned max) { return v < 0 ? 0u : (v > max ? max : unsigned(v)); }
} // namespace

std::string FontToText(const WatermarkFont& font) {
    // Every field is kept within its width, so the text always reads back at the fixed
    // positions (a negative size or an over-long face name would otherwise widen a field and
    // make the saved font unreadable at the next start).
    const std::string face = font.face.substr(0, 0xFFFF);
    char head[80];
    std::snprintf(head, sizeof(head), "%.8X%.8X%.4X%.4X%.1X%.2X%.1X%.4X", unsigned(font.color), unsigned(font.height),
                  Fit(font.size(), 0xFFFF), Fit(font.pixelsPerInch, 0xFFFF), Fit(font.pitch, 0xF),
                  Fit(font.charset, 0xFF), Fit(font.style, 0xF), unsigned(face.size()));
    return std::string(head) + face;
}

void TextToFont(const std::string& text, WatermarkFont& font) {
    if (text.size() < 33) return;
    font.color = HexField(text, 0, 8);
    font.height = HexField(text, 8, 8);
    font.setSize(HexField(text, 16, 4));
    font.pixelsPerInch = HexField(text, 20, 4);
    font.pitch = HexField(text, 24, 1);
    font.charset = HexField(text, 25, 2) & 0xFF;
    font.style = HexField(text, 27, 1) & 0x0F;
    const int n = HexField(text, 28, 4);
    font.face = n > 0 ? text.substr(32, std::size_t(n)) : std::string();
}

} // namespace vmutil
