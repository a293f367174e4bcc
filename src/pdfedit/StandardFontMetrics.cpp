/*
 * Finds one of the standard fonts from a /BaseFont and computes the 256 code widths that a simple
 * font's /Encoding gives it. It works from generated tables of widths by built-in code and by
 * glyph name. FindStandardFont maps a name to a table entry. StandardFontWidths starts from the
 * built-in widths, replaces them through a named base encoding, then applies /Differences.
 */
#include "StandardFontMetrics.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "PdfObjects.h"

namespace pdfedit {

namespace {

// Only the three named encodings are known; any other name gives nullptr, which leaves the
// built-in widths in place.
const char* const* NamedEncoding(std::string_view name)
{
    if (name == "WinAnsiEncoding")
        return kWinAnsiEncodingNames;
    if (name == "MacRomanEncoding")
        return kMacRomanEncodingNames;
    if (name == "StandardEncoding")
        return kStandardEncodingNames;
    return nullptr;
}

// The width of a glyph name in `font`, or -1 when the font has no such glyph.
int WidthOf(const TStandardFont& font, std::string_view glyph)
{
    const TNamedWidth* end = font.named + font.namedCount;
    // Binary search over the name-sorted table: the comparator means "entry name below the glyph",
    // so the table must be sorted in plain byte order. The search stops at the first entry not
    // below the glyph, and a mismatch there means the font lacks it.
    const TNamedWidth* it = std::lower_bound(font.named, end, glyph,
                                             [](const TNamedWidth& w, std::string_view n) { return n > w.name; });
    return it != end && glyph == it->name ? it->width : -1;
}

struct Alias {
    const char* alias;
    const char* standard;
};

// Names that stand for a standard font in files made without embedding (Windows core fonts).
constexpr Alias kAliases[] = {
    {"Arial", "Helvetica"}, {"ArialMT", "Helvetica"}, {"Arial,Bold", "Helvetica-Bold"},
    {"Arial-BoldMT", "Helvetica-Bold"}, {"Arial,Italic", "Helvetica-Oblique"}, {"Arial-ItalicMT", "Helvetica-Oblique"},
    {"Arial,BoldItalic", "Helvetica-BoldOblique"}, {"Arial-BoldItalicMT", "Helvetica-BoldOblique"},
    {"TimesNewRoman", "Times-Roman"}, {"TimesNewRomanPSMT", "Times-Roman"}, {"TimesNewRoman,Bold", "Times-Bold"},
    {"TimesNewRomanPS-BoldMT", "Times-Bold"}, {"TimesNewRoman,Italic", "Times-Italic"},
    {"TimesNewRomanPS-ItalicMT", "Times-Italic"}, {"TimesNewRoman,BoldItalic", "Times-BoldItalic"},
    {"TimesNewRomanPS-BoldItalicMT", "Times-BoldItalic"}, {"CourierNew", "Courier"}, {"CourierNewPSMT", "Courier"},
    {"CourierNew,Bold", "Courier-Bold"}, {"CourierNewPS-BoldMT", "Courier-Bold"}, {"CourierNew,Italic", "Courier-Oblique"},
    {"CourierNewPS-ItalicMT", "Courier-Oblique"}, {"CourierNew,BoldItalic", "Courier-BoldOblique"},
    {"CourierNewPS-BoldItalicMT", "Courier-BoldOblique"}, {"Times", "Times-Roman"},
};

} // namespace

const TStandardFont* FindStandardFont(std::string_view baseFont)
{
    // Strips a subset tag: "ABCDEF+Helvetica" (seventh character '+', more than seven in all)
    // becomes "Helvetica". The six tag characters are not checked.
    if (baseFont.size() > 7 && baseFont[6] == '+')
        baseFont.remove_prefix(7);
    // An alias match rewrites the name to its standard font before the font table is searched.
    for (const Alias& a : kAliases)
        if (baseFont == a.alias)
            baseFont = a.standard;
    for (const TStandardFont& f : kStandardFonts)
        if (baseFont == f.name)
            return &f;
    return nullptr;
}

std::vector<double> StandardFontWidths(const TStandardFont& font, const TPDFObject* encoding)
{
    std::vector<double> widths(256, 0);
    for (int c = 0; c < 256; ++c)
        widths[static_cast<std::size_t>(c)] = font.builtIn[c];
    // The symbolic fonts keep their own encoding unless /Differences name other glyphs.
    const bool symbolic = std::strcmp(font.name, "Symbol") == 0 || std::strcmp(font.name, "ZapfDingbats") == 0;
    const char* const* base = nullptr;
    const TPDFArray* differences = nullptr;
    TPDFObject* e = const_cast<TPDFObject*>(encoding);
    if (e && e->AsName())
        base = NamedEncoding(e->AsName()->value);
    else if (e && e->AsDictionary()) {
        base = NamedEncoding(e->AsDictionary()->GetNameValue("BaseEncoding"));
        differences = e->AsDictionary()->GetArray("Differences");
    }
    // With a known base encoding every code is recomputed, and a code naming no glyph or a glyph
    // the font lacks gets width 0 rather than the built-in width. Symbolic fonts skip this step.
    if (base && !symbolic)
        for (int c = 0; c < 256; ++c) {
            const int w = *base[c] ? WidthOf(font, base[c]) : -1;
            widths[static_cast<std::size_t>(c)] = w >= 0 ? w : 0;
        }
    if (differences) {
        // A number in /Differences sets the current code, and each name assigns that code and
        // moves it on by one. Example: [32 /space /a] sets codes 32 and 33. Codes outside 0..255
        // are skipped but still counted.
        long code = -1;
        for (std::size_t i = 0; i < differences->Count(); ++i) {
            TPDFObject* item = differences->ItemResolved(i);
            if (!item)
                continue;
            if (TPDFNumeric* n = item->AsNumeric())
                code = n->AsInt();
            else if (TPDFName* name = item->AsName()) {
                if (code >= 0 && code < 256) {
                    const int w = WidthOf(font, name->value);
                    widths[static_cast<std::size_t>(code)] = w >= 0 ? w : 0;
                }
                ++code;
            }
        }
    }
    return widths;
}

} // namespace pdfedit
