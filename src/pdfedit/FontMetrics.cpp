/*
 * Reads a font dictionary once into per-code metrics that Glyphs later serves without looking at
 * the document again. The constructor picks a reader by /Subtype. Simple fonts fill a width vector
 * indexed from /FirstChar. Type 3 fonts scale those widths by the font matrix. Type 0 fonts keep a
 * CMap plus per-CID widths, and vertical metrics when the map is vertical. Each reader sets ascent
 * and descent, and sets the measurable flag only when its data suffices; Glyphs returns nothing
 * for a font that is not measurable, which includes every subtype not listed.
 */
#include "FontMetrics.h"

#include <algorithm>
#include <cmath>

#include "PdfObjects.h"
#include "StandardFontMetrics.h"

namespace pdfedit {

namespace {

// Bounds how many entries are read from /Widths, /W and /W2, and how many CIDs the maps may hold.
constexpr std::size_t kMaxWidths = 65536;   // /Widths or /W entries read at most

// Rejects NaN, infinities and magnitudes of 1e7 or more, so values like these fall back to zero
// widths or default heights.
bool Finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e7; }

} // namespace

TFontMetrics::TFontMetrics(const TPDFDictionary* font, const std::string& shownName) : name_(shownName)
{
    if (!font)
        return;
    // /BaseFont replaces the shown name only when it is present and not empty.
    if (const std::string_view base = font->GetNameValue("BaseFont"); !base.empty())
        name_ = std::string(base);
    const std::string_view subtype = font->GetNameValue("Subtype");
    if (subtype == "Type0")
        readComposite(*font);
    else if (subtype == "Type3")
        readType3(*font);
    else if (subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType")
        readSimple(*font);
}

void TFontMetrics::readHeight(const TPDFDictionary* descriptor)
{
    // Ascent and descent of the descriptor; its bounding box when they say nothing; else a box
    // from a little below the baseline to one text space unit above it.
    ascent_ = 1000;
    descent_ = -300;
    if (!descriptor)
        return;
    const double a = descriptor->GetNumber("Ascent", 0), d = descriptor->GetNumber("Descent", 0);
    // Ascent must exceed descent, and the two must not both be zero. A positive descent is clamped
    // to 0: Ascent 700 with Descent 50 gives 700 and 0.
    if (Finite(a) && Finite(d) && a > d && (a != 0 || d != 0)) {
        ascent_ = a;
        descent_ = std::min(d, 0.0);
        return;
    }
    // Only the box's y values (entries 1 and 3) are used. A box with y1 ≤ y0 keeps the defaults.
    if (const TPDFArray* box = descriptor->GetArray("FontBBox"); box && box->Count() == 4) {
        const double y0 = box->NumberAt(1, 0), y1 = box->NumberAt(3, 0);
        if (Finite(y0) && Finite(y1) && y1 > y0) {
            ascent_ = y1;
            descent_ = std::min(y0, 0.0);
        }
    }
}

void TFontMetrics::readSimple(const TPDFDictionary& font)
{
    const TPDFDictionary* descriptor = font.GetDictionary("FontDescriptor");
    const TPDFArray* widths = font.GetArray("Widths");
    // An empty or oversized /Widths is treated like none, so the standard-font path is tried
    // instead.
    if (widths && widths->Count() > 0 && widths->Count() <= kMaxWidths) {
        firstChar_ = font.GetInteger("FirstChar", 0);
        for (std::size_t i = 0; i < widths->Count(); ++i) {
            const double w = widths->NumberAt(i, 0);
            // An unusable entry counts as zero width rather than ending the read, so later codes
            // keep their positions.
            widths_.push_back(Finite(w) ? w : 0);
        }
        if (descriptor)
            missingWidth_ = descriptor->GetNumber("MissingWidth", 0);
        readHeight(descriptor);
        // Codes are single bytes, so with a /FirstChar outside 0..255 the widths could not be
        // indexed as intended; such a font is not measurable.
        measurable_ = firstChar_ >= 0 && firstChar_ < 256;
        return;
    }
    // No widths: only the standard 14 fonts have metrics every reader knows.
    const TStandardFont* standard = FindStandardFont(name_);
    if (!standard)
        return;
    // The standard table is laid out for codes 0 to 255 under the font's /Encoding, which is why
    // firstChar_ is 0.
    widths_ = StandardFontWidths(*standard, font.Get("Encoding"));
    firstChar_ = 0;
    byStandardMetrics_ = true;
    ascent_ = standard->ascent;
    descent_ = standard->descent;
    measurable_ = widths_.size() == 256;
}

void TFontMetrics::readType3(const TPDFDictionary& font)
{
    // Glyph space goes to text space through the font matrix: a width w advances w × a
    // (a the matrix's first number); in thousandths that is w × a × 1000.
    const TPDFArray* matrix = font.GetArray("FontMatrix");
    const TPDFArray* widths = font.GetArray("Widths");
    const TPDFArray* box = font.GetArray("FontBBox");
    // Without a six-number matrix or a usable /Widths, a Type 3 font stays not measurable.
    if (!matrix || matrix->Count() != 6 || !widths || widths->Count() == 0 || widths->Count() > kMaxWidths)
        return;
    double m[6];
    for (int i = 0; i < 6; ++i) {
        m[i] = matrix->NumberAt(static_cast<std::size_t>(i), 0);
        if (!Finite(m[i]))
            return;
    }
    // Only matrices that scale (no turn or skew): the box stays a box.
    if (m[1] != 0 || m[2] != 0 || m[0] <= 0 || m[3] == 0)
        return;
    firstChar_ = font.GetInteger("FirstChar", 0);
    for (std::size_t i = 0; i < widths->Count(); ++i) {
        const double w = widths->NumberAt(i, 0);
        // For example, matrix [0.001 0 0 0.001 0 0] with width 500 gives 500 × 0.001 × 1000 = 500
        // thousandths.
        widths_.push_back(Finite(w) ? w * m[0] * 1000 : 0);
    }
    ascent_ = 1000;
    descent_ = -300;
    if (box && box->Count() == 4) {
        // The y values pass through the matrix's d and f into thousandths: y 800 with m[3] 0.001
        // and m[5] 0 gives 800.
        double y0 = box->NumberAt(1, 0) * m[3] * 1000 + m[5] * 1000, y1 = box->NumberAt(3, 0) * m[3] * 1000 + m[5] * 1000;
        if (y0 > y1)
            std::swap(y0, y1);
        if (Finite(y0) && Finite(y1) && y1 > y0) {
            ascent_ = y1;
            descent_ = std::min(y0, 0.0);
        }
    }
    measurable_ = firstChar_ >= 0 && firstChar_ < 256;
}

void TFontMetrics::readComposite(const TPDFDictionary& font)
{
    composite_ = true;
    const TPDFObject* encoding = font.Get("Encoding");
    if (!encoding)
        return;
    if (const TPDFName* name = const_cast<TPDFObject*>(encoding)->AsName())
        cmap_ = PredefinedCMap(name->value);
    else if (TPDFStream* stream = const_cast<TPDFObject*>(encoding)->AsStream()) {
        cmap_ = ParseCMap(stream->DecodedData());
        // An embedded map may name a predefined base in its dictionary instead of "usecmap".
        if (cmap_ && stream->Dict())
            if (const TPDFName* base = stream->Dict()->GetName("UseCMap"))
                if (auto b = PredefinedCMap(base->value)) {
                    // The shared base map is copied rather than changed, and the embedded map's
                    // codespace and CID ranges are appended after the base's own.
                    auto merged = std::make_shared<TCMap>(*b);
                    merged->codespace.insert(merged->codespace.end(), cmap_->codespace.begin(), cmap_->codespace.end());
                    merged->cids.insert(merged->cids.end(), cmap_->cids.begin(), cmap_->cids.end());
                    merged->vertical = cmap_->vertical || b->vertical;
                    cmap_ = merged;
                }
    }
    // A missing or unparsable encoding leaves the font not measurable.
    if (!cmap_)
        return;
    vertical_ = cmap_->vertical;
    const TPDFArray* descendants = font.GetArray("DescendantFonts");
    // Only the first descendant font is read.
    const TPDFObject* first = descendants ? descendants->ItemResolved(0) : nullptr;
    const TPDFDictionary* cidFont = first ? const_cast<TPDFObject*>(first)->AsDictionary() : nullptr;
    if (!cidFont)
        return;
    defaultWidth_ = cidFont->GetNumber("DW", 1000);
    if (!Finite(defaultWidth_))
        defaultWidth_ = 1000;
    // /W: c [w1 w2 ...] or c_first c_last w.
    if (const TPDFArray* w = cidFont->GetArray("W"); w && w->Count() <= kMaxWidths) {
        // Each step needs at least two entries. A negative or non-finite start CID ends the read,
        // and what was read so far is kept.
        for (std::size_t i = 0; i + 1 < w->Count();) {
            const double c = w->NumberAt(i, -1);
            const TPDFObject* next = w->ItemResolved(i + 1);
            const TPDFArray* list = next ? const_cast<TPDFObject*>(next)->AsArray() : nullptr;
            if (c < 0 || !Finite(c))
                break;
            // The form c [w ...] gives widths to consecutive CIDs from c: 10 [500 600] sets CID 10
            // to 500 and CID 11 to 600. A non-number entry takes /DW.
            if (list) {
                for (std::size_t k = 0; k < list->Count() && cidWidths_.size() < kMaxWidths; ++k)
                    cidWidths_[static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(k)] = list->NumberAt(k, defaultWidth_);
                i += 2;
            } else {
                // The form c_first c_last w needs a third entry. A range that runs backwards or
                // spans more than kMaxWidths stops the read.
                if (i + 2 >= w->Count())
                    break;
                const double last = w->NumberAt(i + 1, -1), width = w->NumberAt(i + 2, defaultWidth_);
                if (last < c || !Finite(last) || last - c > static_cast<double>(kMaxWidths))
                    break;
                // For example, 20 22 400 sets CIDs 20, 21 and 22 to 400. The cap on map size can
                // cut a range short.
                for (double k = c; k <= last && cidWidths_.size() < kMaxWidths; ++k)
                    cidWidths_[static_cast<std::uint32_t>(k)] = width;
                i += 3;
            }
        }
    }
    if (vertical_) {
        // /DW2 is [vy w1]. When it is missing or has the wrong length, the defaults 880 and -1000
        // stay.
        if (const TPDFArray* dw2 = cidFont->GetArray("DW2"); dw2 && dw2->Count() == 2) {
            defaultVertical_.vy = dw2->NumberAt(0, 880);
            defaultVertical_.w1 = dw2->NumberAt(1, -1000);
        }
        // /W2: c [w1y vx vy ...] or c_first c_last w1y vx vy.
        if (const TPDFArray* w2 = cidFont->GetArray("W2"); w2 && w2->Count() <= kMaxWidths) {
            for (std::size_t i = 0; i + 1 < w2->Count();) {
                const double c = w2->NumberAt(i, -1);
                const TPDFObject* next = w2->ItemResolved(i + 1);
                const TPDFArray* list = next ? const_cast<TPDFObject*>(next)->AsArray() : nullptr;
                if (c < 0 || !Finite(c))
                    break;
                if (list) {
                    // Triples of w1y, vx and vy go to consecutive CIDs, with vx marked as set so
                    // it replaces the half-width default. A trailing incomplete triple is ignored.
                    for (std::size_t k = 0; k + 2 < list->Count() + 0 && cidVertical_.size() < kMaxWidths; k += 3)
                        cidVertical_[static_cast<std::uint32_t>(c) + static_cast<std::uint32_t>(k / 3)] = {
                            list->NumberAt(k, -1000), list->NumberAt(k + 1, 0), list->NumberAt(k + 2, 880), true};
                    i += 2;
                } else {
                    // The form c_first c_last w1y vx vy needs all five entries.
                    if (i + 4 >= w2->Count())
                        break;
                    const double last = w2->NumberAt(i + 1, -1);
                    if (last < c || !Finite(last) || last - c > static_cast<double>(kMaxWidths))
                        break;
                    const VerticalMetrics v{w2->NumberAt(i + 2, -1000), w2->NumberAt(i + 3, 0), w2->NumberAt(i + 4, 880), true};
                    for (double k = c; k <= last && cidVertical_.size() < kMaxWidths; ++k)
                        cidVertical_[static_cast<std::uint32_t>(k)] = v;
                    i += 5;
                }
            }
        }
    }
    // Heights come from the descendant's descriptor, not from the Type 0 dictionary.
    readHeight(cidFont->GetDictionary("FontDescriptor"));
    // The font is measurable even without /W: every CID then has the default width.
    measurable_ = true;
}

double TFontMetrics::simpleWidth(unsigned code) const
{
    // The code minus /FirstChar indexes widths_: FirstChar 32 with code 65 reads widths_[33].
    const long at = static_cast<long>(code) - firstChar_;
    if (at >= 0 && static_cast<std::size_t>(at) < widths_.size())
        return widths_[static_cast<std::size_t>(at)];
    // Codes outside the table use /MissingWidth, except with standard metrics, where such a code
    // gets 0.
    return byStandardMetrics_ ? 0 : missingWidth_;
}

std::vector<TGlyphMetrics> TFontMetrics::Glyphs(std::string_view bytes) const
{
    std::vector<TGlyphMetrics> out;
    if (!measurable_)
        return out;
    for (std::size_t at = 0; at < bytes.size();) {
        TGlyphMetrics g;
        if (!composite_) {
            // In simple fonts each byte is one code, and the box runs from 0 to the advance.
            g.bytes = bytes.substr(at, 1);
            const unsigned code = static_cast<unsigned char>(bytes[at]);
            g.width = simpleWidth(code);
            g.wordSpace = code == 32;
            g.x0 = 0;
            g.x1 = g.width;
            g.y0 = descent_;
            g.y1 = ascent_;
            ++at;
        } else {
            // The CMap's codespace decides the code length. The length is cut to the bytes left,
            // so a truncated final code still yields a glyph.
            const int n = cmap_->CodeLength(bytes.substr(at));
            const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), bytes.size() - at);
            g.bytes = bytes.substr(at, take);
            std::uint32_t code = 0;
            // The bytes are read big-endian: bytes 01 02 give code 0x0102.
            for (unsigned char c : g.bytes)
                code = (code << 8) | c;
            const std::uint32_t cid = cmap_->Cid(code, static_cast<int>(take));
            auto w = cidWidths_.find(cid);
            const double w0 = w != cidWidths_.end() ? w->second : defaultWidth_;
            // Word spacing applies only to a one-byte code 32, even in a composite font.
            g.wordSpace = take == 1 && code == 32;
            if (!vertical_) {
                g.width = w0;
                g.x0 = 0;
                g.x1 = w0;
                g.y0 = descent_;
                g.y1 = ascent_;
            } else {
                // The glyph hangs from its vertical origin: its horizontal origin lies at
                // (-vx, -vy) from there, vx half the width unless /W2 says otherwise.
                auto v = cidVertical_.find(cid);
                const VerticalMetrics m = v != cidVertical_.end() ? v->second : defaultVertical_;
                // For example, width 1000 without a vx from /W2 gives vx 500 and a box from -500
                // to 500. With vy 880 and ascent 1000, the box's top is 120.
                const double vx = m.vxSet ? m.vx : w0 / 2;
                g.vertical = true;
                g.width = m.w1;
                g.x0 = -vx;
                g.x1 = w0 - vx;
                g.y0 = descent_ - m.vy;
                g.y1 = ascent_ - m.vy;
            }
            at += take;
        }
        out.push_back(g);
    }
    return out;
}

} // namespace pdfedit
