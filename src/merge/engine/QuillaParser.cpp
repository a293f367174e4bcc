#include "QuillaParser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace quilla {

namespace {

constexpr int kMaxDepth = 256;  // nested arrays and dictionaries

[[noreturn]] void Fail(const char* what) { throw EQuillaError(what); }

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool IsPdfWhite(unsigned char c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool IsPdfDelimiter(unsigned char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

bool ParseNumberText(std::string_view t, bool& isInteger, std::int64_t& i, double& f)
{
    // from_chars takes no "+": the sign is stepped over here ("+5" is 5).
    std::string_view body = t;
    if (!body.empty() && body[0] == '+')
        body.remove_prefix(1);
    std::size_t k = !body.empty() && body[0] == '-' ? 1 : 0;
    std::size_t digits = 0, dots = 0, exponentAt = 0;
    for (std::size_t j = k; j < body.size(); ++j) {
        char c = body[j];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && exponentAt == 0) {
            ++dots;
        } else if ((c == 'e' || c == 'E') && exponentAt == 0 && digits > 0) {
            exponentAt = j;
            if (j + 1 < body.size() && (body[j + 1] == '+' || body[j + 1] == '-'))
                ++j;
            if (j + 1 >= body.size())
                return false;  // an exponent without digits
        } else {
            return false;
        }
    }
    if (digits == 0 || dots > 1)
        return false;
    const char* first = body.data();
    const char* last = body.data() + body.size();
    if (dots == 0 && exponentAt == 0) {
        std::int64_t v = 0;
        auto [end, ec] = std::from_chars(first, last, v);
        if (ec == std::errc() && end == last) {
            isInteger = true;
            i = v;
            return true;
        }
    }
    // A fraction, an exponent, or an integer too large for 64 bits.
    double v = 0;
    auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    if (end != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return false;
    if (ec == std::errc::result_out_of_range)  // too small gives 0; too large is no number
        v = std::strtod(std::string(body).c_str(), nullptr);
    if (!std::isfinite(v))
        return false;
    isInteger = false;
    f = v;
    return true;
}

void TQuillaParser::SkipWhite()
{
    while (Pos < data_.size()) {
        unsigned char c = static_cast<unsigned char>(data_[Pos]);
        if (IsPdfWhite(c)) {
            ++Pos;
        } else if (c == '%') {
            while (Pos < data_.size() && data_[Pos] != '\n' && data_[Pos] != '\r')
                ++Pos;
        } else {
            break;
        }
    }
}

std::string_view TQuillaParser::PeekWord()
{
    SkipWhite();
    std::size_t e = Pos;
    while (e < data_.size() && !IsPdfWhite(static_cast<unsigned char>(data_[e]))
           && !IsPdfDelimiter(static_cast<unsigned char>(data_[e])))
        ++e;
    return data_.substr(Pos, e - Pos);
}

bool TQuillaParser::AcceptKeyword(std::string_view word)
{
    if (PeekWord() != word)
        return false;
    Pos += word.size();
    return true;
}

bool TQuillaParser::ReadUnsigned(std::int64_t& out)
{
    std::size_t save = Pos;
    std::string_view w = PeekWord();
    if (w.empty() || w.size() > 18) {
        Pos = save;
        return false;
    }
    std::int64_t v = 0;
    for (char c : w) {
        if (c < '0' || c > '9') {
            Pos = save;
            return false;
        }
        v = v * 10 + (c - '0');
    }
    Pos += w.size();
    out = v;
    return true;
}

bool TQuillaParser::ReadObjectHeader(std::int32_t& number, std::int32_t& generation)
{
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

TQuillaObjectPtr TQuillaParser::ParseValue(int depth)
{
    if (depth > kMaxDepth)
        Fail("nesting too deep");
    SkipWhite();
    if (Pos >= data_.size())
        Fail("unexpected end of data");
    unsigned char c = static_cast<unsigned char>(data_[Pos]);
    switch (c) {
    case '/':
        return std::make_unique<TQuillaNameObject>(ParseName());
    case '(':
        return std::make_unique<TQuillaStringObject>(ParseLiteralString(), false);
    case '<':
        if (Pos + 1 < data_.size() && data_[Pos + 1] == '<')
            return ParseDictionaryBody(depth);
        return std::make_unique<TQuillaStringObject>(ParseHexString(), true);
    case '[': {
        ++Pos;
        auto a = std::make_unique<TQuillaArrayObject>();
        for (;;) {
            SkipWhite();
            if (Pos >= data_.size())
                Fail("unterminated array");
            if (data_[Pos] == ']') {
                ++Pos;
                return a;
            }
            a->Add(ParseValue(depth + 1));
        }
    }
    default:
        break;
    }
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')
        return ParseNumberOrLink();
    std::string_view w = PeekWord();
    if (w == "true" || w == "false") {
        Pos += w.size();
        return std::make_unique<TQuillaBooleanObject>(w == "true");
    }
    if (w == "null") {
        Pos += w.size();
        return std::make_unique<TQuillaNullObject>();
    }
    Fail("unexpected token");
}

TQuillaObjectPtr TQuillaParser::ParseNumberOrLink()
{
    std::string_view w = PeekWord();
    bool isInt = false;
    std::int64_t i = 0;
    double f = 0;
    if (!ParseNumberText(w, isInt, i, f))
        Fail("bad number");
    Pos += w.size();
    // "N G R": a link. Only unsigned integers qualify.
    if (isInt && w[0] >= '0' && w[0] <= '9' && i <= INT32_MAX) {
        std::size_t save = Pos;
        std::int64_t g = 0;
        if (ReadUnsigned(g) && g <= INT32_MAX && AcceptKeyword("R"))
            return std::make_unique<TQuillaLink>(static_cast<std::int32_t>(i), static_cast<std::int32_t>(g));
        Pos = save;
    }
    if (isInt)
        return TQuillaNumericObject::Integer(i);
    return TQuillaNumericObject::Real(f);
}

std::string TQuillaParser::ParseName()
{
    ++Pos;  // "/"
    std::size_t s = Pos;
    while (Pos < data_.size() && !IsPdfWhite(static_cast<unsigned char>(data_[Pos]))
           && !IsPdfDelimiter(static_cast<unsigned char>(data_[Pos])))
        ++Pos;
    return std::string(data_.substr(s, Pos - s));
}

std::string TQuillaParser::ParseLiteralString()
{
    ++Pos;  // "("
    std::string out;
    int nesting = 1;
    while (Pos < data_.size()) {
        unsigned char c = static_cast<unsigned char>(data_[Pos++]);
        if (c == '(') {
            ++nesting;
            out.push_back('(');
        } else if (c == ')') {
            if (--nesting == 0)
                return out;
            out.push_back(')');
        } else if (c == '\r') {
            // An unescaped line end inside a string stands for one LF.
            if (Pos < data_.size() && data_[Pos] == '\n')
                ++Pos;
            out.push_back('\n');
        } else if (c == '\\') {
            if (Pos >= data_.size())
                break;
            unsigned char e = static_cast<unsigned char>(data_[Pos++]);
            switch (e) {
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case '\r':  // a line continuation: nothing
                if (Pos < data_.size() && data_[Pos] == '\n')
                    ++Pos;
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && Pos < data_.size() && data_[Pos] >= '0' && data_[Pos] <= '7'; ++k)
                        v = v * 8 + (data_[Pos++] - '0');
                    out.push_back(static_cast<char>(v & 0xFF));
                } else {
                    out.push_back(static_cast<char>(e));  // \( \) \\ and unknown escapes
                }
            }
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    Fail("unterminated string");
}

std::string TQuillaParser::ParseHexString()
{
    ++Pos;  // "<"
    std::size_t s = Pos;
    while (Pos < data_.size() && data_[Pos] != '>') {
        unsigned char c = static_cast<unsigned char>(data_[Pos]);
        if (HexValue(c) < 0 && !IsPdfWhite(c))
            Fail("bad hex string");
        ++Pos;
    }
    if (Pos >= data_.size())
        Fail("unterminated hex string");
    std::string digits(data_.substr(s, Pos - s));
    ++Pos;
    return digits;
}

std::unique_ptr<TQuillaDictionaryObject> TQuillaParser::ParseDictionaryBody(int depth)
{
    Pos += 2;  // "<<"
    auto d = std::make_unique<TQuillaDictionaryObject>();
    // A key met again replaces the earlier value. Large dictionaries find keys through an
    // index, so a hostile one cannot make parsing quadratic.
    std::unordered_map<std::string, std::size_t> index;
    for (;;) {
        SkipWhite();
        if (Pos >= data_.size())
            Fail("unterminated dictionary");
        if (data_[Pos] == '>') {
            if (Pos + 1 < data_.size() && data_[Pos + 1] == '>') {
                Pos += 2;
                return d;
            }
            Fail("bad dictionary end");
        }
        if (data_[Pos] != '/')
            Fail("dictionary key is not a name");
        std::string key = ParseName();
        auto value = ParseValue(depth + 1);
        // A null value is the same as an absent entry.
        if (value->Kind() == TQuillaKind::qkNull)
            continue;
        if (d->Count() < 16) {
            d->SetItem(key, std::move(value));
            continue;
        }
        if (index.empty())
            for (std::size_t k = 0; k < d->Count(); ++k)
                index.emplace(d->KeyAt(k), k);
        auto [it, added] = index.emplace(key, d->Count());
        if (added) {
            d->AppendUnique(std::move(key), std::move(value));
        } else {
            value->Owner = d.get();
            d->Items[it->second].Value = std::move(value);
        }
    }
}

} // namespace quilla
