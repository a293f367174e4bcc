// Tokens written as one line of text, so that a table of cases can state a whole sequence:
// numbers as "N:text" (with "i" when integer), keywords "K:text", names "/text", strings
// "(body)" and "<body>", image data "D:size", bad tokens "!:text", the rest as themselves.
#pragma once

#include "Tokenizer.h"

#include <string>

inline std::string DumpTokens(std::string_view data, pdfsyntax::TokenizerMode mode = pdfsyntax::TokenizerMode::Objects) {
    using pdfsyntax::TokenKind;
    pdfsyntax::Tokenizer tokens(data, 0, mode);
    std::string out;
    for (pdfsyntax::Token t = tokens.Next(); t.kind != TokenKind::End; t = tokens.Next()) {
        if (!out.empty()) out += ' ';
        switch (t.kind) {
        case TokenKind::Number: out += (t.number.isInteger ? "Ni:" : "N:") + std::string(t.text); break;
        case TokenKind::Keyword: out += "K:" + std::string(t.text); break;
        case TokenKind::Name: out += "/" + std::string(t.text); break;
        case TokenKind::LiteralString: out += "(" + std::string(t.text) + ")"; break;
        case TokenKind::HexString: out += "<" + std::string(t.text) + ">"; break;
        case TokenKind::InlineImageData: out += "D:" + std::to_string(t.text.size()); break;
        case TokenKind::Bad: out += "!:" + std::string(t.text); break;
        default: out += std::string(t.text); break;
        }
    }
    return out;
}
