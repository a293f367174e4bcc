// The tokenizer in content mode on arbitrary bytes, as page content is read: operators,
// operands and inline images (BI ... ID data EI). Checked: tokens lie inside the data, in
// order, each moves on; image data comes only right after ID and is followed by EI or the end;
// written out again token by token, a content without images and bad tokens reads back as the
// same tokens; the painter's count of unclosed q operators matches the tokens.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Painter.h"
#include "Tokenizer.h"

namespace {

using pdfsyntax::Token;
using pdfsyntax::TokenKind;

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Seen {
    TokenKind kind;
    std::string_view text;
};

std::vector<Seen> Tokens(std::string_view data, bool& plain) {
    std::vector<Seen> seen;
    plain = true;
    pdfsyntax::Tokenizer tokens(data, 0, pdfsyntax::TokenizerMode::Content);
    std::size_t previousEnd = 0;
    bool afterId = false, afterImage = false;
    for (std::size_t count = 0;; ++count) {
        Check(count <= data.size() + 1);
        const Token t = tokens.Next();
        Check(t.begin <= t.end && t.end <= data.size() && t.begin >= previousEnd);
        if (afterImage) Check(t.kind == TokenKind::End || t.IsKeyword("EI"));
        if (t.kind == TokenKind::End) break;
        Check(t.kind == TokenKind::InlineImageData || t.end > t.begin);
        if (t.kind == TokenKind::InlineImageData) Check(afterId);
        afterImage = t.kind == TokenKind::InlineImageData;
        afterId = t.IsKeyword("ID");
        if (t.kind == TokenKind::InlineImageData || t.kind == TokenKind::Bad || t.IsKeyword("ID")) plain = false;
        previousEnd = t.end;
        seen.push_back({t.kind, t.text});
    }
    return seen;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    bool plain = false;
    const std::vector<Seen> seen = Tokens(content, plain);

    int depth = 0;
    for (const Seen& s : seen) {
        if (s.kind == TokenKind::Keyword && s.text == "q") ++depth;
        else if (s.kind == TokenKind::Keyword && s.text == "Q" && depth > 0) --depth;
    }
    Check(pdfedit::CountUnclosedSaves(content) == depth);

    if (!plain) return 0;
    // Each token's own bytes, one per line, read back as the same tokens.
    std::string written;
    pdfsyntax::Tokenizer tokens(content, 0, pdfsyntax::TokenizerMode::Content);
    for (Token t = tokens.Next(); t.kind != TokenKind::End; t = tokens.Next())
        written.append(content.substr(t.begin, t.end - t.begin)).push_back('\n');
    bool plainAgain = false;
    const std::vector<Seen> again = Tokens(written, plainAgain);
    Check(again.size() == seen.size());
    for (std::size_t k = 0; k < seen.size(); ++k)
        Check(again[k].kind == seen[k].kind && again[k].text == seen[k].text);
    return 0;
}
