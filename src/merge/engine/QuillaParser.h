#pragma once
// The merge engine's object parser: builds objects from the shared tokenizer's tokens and
// raises EQuillaError on bad syntax. Nesting is bounded, so a hostile file cannot exhaust the
// stack. Names and hexadecimal strings keep the text the file wrote (see QuillaObjects.h).
#include "QuillaObjects.h"

#include <cstdint>
#include <string_view>

namespace pdfsyntax {
class Tokenizer;
struct Token;
}

namespace quilla {

class TQuillaParser {
public:
    explicit TQuillaParser(std::string_view data, std::size_t pos = 0) : Pos(pos), data_(data) {}

    // Skips white space and comments.
    void SkipWhite();
    // Parses one direct value at the position (after white space). Raises on bad syntax.
    TQuillaObjectPtr ParseValue();
    // The next regular token (no delimiter) without consuming it; the position moves to it.
    std::string_view PeekWord();
    // Consumes the keyword when it is the next token.
    bool AcceptKeyword(std::string_view word);
    // Reads an unsigned decimal integer token; false (position unchanged) when there is none.
    bool ReadUnsigned(std::int64_t& out);
    // "N G obj" at the position: the object number and generation.
    bool ReadObjectHeader(std::int32_t& number, std::int32_t& generation);

    std::string_view Data() const { return data_; }
    bool AtEnd() const { return Pos >= data_.size(); }

    std::size_t Pos;

private:
    std::string_view data_;
};

} // namespace quilla
