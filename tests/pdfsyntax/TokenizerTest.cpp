/*
 * Tests the tokenizer in object mode: the kinds it yields for each syntax element, the offsets and
 * parsed values on each token, giving tokens back with PushBack, and skipping white space and
 * comments. Pos counts only tokens taken, so after a push-back it stands just past the last token
 * still taken.
 */
#include "TokenDump.h"
#include "Tokenizer.h"

#include <gtest/gtest.h>

using namespace pdfsyntax;

TEST(Tokenizer, YieldsTypedTokens) {
    struct Case {
        std::string data;
        const char* tokens;
    } cases[] = {
        {"<< /Type /Page /Kids [1 0 R] >>", "<< /Type /Page /Kids [ Ni:1 Ni:0 K:R ] >>"},
        {"12 -3 +5 .5 4. 1E-5 12abc -", "Ni:12 Ni:-3 Ni:+5 N:.5 N:4. N:1E-5 K:12abc K:-"},
        {"/A/B#20C/ /D}", "/A /B#20C / /D }"},                                   // an empty name; } ends a name
        {"(a(b)c\\)d) (x\\\\)", "(a(b)c\\)d) (x\\\\)"},                           // nesting and escapes
        {"<41 42><>", "<41 42> <>"},
        {"true false null obj endobj R3", "K:true K:false K:null K:obj K:endobj K:R3"},
        {"1 % a comment ) (\r2%\n3", "Ni:1 Ni:2 Ni:3"},
        {"{ } ) > >>", "{ } !:) !:> >>"},
        {"(never closed", "!:(never closed"},
        {"<4142", "!:<4142"},
        {std::string("a\0b\tc\fd", 7), "K:a K:b K:c K:d"},                         // NUL, TAB, FF are white
        {"", ""},
    };
    // An unmatched ')' or a lone '>' comes out as a Bad token. An unterminated string or hex
    // string becomes one Bad token running to the end, and regular bytes that form no number, such
    // as 12abc, are a keyword.
    for (const Case& c : cases) EXPECT_EQ(DumpTokens(c.data), c.tokens) << c.data;
}

TEST(Tokenizer, TokensCarryTheirOffsetsAndValues) {
    const std::string_view data = "  /Name 42\n(s) 1.5";
    Tokenizer t(data);
    const Token name = t.Next(), n = t.Next(), s = t.Next(), r = t.Next();
    // Offsets are half-open: /Name spans 2 to 7, ending at the byte after its last character, and
    // a string's range includes its parentheses, 11 to 14 for "(s)".
    EXPECT_EQ(name.begin, 2u);
    EXPECT_EQ(name.end, 7u);
    EXPECT_EQ(n.begin, 8u);
    EXPECT_EQ(n.number.integer, 42);
    EXPECT_EQ(s.begin, 11u);
    EXPECT_EQ(s.end, 14u);
    EXPECT_EQ(r.number.real, 1.5);
    EXPECT_EQ(t.Next().kind, TokenKind::End);
    EXPECT_EQ(t.Pos(), data.size());
}

TEST(Tokenizer, PushBackReturnsTokensAndPosCountsOnlyThoseTaken) {
    // A builder reads "1 0" looking for a reference, finds no R and gives both back.
    Tokenizer t("1 0 x");
    const Token a = t.Next(), b = t.Next(), c = t.Next();
    t.PushBack(c);
    t.PushBack(b);
    // Pos is 1, not 2: the space read while taking "0" does not count once that token is given
    // back.
    EXPECT_EQ(t.Pos(), 1u);   // just after "1"
    EXPECT_EQ(t.Next().text, "0");
    EXPECT_EQ(t.Next().text, "x");
    EXPECT_EQ(t.Pos(), 5u);
    t.Seek(2);
    EXPECT_EQ(t.Next().text, "0");
    EXPECT_EQ(a.text, "1");
}

TEST(Tokenizer, SkipWhiteStepsOverCommentsOnly) {
    Tokenizer t("  % c\n  x");
    t.SkipWhite();
    // Offset 8 is the 'x': two spaces, the comment up to and including its LF, then two more
    // spaces.
    EXPECT_EQ(t.Pos(), 8u);
}
