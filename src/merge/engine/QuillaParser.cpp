/*
 * Turns the shared tokenizer's tokens into objects. Each TQuillaParser method builds a fresh
 * Tokenizer at Pos and writes the position back, so Pos is the only state carried between calls.
 * Builder reads one value recursively: ValueFrom dispatches on the token kind, arrays and
 * dictionaries call back into it one level deeper, and NumberOrLink reads up to two tokens ahead
 * and pushes them back when they do not form "N G R".
 */
#include "QuillaParser.h"

#include "Bounds.h"
#include "Strings.h"
#include "Tokenizer.h"

#include <string>
#include <unordered_map>

namespace quilla {

namespace {

using pdfsyntax::Token;
using pdfsyntax::TokenKind;
using pdfsyntax::Tokenizer;

// Marked noreturn, so the switch cases in ValueFrom that end in Fail need no return or break.
[[noreturn]] void Fail(const char* what) { throw EQuillaError(what); }

// Below this count SetItem's linear key search is used; once a dictionary holds this many entries,
// a hash index is built from its existing keys.
constexpr std::size_t kIndexedKeys = 16;   // from this many keys on, a dictionary hashes its keys

class Builder {
public:
    explicit Builder(Tokenizer& tokens) : tokens_(tokens) {}

    TQuillaObjectPtr Value(int depth) { return ValueFrom(tokens_.Next(), depth); }

private:
    // The value that starts with token t (already read).
    TQuillaObjectPtr ValueFrom(const Token& t, int depth)
    {
        // The bound counts arrays and dictionaries nested inside one another, so deep input fails
        // here instead of using up the stack.
        if (depth > pdfsyntax::kMaxNestingDepth)
            Fail("nesting too deep");
        switch (t.kind) {
        case TokenKind::End:
            Fail("unexpected end of data");
        case TokenKind::Name:
            return std::make_unique<TQuillaNameObject>(std::string(t.text));
        case TokenKind::LiteralString:
            return std::make_unique<TQuillaStringObject>(pdfsyntax::UnescapeLiteral(t.text), false);
        case TokenKind::HexString:
            // Strict hex: a byte that is no hex digit nor white space is an error.
            if (!pdfsyntax::IsCleanHex(t.text))
                Fail("bad hex string");
            return std::make_unique<TQuillaStringObject>(std::string(t.text), true);
        case TokenKind::ArrayOpen:
            return Array(depth);
        case TokenKind::DictOpen:
            return Dictionary(depth);
        case TokenKind::Number:
            return NumberOrLink(t);
        case TokenKind::Keyword:
            if (t.text == "true" || t.text == "false")
                return std::make_unique<TQuillaBooleanObject>(t.text == "true");
            if (t.text == "null")
                return std::make_unique<TQuillaNullObject>();
            // A keyword that begins like a number is a number the tokenizer could not read,
            // reported apart from other stray words.
            if (t.text[0] == '+' || t.text[0] == '-' || t.text[0] == '.' || (t.text[0] >= '0' && t.text[0] <= '9'))
                Fail("bad number");
            Fail("unexpected token");
        case TokenKind::Bad:
            // A bad token's first byte tells which construct was left open.
            Fail(t.text[0] == '(' ? "unterminated string" : t.text[0] == '<' ? "unterminated hex string" : "unexpected token");
        default:
            Fail("unexpected token");
        }
    }

    // For "12 0 R" this returns a link to object 12, generation 0; for "[1 2 3]" the 1 sees no R
    // after "2 3", pushes back r and then g, and is returned as an integer. The INT32_MAX checks
    // keep the casts to int32 exact.
    TQuillaObjectPtr NumberOrLink(const Token& t)
    {
        // "N G R": a link. Only unsigned integers qualify.
        if (t.IsUnsignedInteger() && t.number.integer <= INT32_MAX) {
            const Token g = tokens_.Next();
            if (g.IsUnsignedInteger() && g.text.size() <= 18 && g.number.integer <= INT32_MAX) {
                const Token r = tokens_.Next();
                if (r.IsKeyword("R"))
                    return std::make_unique<TQuillaLink>(static_cast<std::int32_t>(t.number.integer),
                                                         static_cast<std::int32_t>(g.number.integer));
                tokens_.PushBack(r);
            }
            tokens_.PushBack(g);
        }
        // Signed numbers, reals and integers too large for an object number land here.
        if (t.number.isInteger)
            return TQuillaNumericObject::Integer(t.number.integer);
        return TQuillaNumericObject::Real(t.number.real);
    }

