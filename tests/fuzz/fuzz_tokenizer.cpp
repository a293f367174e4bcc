// The shared tokenizer on arbitrary bytes, in both modes: every token lies inside the data,
// tokens come in order and each one moves on; strings, names and numbers decode, and what
// is written back reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Number.h"
#include "Strings.h"
#include "Tokenizer.h"

namespace {

// Traps instead of returning, so the fuzzer reports any failed condition as a crash with the input
// that caused it.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Walks every token of the data in the given mode and checks its span; for strings, names and
// numbers it also decodes the token, writes it back and checks that the result reads back as the
// same value.
void Tokenize(std::string_view data, pdfsyntax::TokenizerMode mode) {
    using pdfsyntax::TokenKind;
    pdfsyntax::Tokenizer tokens(data, 0, mode);
    std::size_t previousEnd = 0;
    for (std::size_t count = 0;; ++count) {
        Check(count <= data.size() + 1);   // every token but image data takes at least a byte
        const pdfsyntax::Token t = tokens.Next();
        // A token may start where the previous one ended but never before it, so tokens never
        // overlap or go backwards.
        Check(t.begin <= t.end && t.end <= data.size() && t.begin >= previousEnd);
        if (t.kind == TokenKind::End) break;
        // The token's text view must point into the caller's buffer, not into a copy.
        Check(t.text.data() >= data.data() && t.text.data() + t.text.size() <= data.data() + data.size());
        // Only inline image data may be empty; every other token must consume at least one byte.
        Check(t.kind == TokenKind::InlineImageData || t.end > t.begin);
        previousEnd = t.end;
        switch (t.kind) {
        case TokenKind::LiteralString: {
            const std::string bytes = pdfsyntax::UnescapeLiteral(t.text);
            std::string written;
            pdfsyntax::AppendLiteral(written, bytes);
            // The written string must come back as exactly one token that covers all of it.
            pdfsyntax::Tokenizer again(written);
            const pdfsyntax::Token back = again.Next();
            Check(back.kind == TokenKind::LiteralString && back.end == written.size());
            Check(pdfsyntax::UnescapeLiteral(back.text) == bytes);
            break;
        }
        case TokenKind::HexString: {
            const std::string bytes = pdfsyntax::DecodeHex(t.text);
            std::string written;
            pdfsyntax::AppendHex(written, bytes);
            // Drops the first and last bytes that AppendHex wrote and decodes only what lies
            // between them.
            Check(pdfsyntax::DecodeHex(std::string_view(written).substr(1, written.size() - 2)) == bytes);
            break;
        }
        case TokenKind::Name: {
            const std::string bytes = pdfsyntax::DecodeName(t.text);
            std::string written;
            pdfsyntax::AppendName(written, bytes, pdfsyntax::NameValue::Decoded);
            pdfsyntax::Tokenizer again(written);
            const pdfsyntax::Token back = again.Next();
            Check(back.kind == TokenKind::Name && back.end == written.size());
            Check(pdfsyntax::DecodeName(back.text) == bytes);
            break;
        }
        case TokenKind::Number: {
            std::string written;
            pdfsyntax::AppendExactNumber(written, t.number.real);
            pdfsyntax::NumberValue back;
            Check(pdfsyntax::ParseNumber(written, back) && back.real == t.number.real + 0.0);
            break;
        }
        case TokenKind::Keyword: {
            pdfsyntax::NumberValue v;
            // The number prefix of a keyword can never claim more bytes than the keyword holds.
            Check(pdfsyntax::ParseNumberPrefix(t.text, v) <= t.text.size());
            break;
        }
        default:
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Tokenize(bytes, pdfsyntax::TokenizerMode::Objects);
    // The same bytes go through object mode and then content mode.
    Tokenize(bytes, pdfsyntax::TokenizerMode::Content);
    return 0;
}
