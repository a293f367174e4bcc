/*
 * Walks a content stream operator by operator, tracking just enough graphics and text state to
 * place every glyph in user space. When a glyph's box lies inside the union of the context's
 * patches, the show operator is rewritten as a TJ array that drops the glyph's bytes and keeps its
 * advance as a number. A form XObject drawn over a patch is rewritten recursively into a new copy
 * drawn by a fresh name. Untouched text between replaced operators is copied byte for byte. The
 * shared context carries the font cache, the count of removed glyphs, the names of unmeasurable
 * fonts and the forms already handled.
 */
#include "ContentRewriter.h"

#include "Filters.h"
#include "ObjectStore.h"
#include "Painter.h"
#include "PdfDocument.h"
#include "PdfObjects.h"
#include "Strings.h"
#include "Tokenizer.h"

namespace pdfedit {

namespace {

using pdfsyntax::Token;
using pdfsyntax::TokenKind;

// Together with the set of open forms, this stops forms that draw themselves or nest without end.
constexpr int kMaxFormDepth = 12;         // forms inside forms
// Once this many states are saved, further `q` operators save nothing.
constexpr std::size_t kMaxSavedStates = 4096;

// What `q` and `Q` save and restore; the text matrices are kept outside, as PDF does not save them
// with the graphics state.
struct GraphicsState {
    TMatrix ctm = kIdentityMatrix;
    TTextState text;
    const TFontMetrics* font = nullptr;
};

bool IsNumber(const Token& t) { return t.kind == TokenKind::Number; }
bool IsString(const Token& t) { return t.kind == TokenKind::LiteralString || t.kind == TokenKind::HexString; }

// Hex strings are decoded and literal strings unescaped, giving the raw bytes the font splits into
// glyphs.
std::string StringBytes(const Token& t)
{
    return t.kind == TokenKind::HexString ? pdfsyntax::DecodeHex(t.text) : pdfsyntax::UnescapeLiteral(t.text);
}

// One element of a shown text: a string's bytes or a TJ number.
struct ShownPiece {
    bool number = false;
    double value = 0;
    std::string bytes;
};

class Rewriter {
public:
    // The state starts from `start`, so a form continues with the caller's CTM, text state and
    // font.
    Rewriter(TBurnContext& context, std::string_view content, TPDFDictionary* resources, const TContentStart& start)
        : c_(context), content_(content), resources_(resources)
    {
        gs_.ctm = start.ctm;
        gs_.text = start.text;
        gs_.font = start.font;
    }

    std::optional<std::string> Run();

private:
    void Operator(std::string_view op);
    void MoveLine(double tx, double ty);
    // The TJ text for a show with a glyph removed (empty: nothing removed). Moves the text matrix.
    std::string Show(const std::vector<ShownPiece>& pieces);
    const TFontMetrics* FontNamed(std::string_view name);
    std::string FormDrawnInstead(std::string_view name);
    void Replace(const std::string& text);

