/*
 * Checks the cross-reference table scanner by reading whole tables through it and comparing a
 * compact text trace. Scan drives the call order the scanner expects: NextSubsection gives a first
 * object number and a count, then up to that many NextRow calls follow, and this repeats until a
 * trailer or damage header. Each case is read in both the fixed-width and the token row format,
 * which differ in how they take short rows and truncated input.
 */
#include "XrefTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace pdfsyntax;

namespace {

// The table read whole: "first+i:offset/generation/n|f" per row, "|" between subsections,
// "T" at the trailer, "E" where rows end early, "!" where the scanner stops at damage.
std::string Scan(std::string_view data, XrefRowFormat format) {
    XrefTableScanner table(data, 0, format);
    std::string out;
    // The loop ends only by return, at a Trailer or Malformed header or a Malformed row; a
    // subsection whose rows end early still goes on to ask for the next header.
    for (;;) {
        std::int64_t first = 0, count = 0;
        const auto header = table.NextSubsection(first, count);
        if (header == XrefTableScanner::Header::Trailer) return out + "T";
        if (header == XrefTableScanner::Header::Malformed) return out + "!";
        for (std::int64_t i = 0; i < count; ++i) {
            XrefRow row;
            const auto got = table.NextRow(row);
            if (got == XrefTableScanner::Row::Malformed) return out + "!";
            if (got == XrefTableScanner::Row::Ended) {
                out += "E ";
                break;
            }
            // Object numbers come from first + i, so the subsection "7 1" labels its one row 7.
            out += std::to_string(first + i) + ":" + std::to_string(row.offset) + "/" + std::to_string(row.generation) +
                   (row.inUse ? "n " : "f ");
        }
        out += "| ";
    }
}

} // namespace

TEST(XrefTable, ReadsSubsectionsInBothRowFormats) {
    const std::string table = "\n0 2\n0000000000 65535 f \n0000000015 00000 n\r\n7 1\r\n0000000099 00002 n\r\ntrailer\n<<>>";
    // Rows end in space-LF, LF alone or CRLF, and both formats give the same trace for them.
    const char* expected = "0:0/65535f 1:15/0n | 7:99/2n | T";
    EXPECT_EQ(Scan(table, XrefRowFormat::FixedWidth), expected);
    EXPECT_EQ(Scan(table, XrefRowFormat::Tokens), expected);
}

TEST(XrefTable, DamageAndEarlyEndsByFormat) {
    struct Case {
        const char* name;
        std::string data;
        const char* fixedWidth;
        const char* tokens;
    } cases[] = {
        {"short rows", "0 2\n0 65535 f\n15 0 n\ntrailer", "!", "0:0/65535f 1:15/0n | T"},
        {"bad type", "0 1\n0000000000 65535 x\r\ntrailer", "!", "!"},
        {"trailer where a row should be", "0 3\n0000000000 65535 f\r\ntrailer", "0:0/65535f E | T", "0:0/65535f E | T"},
        {"truncated", "0 2\n0000000000 65535 f\r\n00000", "0:0/65535f E | !", "0:0/65535f !"},
        {"empty subsection", "0 0\ntrailer", "| T", "| T"},
        {"no header", "abc\ntrailer", "!", "!"},
        {"comment line ends the table", "% note\n0 1", "T", "T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.data, XrefRowFormat::FixedWidth), c.fixedWidth) << c.name;
        EXPECT_EQ(Scan(c.data, XrefRowFormat::Tokens), c.tokens) << c.name;
    }
}

TEST(XrefTable, TrailerIsFoundWithinReach) {
    const std::string data = "0 0\n" + std::string(100, ' ') + "trailer";
    XrefTableScanner near(data, 0, XrefRowFormat::FixedWidth);
    // The result is the offset of the "trailer" keyword, seven characters before the end here.
    EXPECT_EQ(near.FindTrailer(), data.size() - 7);
    // kTrailerReach blanks put the keyword out of reach, so FindTrailer gives npos.
    const std::string far = "0 0\n" + std::string(XrefTableScanner::kTrailerReach, ' ') + "trailer";
    XrefTableScanner tooFar(far, 0, XrefRowFormat::FixedWidth);
    EXPECT_EQ(tooFar.FindTrailer(), std::string::npos);
}
