// ParseObject: PDF object syntax to objects of the pool.
//
// Damaged input never throws: a container ends at the first member that does not parse
// (keeping what came before), and nesting deeper than kMaxDepth ends as broken input.
#include "PdfStructure.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

namespace pdfedit {

namespace {

constexpr int kMaxDepth = 500;
constexpr size_t kIndexedKeys = 16;   // from this many keys on, a parsed dictionary hashes its keys

inline bool IsWhite(unsigned char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
inline bool IsDelim(unsigned char c) {
    switch (c) {
    case '%': case '(': case ')': case '/': case '<': case '>': case '[': case ']': case '{':
        return true;
    default:
        return false;
    }
}
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline int HexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

class Parser {
public:
    Parser(TPDFStructure& pool, std::string_view text, size_t pos) : pool_(pool), s_(text), p_(pos) {}

    // nullptr when nothing parses at the current position (position unchanged then).
    TPDFObject* Parse(int depth) {
        SkipWhiteAndComments();
        if (p_ >= s_.size()) return nullptr;
        unsigned char c = Cur();
        switch (c) {
        case '<':
            if (Peek(1) == '<') return depth >= kMaxDepth ? nullptr : ParseDictionary(depth);
            return ParseHexString();
        case '[':
            return depth >= kMaxDepth ? nullptr : ParseArray(depth);
        case '(':
            return ParseLiteralString();
        case '/':
            return ParseName();
        case 't':
            if (Keyword("true")) return pool_.NewBoolean(true);
            return nullptr;
        case 'f':
            if (Keyword("false")) return pool_.NewBoolean(false);
            return nullptr;
        case 'n':
            if (Keyword("null")) return pool_.NewNull();
            return nullptr;
        default:
            if (c == '-' || c == '+' || c == '.' || IsDigit(c)) return ParseNumberOrReference();
            return nullptr;
        }
    }

    size_t Pos() const { return p_; }

private:
    unsigned char Cur() const { return static_cast<unsigned char>(s_[p_]); }
    unsigned char Peek(size_t k) const {
        return p_ + k < s_.size() ? static_cast<unsigned char>(s_[p_ + k]) : 0xFFu;
    }

    void SkipWhiteAndComments() {
        while (p_ < s_.size()) {
            unsigned char c = Cur();
            if (IsWhite(c)) {
                ++p_;
            } else if (c == '%') {
                while (p_ < s_.size() && s_[p_] != '\n' && s_[p_] != '\r') ++p_;
            } else {
                break;
            }
        }
    }
    void SkipWhite() {
        while (p_ < s_.size() && IsWhite(Cur())) ++p_;
    }

    bool Keyword(std::string_view kw) {
        if (s_.substr(p_, kw.size()) != kw) return false;
        size_t e = p_ + kw.size();
        if (e < s_.size()) {
            unsigned char n = static_cast<unsigned char>(s_[e]);
            if (!IsWhite(n) && !IsDelim(n)) return false;
        }
        p_ = e;
        return true;
    }

    TPDFObject* ParseDictionary(int depth) {
        p_ += 2;
        TPDFDictionary* d = pool_.NewDictionary();
        std::unordered_map<std::string_view, size_t> keys;
        for (;;) {
            SkipWhiteAndComments();
            if (p_ >= s_.size()) break;
            if (Cur() == '>' && Peek(1) == '>') break;
            size_t before = p_;
            TPDFObject* key = Parse(depth + 1);
            if (!key) {
                p_ = before;
                break;
            }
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
        SkipWhiteAndComments();
        if (p_ + 1 < s_.size() && s_[p_] == '>' && s_[p_ + 1] == '>') p_ += 2;
        return d;
    }

    TPDFObject* ParseArray(int depth) {
        ++p_;
        TPDFArray* a = pool_.NewArray();
        bool first = true;
        for (;;) {
            SkipWhiteAndComments();
            if (p_ >= s_.size() || Cur() == ']') break;
            TPDFObject* item = Parse(depth + 1);
            if (!item) break;
            a->Add(item);
            if (first) {
                first = false;
                if (item->Kind() == TPDFKind::pkReference) {
                    SkipWhite();
                    if (p_ < s_.size() && Cur() != ']') {
                        // Count the R letters up to the closing bracket so that a long Kids
                        // array grows once.
                        size_t n = 0;
                        for (size_t i = p_; i < s_.size() && s_[i] != ']'; ++i)
                            if (s_[i] == 'R') ++n;
                        a->Reserve(n);
                    }
                }
            }
        }
        SkipWhiteAndComments();
        if (p_ < s_.size() && Cur() == ']') ++p_;
        return a;
    }

    TPDFObject* ParseName() {
        ++p_;
        size_t start = p_;
        while (p_ < s_.size() && !IsWhite(Cur()) && !IsDelim(Cur())) ++p_;
        std::string_view raw = s_.substr(start, p_ - start);
        if (raw.find('#') == std::string_view::npos) return pool_.NewName(raw);
        std::string v;
        v.reserve(raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && i + 2 < raw.size()) {
                int h = HexValue(static_cast<unsigned char>(raw[i + 1]));
                int l = HexValue(static_cast<unsigned char>(raw[i + 2]));
                if (h >= 0 && l >= 0) {
                    v += static_cast<char>(h * 16 + l);
                    i += 2;
                    continue;
                }
            }
            v += raw[i];
        }
        return pool_.NewName(v);
    }

    TPDFObject* ParseHexString() {
        size_t close = s_.find('>', p_ + 1);
        if (close == std::string_view::npos) return nullptr;
        std::string v;
        v.reserve((close - p_) / 2 + 1);
        int hi = -1;
        for (size_t i = p_ + 1; i < close; ++i) {
            int h = HexValue(static_cast<unsigned char>(s_[i]));
            if (h < 0) continue;
            if (hi < 0) {
                hi = h;
            } else {
                v += static_cast<char>(hi * 16 + h);
                hi = -1;
            }
        }
        if (hi >= 0) v += static_cast<char>(hi * 16);
        p_ = close + 1;
        return pool_.NewString(std::move(v), TPDFString::smHex);
    }

    TPDFObject* ParseLiteralString() {
        // Find the end by counting nested parentheses; a backslash hides the next ( ) or \.
        size_t i = p_ + 1;
        int level = 1;
        for (; i < s_.size(); ++i) {
            char c = s_[i];
            if (c == '\\') {
                if (i + 1 < s_.size() && (s_[i + 1] == '(' || s_[i + 1] == ')' || s_[i + 1] == '\\')) ++i;
            } else if (c == '(') {
                ++level;
            } else if (c == ')') {
                if (--level == 0) break;
            }
        }
        if (level != 0) return nullptr;      // unbalanced
        std::string_view raw = s_.substr(p_ + 1, i - p_ - 1);
        p_ = i + 1;
        std::string v;
        v.reserve(raw.size());
        for (size_t k = 0; k < raw.size(); ++k) {
            char c = raw[k];
            if (c == '\r') {
                v += '\n';
                if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
                continue;
            }
            if (c != '\\') {
                v += c;
                continue;
            }
            if (++k >= raw.size()) break;
            char e = raw[k];
            switch (e) {
            case 'n': v += '\n'; break;
            case 'r': v += '\r'; break;
            case 't': v += '\t'; break;
            case 'b': v += '\b'; break;
            case 'f': v += '\f'; break;
            case '\n': break;
            case '\r':
                if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int val = e - '0';
                    int n = 1;
                    while (n < 3 && k + 1 < raw.size() && raw[k + 1] >= '0' && raw[k + 1] <= '7') {
                        val = val * 8 + (raw[++k] - '0');
                        ++n;
                    }
                    v += static_cast<char>(val & 0xFF);
                } else {
                    v += e;      // \( \) \\ and any other character: the character itself
                }
                break;
            }
        }
        return pool_.NewString(std::move(v), TPDFString::smLiteral);
    }

    struct NumberToken {
        double value = 0;
        bool integer = false;      // no point and no exponent
    };

    // A number token: an optional sign, digits with at most one point, and an optional
    // exponent (E, a sign, digits). Its value is the correctly rounded double of the text
    // (a leading + is dropped: "+5" reads as 5); a token that reads as no number (a lone sign
    // or point) or lies outside the range of doubles reads as 0.
    NumberToken ReadNumber() {
        size_t start = p_;
        bool point = false, exp = false;
        if (p_ < s_.size() && (Cur() == '-' || Cur() == '+')) ++p_;
        while (p_ < s_.size()) {
            unsigned char c = Cur();
            if (IsDigit(c)) {
                ++p_;
            } else if (c == '.' && !point && !exp) {
                point = true;
                ++p_;
            } else if (c == 'E' && !exp) {
                exp = true;
                ++p_;
            } else if ((c == '-' || c == '+') && exp) {
                ++p_;
            } else {
                break;
            }
        }
        std::string_view tok = s_.substr(start, p_ - start);
        if (!tok.empty() && tok[0] == '+') tok.remove_prefix(1);
        NumberToken t;
        t.integer = !point && !exp;
        double v = 0;
        const auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v, std::chars_format::general);
        t.value = r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
        return t;
    }

