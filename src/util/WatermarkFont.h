#pragma once
// The text watermark's font as a plain value (no Qt), and its one-line text form.
#include <stdexcept>
#include <string>
#include "TColor.h"

namespace vmutil {

struct WatermarkFont {
    std::string face = "宋体";      // UTF-8
    int height = -13;               // pixels; negative = character height (the usual case)
    int pixelsPerInch = 96;
    int pitch = 0;                  // 0 default, 1 variable, 2 fixed
    int charset = 134;              // GB2312 (kept for the text form; Qt ignores it)
    int style = 0;                  // fsBold | fsItalic | fsUnderline | fsStrikeOut
    TColor color = clWindowText;

    // Size in points derived from height and pixelsPerInch: -round(height * 72 / ppi).
    int size() const;
    // Sets the height from a size in points at the current pixelsPerInch.
    void setSize(int points);

    bool operator==(const WatermarkFont&) const = default;
};

inline constexpr int fsBold = 1;
inline constexpr int fsItalic = 2;
inline constexpr int fsUnderline = 4;
inline constexpr int fsStrikeOut = 8;

// Raised by TextToFont for a field that is not hexadecimal; reaches the caller.
class FontTextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "%.8X%.8X%.4X%.4X%.1X%.2X%.1X%.4X%s" of colour, height, size, ppi, pitch, charset, style,
// face length in UTF-8 bytes, face. Arial, black, -16, 12 pt, 96, default pitch, charset 0,
// bold -> "00000000FFFFFFF0000C006000010005Arial".
std::string FontToText(const WatermarkFont& font);
// Text of at least 33 bytes: fields read at their fixed positions and applied in the order
// colour, height, size, ppi, pitch, charset, style, face. Shorter text changes nothing.
// A field that is not hexadecimal throws FontTextError (the font is then partly changed).
void TextToFont(const std::string& text, WatermarkFont& font);

} // namespace vmutil
