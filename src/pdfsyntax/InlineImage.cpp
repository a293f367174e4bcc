// Where inline image data ends. The data is binary and may hold "EI" by chance, so an "EI" only
// counts where the content evidently goes on after it.
#include "Tokenizer.h"

#include "CharClass.h"

#include <algorithm>
#include <iterator>

namespace pdfsyntax {

namespace {

// The operators of content streams that may follow an inline image (EI and ID may not).
constexpr std::string_view kOperators[] = {
    "\"", "'", "B", "B*", "BDC", "BI", "BMC", "BT", "BX", "CS", "DP", "Do", "EMC", "ET", "EX", "F", "G", "J", "K", "M", "MP", "Q", "RG", "S", "SC", "SCN", "T*", "TD", "TJ", "TL", "Tc", "Td", "Tf", "Tj",
    "Tm", "Tr", "Ts", "Tw", "Tz", "W", "W*", "b", "b*", "c", "cm", "cs", "d", "d0", "d1", "f", "f*", "g", "gs",
    "h", "i", "j", "k", "l", "m", "n", "q", "re", "rg", "ri", "s", "sc", "scn", "sh", "v", "w", "y",
};

bool IsOperator(std::string_view word) {
    return std::find(std::begin(kOperators), std::end(kOperators), word) != std::end(kOperators);
}

bool IsPrintable(std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E) return false;
    }
    return true;
}

// Whether the content at pos (just after an "EI") goes on as content: white space, then the end
// of the data, or operands in plain text up to an operator.
bool FollowedByOperator(std::string_view data, std::size_t pos) {
    if (pos >= data.size()) return true;
    if (!IsWhite(static_cast<unsigned char>(data[pos]))) return false;
    constexpr int kTokensToOperator = 16;      // operands an operator takes, with room to spare
    constexpr std::size_t kLookAhead = 4096;   // bytes looked at: keeps the search linear
    const bool cut = data.size() - pos > kLookAhead;
    Tokenizer t(data.substr(0, cut ? pos + kLookAhead : data.size()), pos);
    for (int k = 0; k < kTokensToOperator; ++k) {
        const Token tok = t.Next();
        switch (tok.kind) {
        case TokenKind::End:
            return !cut;
        case TokenKind::Bad:
            return false;
        case TokenKind::Keyword:
            if (tok.text == "true" || tok.text == "false" || tok.text == "null") continue;
            return IsOperator(tok.text);
        case TokenKind::Number:
        case TokenKind::Name:
            if (!IsPrintable(tok.text)) return false;
            continue;
        default:
            continue;
        }
    }
    return false;
}

bool IsEiAt(std::string_view data, std::size_t p, std::size_t dataStart) {
    return data.compare(p, 2, "EI") == 0 && (p == dataStart || IsWhite(static_cast<unsigned char>(data[p - 1]))) &&
           FollowedByOperator(data, p + 2);
}

} // namespace

std::size_t FindInlineImageEnd(std::string_view data, std::size_t dataStart, std::int64_t length) {
    if (dataStart > data.size()) return data.size();
    if (length >= 0 && static_cast<std::uint64_t>(length) <= data.size() - dataStart) {
        std::size_t p = dataStart + static_cast<std::size_t>(length);
        while (p < data.size() && IsWhite(static_cast<unsigned char>(data[p]))) ++p;
        if (data.compare(p, 2, "EI") == 0 && FollowedByOperator(data, p + 2)) return p;
    }
    for (std::size_t p = data.find("EI", dataStart); p != std::string_view::npos; p = data.find("EI", p + 1))
        if (IsEiAt(data, p, dataStart)) return p;
    return data.size();
}

} // namespace pdfsyntax