    TBurnContext& c_;
    std::string_view content_;
    TPDFDictionary* resources_;
    GraphicsState gs_;
    std::vector<GraphicsState> saved_;
    TMatrix tm_ = kIdentityMatrix, tlm_ = kIdentityMatrix;
    bool positionKnown_ = true;   // false after text in a font that could not be measured
    // `operands_` holds every token since the previous operator. `opStart_` and `opEnd_` span the
    // current operator with its operands, which is what `Replace` cuts out.
    std::vector<Token> operands_;
    std::size_t opStart_ = 0, opEnd_ = 0;
    // `copied_` is the offset in `content_` up to which `out_` already holds the text.
    std::string out_;
    std::size_t copied_ = 0;
    bool changed_ = false;
};

// `nesting` keeps keywords inside arrays and dictionaries among the operands instead of taking
// them as operators. `opStart_` is set at the first token after each operator. With no replacement
// the caller gets nullopt and keeps the stream.
std::optional<std::string> Rewriter::Run()
{
    pdfsyntax::Tokenizer tokens(content_, 0, pdfsyntax::TokenizerMode::Content);
    int nesting = 0;   // arrays and dictionaries open among the operands
    bool startSet = false;
    for (Token t = tokens.Next(); t.kind != TokenKind::End; t = tokens.Next()) {
        if (!startSet) {
            opStart_ = t.begin;
            startSet = true;
        }
        switch (t.kind) {
        case TokenKind::ArrayOpen:
        case TokenKind::DictOpen:
            ++nesting;
            operands_.push_back(t);
            continue;
        case TokenKind::ArrayClose:
        case TokenKind::DictClose:
            if (nesting > 0)
                --nesting;
            operands_.push_back(t);
            continue;
        case TokenKind::Keyword:
            if (nesting > 0) {
                operands_.push_back(t);
                continue;
            }
            opEnd_ = t.end;
            Operator(t.text);
            operands_.clear();
            startSet = false;
            continue;
        default:
            operands_.push_back(t);
            continue;
        }
    }
    if (!changed_)
        return std::nullopt;
    out_.append(content_.substr(copied_));
    return std::move(out_);
}

// Copies the untouched span up to the current operator's first operand, then the new text. It
// skips the old operator by moving `copied_` to its end, which relies on operators arriving in
// order.
void Rewriter::Replace(const std::string& text)
{
    out_.append(content_.substr(copied_, opStart_ - copied_));
    out_ += text;
    copied_ = opEnd_;
    changed_ = true;
}

// The move is relative to the start of the line, not the end of the text, so the position is known
// again even after unmeasured text.
void Rewriter::MoveLine(double tx, double ty)
{
    tlm_ = Multiply({1, 0, 0, 1, tx, ty}, tlm_);
    tm_ = tlm_;
    positionKnown_ = true;
}

// Metrics are built once per font dictionary and kept in the context for the page and all its
// forms. A font missing from the resources yields nullptr, and its text is then treated as
// unmeasurable.
const TFontMetrics* Rewriter::FontNamed(std::string_view name)
{
    const TPDFDictionary* fonts = resources_ ? resources_->GetDictionary("Font") : nullptr;
    const std::string key = pdfsyntax::DecodeName(name);
    const TPDFDictionary* font = fonts ? fonts->GetDictionary(key) : nullptr;
    if (!font)
        return nullptr;
    std::unique_ptr<TFontMetrics>& m = c_.fonts[font];
    if (!m)
        m = std::make_unique<TFontMetrics>(font, key);
    return m.get();
}

void Rewriter::Operator(std::string_view op)
{
    const std::vector<Token>& a = operands_;
    const std::size_t n = a.size();
    // The operand count is from the end, so for "a b c d e f cm" num(6) is a.
    auto num = [&](std::size_t i) { return a[n - i].number.real; };   // i-th operand from the end
    auto numbers = [&](std::size_t count) {
        if (n < count)
            return false;
        for (std::size_t i = 1; i <= count; ++i)
            if (!IsNumber(a[n - i]))
                return false;
        return true;
    };
    TTextState& ts = gs_.text;
    if (op == "q") {
        if (saved_.size() < kMaxSavedStates)
            saved_.push_back(gs_);
    } else if (op == "Q") {
        if (!saved_.empty()) {
            gs_ = saved_.back();
            saved_.pop_back();
        }
    } else if (op == "cm" && numbers(6)) {
        gs_.ctm = Multiply({num(6), num(5), num(4), num(3), num(2), num(1)}, gs_.ctm);
    } else if (op == "BT") {
        tm_ = tlm_ = kIdentityMatrix;
        positionKnown_ = true;
    } else if (op == "Tc" && numbers(1)) {
        ts.charSpacing = num(1);
    } else if (op == "Tw" && numbers(1)) {
        ts.wordSpacing = num(1);
    } else if (op == "Tz" && numbers(1)) {
        // The operand is a percentage: 100 gives a scale of 1.
        ts.scale = num(1) / 100;
    } else if (op == "TL" && numbers(1)) {
        ts.leading = num(1);
    } else if (op == "Ts" && numbers(1)) {
        ts.rise = num(1);
    } else if (op == "Tr" && numbers(1)) {
        ts.render = static_cast<int>(num(1));
    } else if (op == "Tf" && numbers(1) && n >= 2 && a[n - 2].kind == TokenKind::Name) {
        gs_.font = FontNamed(a[n - 2].text);
        ts.size = num(1);
    } else if (op == "Td" && numbers(2)) {
        MoveLine(num(2), num(1));
    } else if (op == "TD" && numbers(2)) {
        // TD also sets the leading to minus ty; "0 -14 TD" gives a leading of 14.
        ts.leading = -num(1);
        MoveLine(num(2), num(1));
    } else if (op == "Tm" && numbers(6)) {
        tm_ = tlm_ = {num(6), num(5), num(4), num(3), num(2), num(1)};
        positionKnown_ = true;
    } else if (op == "T*") {
        MoveLine(0, -ts.leading);
    } else if ((op == "Tj" || op == "'") && n >= 1 && IsString(a[n - 1])) {
        if (op == "'")
            MoveLine(0, -ts.leading);
        const std::string shown = Show({ShownPiece{false, 0, StringBytes(a[n - 1])}});
        if (!shown.empty())
            Replace(op == "'" ? "T* " + shown : shown);
    } else if (op == "\"" && n >= 3 && IsString(a[n - 1]) && IsNumber(a[n - 2]) && IsNumber(a[n - 3])) {
        ts.wordSpacing = num(3);
        ts.charSpacing = num(2);
        MoveLine(0, -ts.leading);
        const std::string shown = Show({ShownPiece{false, 0, StringBytes(a[n - 1])}});
        if (!shown.empty())
            Replace(std::string(a[n - 3].text) + " Tw " + std::string(a[n - 2].text) + " Tc T* " + shown);
    } else if (op == "TJ" && n >= 2 && a.front().kind == TokenKind::ArrayOpen && a.back().kind == TokenKind::ArrayClose) {
        std::vector<ShownPiece> pieces;
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (IsNumber(a[i]))
                pieces.push_back({true, a[i].number.real, {}});
            else if (IsString(a[i]))
                pieces.push_back({false, 0, StringBytes(a[i])});
            else
                return;   // not a plain TJ array: left as it is
        }
        const std::string shown = Show(pieces);
        if (!shown.empty())
            Replace(shown);
    } else if (op == "Do" && n >= 1 && a[n - 1].kind == TokenKind::Name) {
        // An empty name means the original Do stays.
        const std::string name = FormDrawnInstead(a[n - 1].text);
        if (!name.empty()) {
            std::string text;
            pdfsyntax::AppendName(text, name, pdfsyntax::NameValue::Decoded);
            Replace(text + " Do");
        }
    }
}

// Returns the replacement TJ only when a glyph was removed. `tm_` advances either way, so later
// glyphs keep their places.
std::string Rewriter::Show(const std::vector<ShownPiece>& pieces)
{
    const TFontMetrics* font = gs_.font;
    const TTextState& ts = gs_.text;
    if (!font || !font->Measurable()) {
        // Where the text ends is unknown: nothing is removed until the next line is placed.
        bool any = false;
        for (const ShownPiece& p : pieces)
            any = any || !p.bytes.empty();
        if (any) {
            // The font is recorded as unmeasured, and no glyph is removed until a later line move,
            // BT or Tm fixes the position again.
            c_.unmeasured.insert(font ? font->Name() : std::string("(no font)"));
            positionKnown_ = false;
        }
        return {};
    }
    // Render modes 4 and above add the text to the clipping path, and a zero size gives no box, so
    // such glyphs are kept.
    const bool removable = positionKnown_ && ts.render < 4 && ts.size != 0;
    std::string text = "[";
    std::string bytes;
    double adjustment = 0;
    bool adjusted = false, removed = false;
    auto flushBytes = [&] {
        if (!bytes.empty())
            pdfsyntax::AppendHex(text, bytes);
        bytes.clear();
    };
    // Consecutive TJ numbers and removed glyphs sum into a single number. A space separates it
    // from an earlier number but is not needed after '[' or a hex string's '>'.
    auto flushAdjustment = [&] {
        if (adjusted) {
            if (text.size() > 1 && text.back() != '>')
                text += ' ';
            text += FormatNumber(adjustment);
        }
        adjusted = false;
        adjustment = 0;
    };
    for (const ShownPiece& p : pieces) {
        if (p.number) {
            // The number is also kept for the output, so the shift it causes survives the rewrite.
            tm_ = AdjustTextMatrix(tm_, p.value, font->Vertical(), ts);
            flushBytes();
            adjustment += p.value;
            adjusted = true;
            continue;
        }
        for (const TGlyphMetrics& g : font->Glyphs(p.bytes)) {
            if (removable && InsideUnion(GlyphBox(g, ts, tm_, gs_.ctm), c_.patches)) {
                flushBytes();
                adjustment += RemovedGlyphAdjustment(g, ts);
                adjusted = true;
                removed = true;
                ++c_.removed;
            } else {
                flushAdjustment();
                bytes.append(g.bytes);
            }
            // Kept and removed glyphs both advance the matrix, so the removal leaves every later
            // glyph where it was.
            tm_ = AdvanceTextMatrix(tm_, g, ts);
        }
    }
    if (!removed)
        return {};
    flushBytes();
    flushAdjustment();
    return text + "] TJ";
}

// The name of an edited copy of the form XObject `name` to draw instead of it, or empty when the
// form is not one, draws nothing under a patch or has no glyph to remove.
std::string Rewriter::FormDrawnInstead(std::string_view rawName)
{
    TPDFDictionary* xobjects = resources_ ? resources_->GetDictionary("XObject") : nullptr;
    const std::string name = pdfsyntax::DecodeName(rawName);
    TPDFStream* form = xobjects ? xobjects->GetStream(name) : nullptr;
    if (!form || !form->Dict() || form->Dict()->GetNameValue("Subtype") != "Form" || !DecodableContent(*form))
        return {};
    // A form already being rewritten higher up, or one nested too deep, is drawn as it is.
    if (c_.depth >= kMaxFormDepth || c_.open.count(form))
        return {};
    TMatrix matrix = kIdentityMatrix;
    // A non-numeric entry keeps the identity value at its place.
    if (const TPDFArray* m = form->Dict()->GetArray("Matrix"); m && m->Count() == 6)
        for (std::size_t i = 0; i < 6; ++i)
            matrix[i] = m->NumberAt(i, matrix[i]);
    const TMatrix ctm = Multiply(matrix, gs_.ctm);
    // Only a form whose box reaches into a patch can have glyphs under it.
    if (const TPDFArray* b = form->Dict()->GetArray("BBox"); b && b->Count() == 4) {
        // The box is scaled by 1000 and passed to `GlyphBox` with a unit text state and the
        // identity text matrix, so it is placed by the form's CTM.
        TGlyphMetrics box;
        box.x0 = b->NumberAt(0, 0) * 1000;
        box.y0 = b->NumberAt(1, 0) * 1000;
        box.x1 = b->NumberAt(2, 0) * 1000;
        box.y1 = b->NumberAt(3, 0) * 1000;
        TTextState unit;
        unit.size = 1;
        const TUserRect r = GlyphBox(box, unit, kIdentityMatrix, ctm);
        bool meets = false;
        // The overlap test is strict: a box that only touches a patch edge does not meet it. A
        // form without a four-entry BBox skips the test.
        for (const TUserRect& p : c_.patches)
            meets = meets || (r.x0 < p.x1 && r.x1 > p.x0 && r.y0 < p.y1 && r.y1 > p.y0);
        if (!meets)
            return {};
    }
    // Copies are shared only when the form, resources, font, CTM and text state all match, since
    // any of them can move the glyphs. The pointers compare by identity.
    std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(form)) + ' ' +
                      std::to_string(reinterpret_cast<std::uintptr_t>(resources_)) + ' ' +
                      std::to_string(reinterpret_cast<std::uintptr_t>(gs_.font));
    for (double v : ctm)
        key += ' ' + FormatNumber(v);
    const TTextState& t = gs_.text;
    for (double v : {t.charSpacing, t.wordSpacing, t.scale, t.leading, t.size, t.rise, double(t.render)})
        key += ' ' + FormatNumber(v);
    // An empty name is cached too, so a form with nothing to remove is not walked again under the
    // same state.
    if (auto it = c_.formNames.find(key); it != c_.formNames.end())
        return it->second;

