#pragma once
// What the burn-in needs to know of a font to find its glyphs on the page: how a shown string
// splits into codes, each code's advance (thousandths of a text space unit, as in /Widths) and the
// height of its box (ascent and descent, from the font descriptor or the font's bounding box).
// Simple fonts take their widths from /Widths (the standard 14 fonts from their own metrics when
// there are none); Type 3 fonts go through /FontMatrix; Type 0 fonts read /W (and /W2 when
// vertical) of their descendant with the code-to-CID map of their /Encoding (Identity, predefined
// or embedded). A font missing what this needs is not measurable: its text is left alone.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CMapFile.h"

namespace pdfedit {

class TPDFDictionary;

// One code of a shown string with its metrics.
struct TGlyphMetrics {
    std::string_view bytes;   // the code's bytes in the string
    double width = 0;         // advance: horizontal w0, or vertical w1 (negative: downwards)
    // The glyph's box relative to its origin (thousandths of a text space unit).
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool vertical = false;
    bool wordSpace = false;   // a single-byte code 32: word spacing applies
};

class TFontMetrics {
public:
    // Reads `font` (a font dictionary); `shownName` names it in messages when it has no /BaseFont.
    TFontMetrics(const TPDFDictionary* font, const std::string& shownName);

    bool Measurable() const { return measurable_; }
    // The font's /BaseFont, else the name it was shown by.
    const std::string& Name() const { return name_; }
    bool Vertical() const { return vertical_; }

    // The codes of a shown string, in order, with their metrics.
    std::vector<TGlyphMetrics> Glyphs(std::string_view bytes) const;

private:
    void readSimple(const TPDFDictionary& font);
    void readType3(const TPDFDictionary& font);
    void readComposite(const TPDFDictionary& font);
    void readHeight(const TPDFDictionary* descriptor);
    double simpleWidth(unsigned code) const;

    bool measurable_ = false;
    std::string name_;
    bool vertical_ = false;
    bool composite_ = false;
    // Simple fonts: widths by code (thousandths), already through the font matrix for Type 3.
    std::vector<double> widths_;
    int firstChar_ = 0;
    double missingWidth_ = 0;
    bool byStandardMetrics_ = false;   // widths_ holds all 256 codes
    // Composite fonts: the code map and widths by CID.
    std::shared_ptr<const TCMap> cmap_;
    std::map<std::uint32_t, double> cidWidths_;
    double defaultWidth_ = 1000;
    struct VerticalMetrics {
        double w1 = -1000, vx = 0, vy = 880;   // vx unset: half the width
        bool vxSet = false;
    };
    std::map<std::uint32_t, VerticalMetrics> cidVertical_;
    VerticalMetrics defaultVertical_;
    // The box's height (thousandths) and horizontal extent beyond the advance, when known (Type 3:
    // the bounding box through the matrix).
    double ascent_ = 0, descent_ = 0;
};

} // namespace pdfedit