    TQuillaObjectPtr Array(int depth)
    {
        auto a = std::make_unique<TQuillaArrayObject>();
        for (;;) {
            const Token t = tokens_.Next();
            if (t.kind == TokenKind::ArrayClose)
                return a;
            if (t.kind == TokenKind::End)
                Fail("unterminated array");
            a->Add(ValueFrom(t, depth + 1));
        }
    }

    // A key met again replaces the earlier value; a null value is the same as an absent entry.
    // Large dictionaries find keys through an index, so a hostile one cannot make parsing
    // quadratic.
    TQuillaObjectPtr Dictionary(int depth)
    {
        auto d = std::make_unique<TQuillaDictionaryObject>();
        std::unordered_map<std::string, std::size_t> index;
        for (;;) {
            const Token t = tokens_.Next();
            if (t.kind == TokenKind::DictClose)
                return d;
            if (t.kind == TokenKind::End)
                Fail("unterminated dictionary");
            if (t.kind == TokenKind::Bad && t.text[0] == '>')
                Fail("bad dictionary end");
            if (t.kind != TokenKind::Name)
                Fail("dictionary key is not a name");
            std::string key(t.text);
            auto value = Value(depth + 1);
            // The key is dropped, so "/A null" yields no entry at all.
            if (value->Kind() == TQuillaKind::qkNull)
                continue;
            // Up to 16 entries, SetItem replaces a repeated key in place.
            if (d->Count() < kIndexedKeys) {
                d->SetItem(key, std::move(value));
                continue;
            }
            // Built once, when the 17th key arrives, from the 16 keys already stored; later keys
            // are added to it as they come.
            if (index.empty())
                for (std::size_t k = 0; k < d->Count(); ++k)
                    index.emplace(d->KeyAt(k), k);
            // The mapped position is the entry's index in Items. For example, if /A sits at index
            // 3 and appears again as the 20th key, the emplace fails and Items[3] gets the new
            // value.
            auto [it, added] = index.emplace(key, d->Count());
            if (added) {
                d->AppendUnique(std::move(key), std::move(value));
            } else {
                // Assigning the slot directly bypasses SetItem, so the owner link is set here by
                // hand.
                value->Owner = d.get();
                d->Items[it->second].Value = std::move(value);
            }
        }
    }

    Tokenizer& tokens_;
};

} // namespace

void TQuillaParser::SkipWhite()
{
    // A temporary tokenizer does the skipping; only its final position is kept.
    Tokenizer t(data_, Pos);
    t.SkipWhite();
    Pos = t.Pos();
}

TQuillaObjectPtr TQuillaParser::ParseValue()
{
    Tokenizer t(data_, Pos);
    TQuillaObjectPtr value = Builder(t).Value(0);
    Pos = t.Pos();
    return value;
}

std::string_view TQuillaParser::PeekWord()
{
    Tokenizer t(data_, Pos);
    const Token tok = t.Next();
    // Moves past white space to the token's start but does not consume it; delimiters and strings
    // give an empty view.
    Pos = tok.begin;
    return tok.kind == TokenKind::Keyword || tok.kind == TokenKind::Number ? tok.text : std::string_view();
}

bool TQuillaParser::AcceptKeyword(std::string_view word)
{
    Tokenizer t(data_, Pos);
    const Token tok = t.Next();
    if (!tok.IsKeyword(word))
        return false;
    // On a mismatch Pos stays where it was.
    Pos = tok.end;
    return true;
}

bool TQuillaParser::ReadUnsigned(std::int64_t& out)
{
    Tokenizer t(data_, Pos);
    const Token tok = t.Next();
    // At most 18 digits, so the value stays below 10^18 and fits in an int64.
    if (!tok.IsUnsignedInteger() || tok.text.size() > 18)
        return false;
    Pos = tok.end;
    out = tok.number.integer;
    return true;
}

bool TQuillaParser::ReadObjectHeader(std::int32_t& number, std::int32_t& generation)
{
    // ReadUnsigned may already have advanced Pos, so input like "12 0 R" restores it to where the
    // header was looked for.
    std::size_t save = Pos;
    std::int64_t n = 0, g = 0;
    if (ReadUnsigned(n) && ReadUnsigned(g) && n <= INT32_MAX && g <= INT32_MAX && AcceptKeyword("obj")) {
        number = static_cast<std::int32_t>(n);
        generation = static_cast<std::int32_t>(g);
        return true;
    }
    Pos = save;
    return false;
}

} // namespace quilla