    TPDFDictionary* formResources = form->Dict()->GetDictionary("Resources");
    TContentStart start;
    start.ctm = ctm;
    start.text = gs_.text;
    start.font = gs_.font;
    // A form damaged part way is left as it is (clipped with the page): its rewrite would lose
    // what follows the damage.
    const std::optional<std::string> formText = filters::DecodeStreamWhole(*form);
    // Returning here stores nothing in the cache, so the form is tried again at its next use.
    if (!formText)
        return {};
    // The form stays in the open set and the depth stays raised only for the duration of its own
    // rewrite. Its own Resources are used when present, otherwise the caller's.
    c_.open.insert(form);
    ++c_.depth;
    const std::optional<std::string> edited =
        RewriteContent(c_, *formText, formResources ? formResources : resources_, start);
    --c_.depth;
    c_.open.erase(form);
    std::string drawn;
    if (edited) {
        // The copy keeps the form's dictionary (resources, box, matrix, group) with the new content.
        TPDFStructure& pool = c_.doc->Pool();
        TPDFDictionary* dict = pool.NewDictionary();
        dict->CopyFrom(*form->Dict());
        // These entries describe the original encoded bytes, not the edited text the copy holds.
        for (const char* key : {"Filter", "DecodeParms", "DP", "DL", "Length"})
            dict->Remove(key);
        TPDFStream* copy = pool.NewStreamWithDict(dict);
        copy->SetData(*edited, true);
        // If the copy cannot be added, `drawn` stays empty and the original Do is kept.
        if (c_.doc->AddIndirectObject(copy, true)) {
            // Takes the first free name in the XObject dictionary: the base name, then the base
            // with 1, 2, ... appended.
            drawn = "BrevaneBurn";
            for (int k = 1; xobjects->Has(drawn); ++k)
                drawn = "BrevaneBurn" + std::to_string(k);
            xobjects->Set(drawn, pool.NewReference(copy->objNumber, copy->objGeneration));
        }
    }
    c_.formNames[key] = drawn;
    return drawn;
}

} // namespace

