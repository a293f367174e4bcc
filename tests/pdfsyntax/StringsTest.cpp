/*
 * Tests the string and name codecs. It covers reading literal string bodies with their escapes and
 * line ends, writing literals that read back to the same bytes, and hex strings. It also checks
 * name escapes written by NameValue policy: Decoded escapes a '#' in the value, while AsWritten
 * keeps escapes already in it.
 */
#include "Strings.h"

#include <gtest/gtest.h>

#include <string>

using namespace pdfsyntax;

TEST(Strings, LiteralEscapesReadAsTheirBytes) {
    struct Case {
        std::string body;
        std::string bytes;
    } cases[] = {
        {"a(b)c", "a(b)c"},
        {"\\n\\r\\t\\b\\f\\(\\)\\\\", "\n\r\t\b\f()\\"},
        {"\\101\\0612\\7", "A12\x07"},         // at most three octal digits
        {"\\501", "A"},                          // octal above 255 wraps
        {"line\\\ncontinues\\\r\nhere\\\rtoo", "linecontinueshere" "too"},
        {"cr\rcrlf\r\nlf\n", "cr\ncrlf\nlf\n"},  // unescaped line ends read as LF
        {"\\q\\", "q"},                          // unknown escape: the byte; a lone final backslash: nothing
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    // In "\501" the octal value is 321, and wrapping to a byte leaves 65, an 'A'; a backslash
    // before a line end drops both, whether that line end is LF, CR LF or CR.
    for (const Case& c : cases) EXPECT_EQ(UnescapeLiteral(c.body), c.bytes) << c.body;
}

TEST(Strings, WrittenLiteralsReadBackAsTheSameBytes) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    std::string out;
    // All 256 byte values go through one literal, so every escape the writer uses must read back;
    // the outer parentheses are stripped before unescaping.
    AppendLiteral(out, all);
    ASSERT_EQ(out.front(), '(');
    ASSERT_EQ(out.back(), ')');
    EXPECT_EQ(UnescapeLiteral(std::string_view(out).substr(1, out.size() - 2)), all);
    out.clear();
    AppendLiteral(out, "a(b)\\\r\n\t\b\f\x01");
    // CR and LF are written as escapes, because a raw CR in the body would read back as LF; byte
    // 0x01 needs no escape and stays raw.
    EXPECT_EQ(out, "(a\\(b\\)\\\\\\r\\n\\t\\b\\f\x01)");
}

TEST(Strings, HexDigitsIgnoreNoiseAndPadAnOddDigit) {
    EXPECT_EQ(DecodeHex("48 65\n6c6C 6f"), "Hello");
    // An odd final digit is taken as followed by 0, so "414" gives 0x41 then 0x40.
    EXPECT_EQ(DecodeHex("414"), "A@");
    EXPECT_EQ(DecodeHex("4x1"), "A");   // a byte that is no digit is skipped
    EXPECT_EQ(DecodeHex(""), "");
    EXPECT_TRUE(IsCleanHex("41 42\n"));
    EXPECT_FALSE(IsCleanHex("41x42"));
    std::string out;
    AppendHex(out, std::string("\x00\xff\x1a", 3));
    EXPECT_EQ(out, "<00FF1A>");
}

TEST(Strings, NamesDecodeEscapesAndWriteByPolicy) {
    EXPECT_EQ(DecodeName("Ty#70e"), "Type");
    EXPECT_EQ(DecodeName("A#2"), "A#2");     // too short: kept
    EXPECT_EQ(DecodeName("A#zz"), "A#zz");
    EXPECT_EQ(DecodeName("#41#42"), "AB");
    struct Case {
        const char* value;
        NameValue kind;
        const char* written;
    } cases[] = {
        {"A B", NameValue::Decoded, "/A#20B"},
        {"A#20B", NameValue::Decoded, "/A#2320B"},     // the bytes themselves: '#' escaped
        {"A#20B", NameValue::AsWritten, "/A#20B"},     // as the file wrote it: the escape stays
        {"x#", NameValue::AsWritten, "/x#23"},
        {"a/b(c)%{}", NameValue::Decoded, "/a#2Fb#28c#29#25#7B#7D"},
        {"\x7f\xe9", NameValue::AsWritten, "/#7F#E9"},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendName(out, c.value, c.kind);
        EXPECT_EQ(out, c.written) << c.value;
    }
}
