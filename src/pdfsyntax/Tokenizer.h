// The tokenizer of PDF syntax over bytes in memory: typed tokens with their offsets. White
// space and comments are skipped between tokens; a word of regular bytes is a number when the
// number grammar reads it whole, else a keyword. Nothing here builds objects or follows
// references: "1 0 R" is three tokens, and builders combine them.
//
// In content mode keywords are the operators, and the tokenizer also steps over inline image
// data: after the keyword ID comes one InlineImageData token holding the image's bytes, then
// the keyword EI.
#pragma once

#include "Number.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pdfsyntax {

enum class TokenKind : std::uint8_t {
    End,              // no more tokens
    Number,
    Name,             // text: the bytes after "/", escapes as written
    LiteralString,    // text: the body between the outer parentheses, escapes as written
    HexString,        // text: the body between < and >
    Keyword,          // text: the word (true, false, null, R, obj, stream, an operator, ...)
    ArrayOpen,        // [
    ArrayClose,       // ]
    DictOpen,         // <<
    DictClose,        // >>
    BraceOpen,        // {
    BraceClose,       // }
    InlineImageData,  // content mode: text is the image data between ID and EI
    Bad,              // a stray ")" or ">", or a string that never ends (runs to the end)
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t begin = 0;   // offset of the token's first byte
    std::size_t end = 0;     // offset just past its last byte
    std::string_view text;   // Number and Keyword: the word; see TokenKind for the others
    NumberValue number;      // Number: its value
    std::size_t before = 0;  // where the tokens taken before this one ended (for PushBack)

    bool IsKeyword(std::string_view word) const { return kind == TokenKind::Keyword && text == word; }
    // A Number token written as plain decimal digits (no sign, point or exponent).
    bool IsUnsignedInteger() const;
};

enum class TokenizerMode : std::uint8_t { Objects, Content };

class Tokenizer {
public:
    explicit Tokenizer(std::string_view data, std::size_t pos = 0, TokenizerMode mode = TokenizerMode::Objects)
        : data_(data), pos_(pos < data.size() ? pos : data.size()), taken_(pos_), mode_(mode) {}

    Token Next() {
        Token t;
        Read(t);
        t.before = taken_;
        taken_ = t.end;
        return t;
    }
    // Gives a token back; the next call of Next returns it. Tokens go back in the reverse of
    // the order Next gave them; at most kMaxPushBack at a time.
    void PushBack(const Token& t);
    static constexpr std::size_t kMaxPushBack = 2;

    // The end of the tokens taken so far (pushed-back ones are not taken): the start offset
    // when none is, the offset after the white space SkipWhite stepped over.
    std::size_t Pos() const { return taken_; }
    // Moves to offset pos; pushed-back tokens are dropped.
    void Seek(std::size_t pos);
    // Steps over white space and comments (when no token is pushed back).
    void SkipWhite();

    std::string_view Data() const { return data_; }

private:
    void Read(Token& t);
    void SkipWhiteAt();
    // The bytes [from, from + size) of the data, both known to lie inside it.
    std::string_view Slice(std::size_t from, std::size_t size) const { return {data_.data() + from, size}; }
    void Word(Token& t);
    void LiteralString(Token& t);
    void NoteContentToken(const Token& t);
    void InlineImage(Token& t);

    std::string_view data_;
    std::size_t pos_;     // where the next token is looked for
    std::size_t taken_;   // see Pos
    TokenizerMode mode_;
    std::array<Token, kMaxPushBack> pending_{};
    std::size_t pushed_ = 0;
    // Content mode: the image dictionary between BI and ID, and the /L or /Length read there.
    bool inImageDict_ = false;
    bool lengthKeySeen_ = false;
    std::int64_t imageLength_ = -1;
    bool imageDataNext_ = false;
};

// The end of inline image data that starts at dataStart: the offset of its "EI" keyword, or
// data.size() when there is none. A length (from /L or /Length; -1 when absent) is used when
// "EI" stands right after that many bytes; otherwise the data ends at the first "EI" that stands
// between white space and is followed by an operator (or the end of the content).
std::size_t FindInlineImageEnd(std::string_view data, std::size_t dataStart, std::int64_t length);

} // namespace pdfsyntax