    TPDFObject* ParseNumberOrReference() {
        NumberToken first = ReadNumber();
        if (first.integer) {
            size_t after = p_;
            SkipWhite();
            if (p_ < s_.size() && IsDigit(Cur())) {
                NumberToken gen = ReadNumber();
                SkipWhite();
                // "R" must stand alone: in "2 0 R3" the R starts another token.
                const bool keywordR = p_ < s_.size() && Cur() == 'R' &&
                                      (p_ + 1 >= s_.size() || IsWhite(static_cast<unsigned char>(s_[p_ + 1])) ||
                                       IsDelim(static_cast<unsigned char>(s_[p_ + 1])));
                if (keywordR) {
                    ++p_;
                    return pool_.NewReference(static_cast<int32_t>(std::nearbyint(ClampInt(first.value))),
                                              static_cast<int32_t>(std::nearbyint(ClampInt(gen.value))));
                }
            }
            p_ = after;
        }
        TPDFNumeric* number = pool_.NewNumber(first.value);
        number->fromText = true;
        return number;
    }

    static double ClampInt(double v) {
        if (v > 2147483647.0) return 2147483647.0;
        if (v < -2147483648.0) return -2147483648.0;
        return v;
    }

    TPDFStructure& pool_;
    std::string_view s_;
    size_t p_;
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
