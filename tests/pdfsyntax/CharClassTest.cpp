/*
 * Checks the byte classifiers against the PDF sets by trying all 256 byte values, and checks
 * hex-digit values in both letter cases, including bytes that are no digit.
 */
#include "CharClass.h"

#include <gtest/gtest.h>

#include <string>

using namespace pdfsyntax;

TEST(CharClass, WhiteSpaceAndDelimitersAreExactlyThePdfSets) {
    // The explicit length 6 is needed because the set starts with NUL, where a plain C string
    // would end.
    const std::string white("\0\t\n\f\r ", 6);
    const std::string delimiters = "()<>[]{}/%";
    for (int c = 0; c < 256; ++c) {
        const auto b = static_cast<unsigned char>(c);
        const bool w = white.find(static_cast<char>(c)) != std::string::npos;
        const bool d = delimiters.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(IsWhite(b), w) << c;
        EXPECT_EQ(IsDelimiter(b), d) << c;
        EXPECT_EQ(IsRegular(b), !w && !d) << c;
    }
}

TEST(CharClass, HexDigitsInEitherCase) {
    struct Case { char c; int value; } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {' ', -1}, {'>', -1}};
    for (const Case& k : cases) EXPECT_EQ(HexValue(static_cast<unsigned char>(k.c)), k.value) << k.c;
}
