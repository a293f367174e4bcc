/*
 * Tests Inflate against a hand-built stored-block stream and against compressed zeros, covering
 * each way a stream can end: whole, cut short, damaged, or stopped by the output budget.
 * InflatedSize is checked to count the bytes Inflate would keep, stopping early once past its
 * limit. Deflate is checked to round-trip at several levels and to return a string without much
 * spare capacity.
 */
#include "CodecCase.h"
#include "Flate.h"

using namespace pdfsyntax;
using namespace codectest;

namespace {

// zlib header 78 01, one stored block (final, 5 bytes, length complement), "hello", Adler-32.
const std::string kHello("\x78\x01" "\x01\x05\x00\xFA\xFF" "hello" "\x06\x2C\x02\x15", 16);

TEST(Inflate, TableOfEndings) {
    // Cut at 10 bytes the stream yields 3 data bytes, because the zlib header and the stored-block
    // header take the first 7; cut at 12 all 5 data bytes are in but the Adler-32 is missing, so
    // the data is kept and only the status says Truncated.
    const CodecCase cases[] = {
        {"whole stream", kHello, "hello", DecodeStatus::Ok},
        {"bytes after the stream end are ignored", kHello + "endstream", "hello", DecodeStatus::Ok},
        {"cut inside the block", kHello.substr(0, 10), "hel", DecodeStatus::Truncated},
        {"cut before the checksum", kHello.substr(0, 12), "hello", DecodeStatus::Truncated},
        {"empty input", "", "", DecodeStatus::Truncated},
        {"bad checksum keeps the data", kHello.substr(0, 15) + "\x16", "hello", DecodeStatus::Corrupt},
        {"stored length without its complement", std::string("\x78\x01\x01\x05\x00\x00\x00hello", 12), "",
         DecodeStatus::Corrupt},
        {"reserved block type", std::string("\x78\x01\x07\x00", 4), "", DecodeStatus::Corrupt},
        {"no zlib header", "not zlib data", "", DecodeStatus::Corrupt},
        {"preset dictionary", std::string("\x78\xBB\x00\x00\x00\x01", 6), "", DecodeStatus::Corrupt},
        {"budget one short", kHello, "hell", DecodeStatus::OverBudget, 4},
        {"budget exactly met", kHello, "hello", DecodeStatus::Ok, 5},
    };
    for (const CodecCase& c : cases) ExpectResult(c, Inflate(c.input, c.budget));
}

TEST(Inflate, BombStopsAtTheBudget) {
    // A megabyte of zeros at level 9 compresses to under 2 KB, so a tiny input expands far past
    // the budget.
    const std::string bomb = Deflate(std::string(1 << 20, '\0'), 9);
    ASSERT_LT(bomb.size(), 2048u);
    const DecodeResult r = Inflate(bomb, 1000);
    EXPECT_EQ(r.status, DecodeStatus::OverBudget);
    // Output stops at exactly the budget, and the bytes produced up to it are kept rather than
    // discarded.
    EXPECT_EQ(r.bytes, std::string(1000, '\0'));
}

TEST(InflatedSize, CountsWhatInflateWouldKeep) {
    const std::string bomb = Deflate(std::string(1 << 20, '\0'), 9);
    struct Case {
        const char* name;
        std::string input;
        std::size_t limit;
        std::size_t size;
    } cases[] = {
        {"whole stream", kHello, 100, 5},
        {"cut inside the block", kHello.substr(0, 10), 100, 3},
        {"bad checksum", kHello.substr(0, 15) + "\x16", 100, 5},
        {"no zlib header", "not zlib data", 100, 0},
        {"a megabyte within the limit", bomb, 1 << 20, 1 << 20},
    };
    for (const Case& c : cases) EXPECT_EQ(InflatedSize(c.input, c.limit), c.size) << c.name;
    // Past the limit the count stops early, but always above the limit.
    const std::size_t past = InflatedSize(bomb, 1000);
    EXPECT_GT(past, 1000u);
    EXPECT_LT(past, std::size_t(1) << 20);
}

TEST(Deflate, RoundTripsAtEveryLevelWithoutSpareCapacity) {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i) + "\n";
    for (int level : {-1, 0, 9}) {
        const std::string z = Deflate(text, level);
        // Level 0 stores and -1 is zlib's default; the capacity bound checks that no large unused
        // working buffer is returned, with 64 bytes of room for small outputs.
        EXPECT_LT(z.capacity(), 2 * z.size() + 64) << level;
        const DecodeResult r = Inflate(z);
        EXPECT_EQ(r.status, DecodeStatus::Ok) << level;
        EXPECT_EQ(r.bytes, text) << level;
    }
}

} // namespace
