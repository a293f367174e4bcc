/*
 * Tests number reading and writing. ParseNumber accepts only whole texts that follow the PDF
 * number grammar, keeps integers exact beyond double precision and rounds reals correctly.
 * ParseNumberPrefix reads as much as forms a number and reports how many bytes it used.
 * AppendExactNumber and AppendRoundedNumber write without exponents, and the exact form reads back
 * as the same double.
 */
#include "Number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace pdfsyntax;

TEST(Number, ReadsTheGrammarExactly) {
    struct Case {
        const char* text;
        bool integer;
        double value;
    } cases[] = {
        {"12", true, 12},         {"+5", true, 5},          {"-3", true, -3},       {"5.", false, 5},
        {"-.5", false, -0.5},     {"+1.25", false, 1.25},   {"1E-5", false, 1e-5},  {"2e3", false, 2000},
        {"0.1", false, 0.1},      {"595.28", false, 595.28}, {"1e-400", false, 0},
        {"123456789012345678901234", false, 1.2345678901234568e23},   // beyond 64 bits: a double
    };
    for (const Case& c : cases) {
        NumberValue v;
        ASSERT_TRUE(ParseNumber(c.text, v)) << c.text;
        EXPECT_EQ(v.isInteger, c.integer) << c.text;
        EXPECT_EQ(v.real, c.value) << c.text;   // correctly rounded: exact equality
    }
    NumberValue big;
    ASSERT_TRUE(ParseNumber("9007199254740993", big));
    // 9007199254740993 is 2^53 + 1, which no double holds, so this shows the integer field is kept
    // apart from real.
    EXPECT_EQ(big.integer, 9007199254740993LL);   // integers are exact beyond double precision
}

TEST(Number, RefusesWhatIsNoNumber) {
    // "1e999" overflows a double and is refused, while "1e-400" underflows and is accepted as 0.
    for (const char* text : {"", "-", "+", ".", "1.2.3", "1E", "1E+", "E5", "12abc", "--5", "1e999", "0x10"}) {
        NumberValue v;
        EXPECT_FALSE(ParseNumber(text, v)) << text;
    }
}

TEST(Number, LenientPrefixReadsWhatTheEditingEngineAccepts) {
    struct Case {
        const char* text;
        std::size_t length;
        double value;
        bool integer;
    } cases[] = {
        {"12abc", 2, 12, true}, {"-", 1, 0, true}, {".", 1, 0, false}, {"1e999", 5, 0, false},
        {"5.3.2", 3, 5.3, false}, {"+7)", 2, 7, true},
    };
    // A sign or point with no digits is still consumed and gives 0, and an overflowing exponent
    // gives 0 instead of a refusal.
    for (const Case& c : cases) {
        NumberValue v;
        EXPECT_EQ(ParseNumberPrefix(c.text, v), c.length) << c.text;
        EXPECT_EQ(v.real, c.value) << c.text;
        EXPECT_EQ(v.isInteger, c.integer) << c.text;
    }
}

TEST(Number, WritesWithoutExponent) {
    struct Case {
        double value;
        const char* exact;
        const char* rounded;
    } cases[] = {
        {595.28, "595.28", "595.28"},
        {1e-5, "0.00001", "0"},
        {-0.0, "0", "0"},
        {0.123456, "0.123456", "0.1235"},
        {1e20, "100000000000000000000", "100000000000000000000"},
        {-2.5, "-2.5", "-2.5"},
        {0.03125, "0.03125", "0.0312"},     // ties to even at the fourth digit
        {std::numeric_limits<double>::infinity(), "0", "0"},
        {std::nan(""), "0", "0"},
    };
    // Rounded output keeps at most four digits after the point, so 1e-5 becomes 0 and 0.123456
    // becomes 0.1235; negative zero, infinity and NaN are all written as 0.
    for (const Case& c : cases) {
        std::string exact, rounded;
        AppendExactNumber(exact, c.value);
        AppendRoundedNumber(rounded, c.value);
        EXPECT_EQ(exact, c.exact) << c.value;
        EXPECT_EQ(rounded, c.rounded) << c.value;
    }
}

TEST(Number, ExactTextReadsBackAsTheSameDouble) {
    // These include the smallest subnormal and the largest double, which need hundreds of digits
    // without an exponent yet must read back exactly.
    for (double v : {0.1, 1.0 / 3.0, 1e-300, 4.9e-324, 1.7976931348623157e308, -123.456e-7}) {
        std::string text;
        AppendExactNumber(text, v);
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        NumberValue back;
        ASSERT_TRUE(ParseNumber(text, back)) << text;
        EXPECT_EQ(back.real, v) << text;
    }
}
