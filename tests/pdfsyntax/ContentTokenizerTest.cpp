/*
 * Tests the tokenizer in content mode, where operators come out as keywords and the bytes between
 * ID and EI of an inline image come out as one data token. A table states whole token sequences
 * through DumpTokens and covers how the end of the image data is found: by a /L or /Length value
 * when EI follows it, otherwise by searching for an EI that has white space before it and an
 * operator, not binary bytes or operands, after it. A second test checks the data token's bytes
 * and offset directly.
 */
#include "TokenDump.h"
#include "Tokenizer.h"

#include <gtest/gtest.h>

using namespace pdfsyntax;

namespace {
// Content mode is passed explicitly, since DumpTokens otherwise reads in object mode.
std::string Content(std::string_view data) { return DumpTokens(data, TokenizerMode::Content); }
} // namespace

TEST(ContentTokenizer, OperatorsAndInlineImages) {
    struct Case {
        const char* name;
        std::string data;
        const char* tokens;
    } cases[] = {
        {"operators with operands", "q 1 0 0 1 5 5 cm /F1 12 Tf (Hi) ' T* Q",
         "K:q Ni:1 Ni:0 Ni:0 Ni:1 Ni:5 Ni:5 K:cm /F1 Ni:12 K:Tf (Hi) K:' K:T* K:Q"},
        {"no references in content", "1 0 R", "Ni:1 Ni:0 K:R"},
        {"image data up to EI", "BI /W 2 /H 1 ID \x01\x02 EI Q", "K:BI /W Ni:2 /H Ni:1 K:ID D:2 K:EI K:Q"},
        {"EI inside the data is no end when binary follows", std::string("BI ID ab EI \x80\x81 EI Q", 20),
         "K:BI K:ID D:8 K:EI K:Q"},
        {"EI inside the data is no end when no operator follows", "BI ID xx EI 1 2 EI Q", "K:BI K:ID D:9 K:EI K:Q"},
        {"EI without white space before is data", "BI ID xEI EI Q", "K:BI K:ID D:3 K:EI K:Q"},
        {"/L gives the length, EI in the data included", "BI /L 5 ID EI Q! EI Q", "K:BI /L Ni:5 K:ID D:5 K:EI K:Q"},
        {"/Length too", "BI /Length 5 ID EI Q! EI Q", "K:BI /Length Ni:5 K:ID D:5 K:EI K:Q"},
        {"a wrong /L falls back to the search", "BI /L 1 ID abc EI Q", "K:BI /L Ni:1 K:ID D:3 K:EI K:Q"},
        {"EI at the end of the content", "BI ID abc EI", "K:BI K:ID D:3 K:EI"},
        {"no EI: the data runs to the end", "BI ID abc", "K:BI K:ID D:3"},
        {"ID outside an image is an operator", "ID q", "K:ID K:q"},
    };
    for (const Case& c : cases) EXPECT_EQ(Content(c.data), c.tokens) << c.name;
}

TEST(ContentTokenizer, ImageDataTokenHoldsTheBytes) {
    // The explicit length 19 keeps the NUL that starts the image data; the ')' and 'Q' inside the
    // data must not end it.
    const std::string data("BI /W 1 ID \0Q) EI q", 19);
    Tokenizer t(data, 0, TokenizerMode::Content);
    Token tok;
    do tok = t.Next();
    while (tok.kind != TokenKind::InlineImageData && tok.kind != TokenKind::End);
    ASSERT_EQ(tok.kind, TokenKind::InlineImageData);
    EXPECT_EQ(tok.text, std::string_view("\0Q)", 3));
    // Offset 11 is just past the one space after ID, which is not data; the space before EI is not
    // data either, so the token holds 3 bytes.
    EXPECT_EQ(tok.begin, 11u);
    EXPECT_TRUE(t.Next().IsKeyword("EI"));
    EXPECT_TRUE(t.Next().IsKeyword("q"));
}
