// ParseObject: PDF object syntax to objects of the pool, built from the shared tokenizer's
// tokens.
//
// Damaged input never throws: a container ends at the first member that does not parse
// (keeping what came before), and nesting deeper than the bound ends as broken input. Numbers
// are read leniently: a word that starts like a number reads as the number its longest
// number-shaped prefix gives ("12abc" is 12, a lone "-" is 0).
#include "PdfStructure.h"

#include "Bounds.h"
#include "Strings.h"
#include "Tokenizer.h"

#include <cmath>
#include <unordered_map>

namespace pdfedit {

namespace {

using pdfsyntax::Token;
using pdfsyntax::TokenKind;

constexpr size_t kIndexedKeys = 16;   // from this many keys on, a parsed dictionary hashes its keys

bool StartsLikeNumber(std::string_view word) {
    const char c = word.empty() ? 0 : word[0];
    return c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9');
}

// No point and no exponent: the first number of a reference.
bool IntegerText(const Token& t) {
    if (t.kind == TokenKind::Number) return t.number.isInteger;
    for (const char c : t.text)
        if (c == '.' || c == 'e' || c == 'E') return false;
    return true;
}

double ClampInt(double v) {
    if (v > 2147483647.0) return 2147483647.0;
    if (v < -2147483648.0) return -2147483648.0;
    return v;
}

class Parser {
public:
    Parser(TPDFStructure& pool, std::string_view text, size_t pos) : pool_(pool), tokens_(text, pos) {}

    // nullptr when nothing parses at the current position (the token stays unread then).
    TPDFObject* Parse(int depth) { return ParseFrom(tokens_.Next(), depth); }

    size_t Pos() const { return tokens_.Pos(); }

private:
    // The object that starts with token t (already read).
    TPDFObject* ParseFrom(const Token& t, int depth) {
        switch (t.kind) {
        case TokenKind::DictOpen:
            if (depth < pdfsyntax::kMaxNestingDepth) return ParseDictionary(depth);
            break;
        case TokenKind::ArrayOpen:
            if (depth < pdfsyntax::kMaxNestingDepth) return ParseArray(depth);
            break;
        case TokenKind::HexString:
            return pool_.NewString(pdfsyntax::DecodeHex(t.text), TPDFString::smHex);
        case TokenKind::LiteralString:
            return pool_.NewString(pdfsyntax::UnescapeLiteral(t.text), TPDFString::smLiteral);
        case TokenKind::Name:
            if (t.text.find('#') == std::string_view::npos) return pool_.NewName(t.text);
            return pool_.NewName(pdfsyntax::DecodeName(t.text));
        case TokenKind::Number:
            return NumberOrReference(t, t.number.real);
        case TokenKind::Keyword:
            if (t.text == "true") return pool_.NewBoolean(true);
            if (t.text == "false") return pool_.NewBoolean(false);
            if (t.text == "null") return pool_.NewNull();
            if (StartsLikeNumber(t.text)) {
                pdfsyntax::NumberValue v;
                pdfsyntax::ParseNumberPrefix(t.text, v);
                return NumberOrReference(t, v.real);
            }
            break;
        default:
            break;
        }
        tokens_.PushBack(t);
        return nullptr;
    }

    TPDFObject* ParseDictionary(int depth) {
        TPDFDictionary* d = pool_.NewDictionary();
        std::unordered_map<std::string_view, size_t> keys;
        for (;;) {
            const Token t = tokens_.Next();
            if (t.kind == TokenKind::DictClose || t.kind == TokenKind::End) return d;
            TPDFObject* key = ParseFrom(t, depth + 1);
            if (!key) break;
            if (key->Kind() != TPDFKind::pkName) {
                key->Release();
                break;
            }
            TPDFObject* value = Parse(depth + 1);
            if (!value) {
                key->Release();
                break;
            }
            TPDFName* name = static_cast<TPDFName*>(key);
            if (d->Count() < kIndexedKeys) {
                d->SetWithKey(name, value);
                if (!d->Holds(name)) name->Release();       // duplicate key: the first name stays
                if (d->Count() == kIndexedKeys)
                    for (size_t i = 0; i < d->Count(); ++i) keys.emplace(d->At(i).key->value, i);
            } else {
                // Large dictionaries: a hash of the keys keeps hostile files from costing
                // quadratic time.
                auto [it, added] = keys.emplace(name->value, d->Count());
                if (added) {
                    d->AppendUnchecked(name, value);
                } else {
                    d->ReplaceValueAt(it->second, value);
                    name->Release();
                }
            }
        }
        CloseWith(TokenKind::DictClose);
        return d;
    }

    TPDFObject* ParseArray(int depth) {
        TPDFArray* a = pool_.NewArray();
        bool first = true;
        for (;;) {
            const Token t = tokens_.Next();
            if (t.kind == TokenKind::ArrayClose || t.kind == TokenKind::End) return a;
            TPDFObject* item = ParseFrom(t, depth + 1);
            if (!item) break;
            a->Add(item);
            if (first) {
                first = false;
                if (item->Kind() == TPDFKind::pkReference) {
                    // Count the R letters up to the closing bracket so that a long Kids
                    // array grows once.
                    const std::string_view s = tokens_.Data();
                    size_t n = 0;
                    for (size_t i = tokens_.Pos(); i < s.size() && s[i] != ']'; ++i)
                        if (s[i] == 'R') ++n;
                    if (n) a->Reserve(n);
                }
            }
        }
        CloseWith(TokenKind::ArrayClose);
        return a;
    }

    // After a member that did not parse: the container's own end is taken when it comes next.
    void CloseWith(TokenKind close) {
        const Token t = tokens_.Next();
        if (t.kind != close) tokens_.PushBack(t);
    }

    // "N G R" where N is written as an integer and G starts with a digit; else the number.
    TPDFObject* NumberOrReference(const Token& first, double value) {
        if (IntegerText(first)) {
            const Token gen = tokens_.Next();
            if ((gen.kind == TokenKind::Number || gen.kind == TokenKind::Keyword) && !gen.text.empty() &&
                gen.text[0] >= '0' && gen.text[0] <= '9') {
                const Token r = tokens_.Next();
                if (r.IsKeyword("R")) {
                    pdfsyntax::NumberValue g = gen.number;
                    if (gen.kind != TokenKind::Number) pdfsyntax::ParseNumberPrefix(gen.text, g);
                    return pool_.NewReference(static_cast<int32_t>(std::nearbyint(ClampInt(value))),
                                              static_cast<int32_t>(std::nearbyint(ClampInt(g.real))));
                }
                tokens_.PushBack(r);
            }
            tokens_.PushBack(gen);
        }
        TPDFNumeric* number = pool_.NewNumber(value);
        number->fromText = true;
        return number;
    }

    TPDFStructure& pool_;
    pdfsyntax::Tokenizer tokens_;
};

void ClearChangedDeep(TPDFObject* o) {
    o->ClearChanged();
}

} // namespace

TPDFObject* TPDFStructure::ParseObject(std::string_view text, size_t start, size_t& consumed) {
    consumed = 0;
    if (start > text.size()) return NewNull();
    try {
        Parser p(*this, text, start);
        TPDFObject* o = p.Parse(0);
        if (!o) return NewNull();
        ClearChangedDeep(o);
        consumed = p.Pos() - start;
        return o;
    } catch (...) {
        consumed = 0;
        return NewNull();
    }
}

} // namespace pdfedit
