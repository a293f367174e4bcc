#include "StreamData.h"

#include <gtest/gtest.h>

#include <string>

using namespace pdfsyntax;

TEST(StreamData, DataStartsAfterOneLineEnd) {
    struct Case {
        std::string text;   // from just after the "stream" keyword
        std::size_t start;
        bool lineEnd;
    } cases[] = {
        {"\r\nDATA", 2, true}, {"\nDATA", 1, true}, {"\rDATA", 1, true}, {"  \t\nDATA", 4, true},
        {"\n\nDATA", 1, true},   // the second LF is data
        {"DATA", 0, false},
    };
    for (const Case& c : cases) {
        bool lineEnd = false;
        EXPECT_EQ(StreamDataStart(c.text, 0, lineEnd), c.start) << c.text;
        EXPECT_EQ(lineEnd, c.lineEnd) << c.text;
    }
}

TEST(StreamData, LengthIsTrustedWhenAnEndWordFollows) {
    const std::string data = "0123456789\r\nendstream";
    EXPECT_EQ(EndWordAfterLength(data, 0, 10), 12u);
    EXPECT_EQ(EndWordAfterLength("0123456789 endstrea", 0, 10), 11u);   // a damaged keyword
    EXPECT_EQ(EndWordAfterLength("0123456789\nendobj", 0, 10), 11u);    // endstream missing
    EXPECT_EQ(EndWordAfterLength(data, 0, 9), std::string::npos);       // one byte short
    EXPECT_EQ(EndWordAfterLength(data, 0, 100), std::string::npos);     // past the end
    EXPECT_EQ(EndWordAfterLength(data, 30, 0), std::string::npos);
}

TEST(StreamData, RepairedDataEndsBeforeTheLineEndOfEndstream) {
    struct Case {
        std::string text;
        std::size_t end;
    } cases[] = {
        {"DATA\r\nendstream", 4}, {"DATA\nendstream", 4}, {"DATA\rendstream", 4},
        {"DATA\n  endstream", 4},   // indentation before the keyword is no data
        {"DATA\n\nendstream", 5},   // only one line end is taken
        {"DATAendstream", 4},
        {"\nendstream", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataEndBeforeKeyword(c.text, 0, c.text.find("endstream")), c.end) << c.text;
}
