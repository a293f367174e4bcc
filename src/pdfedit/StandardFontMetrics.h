#pragma once
// Metrics of the 14 standard fonts, which a PDF may use without /Widths (every reader knows
// them): each glyph's advance by name and by the font's built-in code, and the height of its
// bounding box; and the glyph names of the three named encodings. The tables are generated
// (StandardFontTables.cpp, by scripts/gen-standard-font-metrics.py).
#include <string_view>
#include <vector>

namespace pdfedit {

class TPDFObject;

struct TNamedWidth {
    const char* name;
    short width;
};

struct TStandardFont {
    const char* name;
    short ascent, descent;        // the bounding box's top and bottom
    const short* builtIn;         // widths by code of the built-in encoding (256)
    const TNamedWidth* named;     // widths by glyph name, sorted by name
    int namedCount;
};

extern const TStandardFont kStandardFonts[14];
// Glyph names by code ("" where the encoding has none).
extern const char* const kStandardEncodingNames[256];
extern const char* const kWinAnsiEncodingNames[256];
extern const char* const kMacRomanEncodingNames[256];

// The standard font a /BaseFont names: its own name, or a usual alias (Arial, TimesNewRoman,
// CourierNew and their bold and italic forms), with a subset prefix ("ABCDEF+") ignored.
const TStandardFont* FindStandardFont(std::string_view baseFont);

// The widths of the 256 codes of `font` under a simple font's /Encoding (a name, a dictionary
// with /BaseEncoding and /Differences, or nullptr for the font's built-in encoding).
std::vector<double> StandardFontWidths(const TStandardFont& font, const TPDFObject* encoding);

} // namespace pdfedit