// Each stream gets its own `Rewriter`, while the context is shared across the page and its forms.
std::optional<std::string> RewriteContent(TBurnContext& context, std::string_view content, TPDFDictionary* resources,
                                          const TContentStart& start)
{
    return Rewriter(context, content, resources, start).Run();
}

// Only a missing filter, one of these filters (full or abbreviated name), or an array made up only
// of them counts as decodable. Any other filter, or a filter entry of any other type, gives false.
bool DecodableContent(const TPDFStream& stream)
{
    const TPDFDictionary* dict = stream.Dict();
    if (!dict)
        return false;
    TPDFObject* filter = dict->Get("Filter");
    if (!filter)
        return true;
    auto known = [](std::string_view f) {
        return f == "FlateDecode" || f == "Fl" || f == "LZWDecode" || f == "LZW" || f == "ASCIIHexDecode" ||
               f == "AHx" || f == "ASCII85Decode" || f == "A85" || f == "RunLengthDecode" || f == "RL";
    };
    if (TPDFName* name = filter->AsName())
        return known(name->value);
    if (TPDFArray* list = filter->AsArray()) {
        for (std::size_t i = 0; i < list->Count(); ++i) {
            TPDFObject* item = list->ItemResolved(i);
            if (!item || !item->AsName() || !known(item->AsName()->value))
                return false;
        }
        return true;
    }
    return false;
}

} // namespace pdfedit
