#pragma once
// The merge engine's lexer and object parser: the full PDF object syntax over bytes in
// memory. White space is NUL, TAB, LF, FF, CR and space; a token ends at white space or at a
// delimiter ( ) < > [ ] { } / %; comments are skipped outside strings and stream data.
// Nesting is bounded, so a hostile file cannot exhaust the stack.
#include "QuillaObjects.h"

#include <cstdint>
#include <string_view>

namespace quilla {

bool IsPdfWhite(unsigned char c);
bool IsPdfDelimiter(unsigned char c);

class TQuillaParser {
public:
    explicit TQuillaParser(std::string_view data, std::size_t pos = 0) : Pos(pos), data_(data) {}

    // Skips white space and comments.
    void SkipWhite();
    // Parses one direct value at the position (after white space). Raises on bad syntax.
    TQuillaObjectPtr ParseValue() { return ParseValue(0); }
    // The next regular token (no delimiter) without consuming it.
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
    TQuillaObjectPtr ParseValue(int depth);
    TQuillaObjectPtr ParseNumberOrLink();
    std::string ParseName();
    std::string ParseLiteralString();
    std::string ParseHexString();
    std::unique_ptr<TQuillaDictionaryObject> ParseDictionaryBody(int depth);

    std::string_view data_;
};

// Parses a number token ("12", "-3", "5.", "-.5", "+1.25", and the exponent form "1E-5" some
// writers use), correctly rounded; false when the text is no number. Integers that fit in 64
// bits are exact; anything else is a double.
bool ParseNumberText(std::string_view text, bool& isInteger, std::int64_t& i, double& f);

} // namespace quilla
