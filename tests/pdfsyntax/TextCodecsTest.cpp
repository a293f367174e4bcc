// ASCIIHex, ASCII85 and RunLength: the three codecs that need no state beyond a group.
#include "Ascii85.h"
#include "AsciiHex.h"
#include "CodecCase.h"
#include "RunLength.h"

using namespace pdfsyntax;
using namespace codectest;

namespace {

// ASCIIHex stops at '>' and ignores what follows. Any other byte that is neither a hex digit nor
// white space ends decoding as Corrupt, keeps only the whole pairs before it and reports that
// byte.
TEST(AsciiHex, TableOfEndings) {
    const CodecCase cases[] = {
        {"both cases and white space", "48 65 6c\n6C 6f>", "Hello", DecodeStatus::Ok},
        {"every white-space byte", std::string("41\t42\f\x00" "43\r\n 44", 14), "ABCD", DecodeStatus::Ok},
        {"odd digit counts as followed by 0", "414", "A@", DecodeStatus::Ok},
        {"odd digit before the end marker", "4>", "@", DecodeStatus::Ok},
        {"the end marker ends the data", "4142>4344", "AB", DecodeStatus::Ok},
        {"empty", "", "", DecodeStatus::Ok},
        {"a letter past F", "41 4G 42", "A", DecodeStatus::Corrupt, kDecodeBudget, 'G'},
        {"half a pair before the bad byte is dropped", "4G41", "", DecodeStatus::Corrupt, kDecodeBudget, 'G'},
        {"a delimiter", "41#", "A", DecodeStatus::Corrupt, kDecodeBudget, '#'},
    };
    for (const CodecCase& c : cases) ExpectResult(c, AsciiHexDecode(c.input));
}

// In ASCII85 each five-character group gives four bytes, and 'z' gives four zero bytes but only
// between groups. A short last group of n characters gives n - 1 bytes, so a lone 'D' gives
// nothing.
TEST(Ascii85, TableOfEndings) {
    const CodecCase cases[] = {
        {"groups and the end marker", "87cURD]j7BEbo80~>", "Hello world!", DecodeStatus::Ok},
        {"z and a short last group", "z@:E^~>", std::string("\0\0\0\0abc", 7), DecodeStatus::Ok},
        {"white space inside groups", "87cU RD]j\n7BEbo80", "Hello world!", DecodeStatus::Ok},
        {"a last group of one character gives nothing", "87cURD", "Hell", DecodeStatus::Ok},
        {"largest group", "s8W-!", "\xFF\xFF\xFF\xFF", DecodeStatus::Ok},
        {"byte past u", "87cURvD]j", "Hell", DecodeStatus::Corrupt, kDecodeBudget, 'v'},
        {"short group before a bad byte", "87cURDZ{", "Hello", DecodeStatus::Corrupt, kDecodeBudget, '{'},
        {"z inside a group", "87czU", "He", DecodeStatus::Corrupt, kDecodeBudget, 'z'},
        {"group worth more than four bytes", "87cURs8W-\"", "Hell", DecodeStatus::Corrupt},
        {"budget inside a group", "87cURD]j7B", "Hel", DecodeStatus::OverBudget, 3},
        {"budget inside a z", "zzz", std::string(10, '\0'), DecodeStatus::OverBudget, 10},
    };
    // "s8W-!" is the largest group that fits in four bytes, so "s8W-\"", one more, overflows and
    // is Corrupt with no bad byte reported; with a budget of 10, "zzz" stops two bytes into the
    // third z.
    for (const CodecCase& c : cases) ExpectResult(c, Ascii85Decode(c.input, c.budget));
}

// A RunLength length byte n from 0 to 127 copies the next n + 1 bytes, 129 to 255 repeats the next
// byte 257 - n times, and 128 ends the data. So 254 gives three 'x', 255 gives two 'b', and 129
// would give 128 bytes but is cut by the budget of 100.
TEST(RunLength, TableOfEndings) {
    const CodecCase cases[] = {
        {"literal, repeat, end byte", Bytes({2, 'a', 'b', 'c', 254, 'x', 128, 0, 'z'}), "abcxxx", DecodeStatus::Ok},
        {"input ends without the end byte", Bytes({0, 'a', 255, 'b'}), "abb", DecodeStatus::Ok},
        {"literal run cut short", Bytes({5, 'a'}), "a", DecodeStatus::Truncated},
        {"repeat without its byte", Bytes({0, 'a', 200}), "a", DecodeStatus::Truncated},
        {"budget inside a repeat", Bytes({129, 'x'}), std::string(100, 'x'), DecodeStatus::OverBudget, 100},
        {"budget inside a literal", Bytes({3, 'a', 'b', 'c', 'd'}), "ab", DecodeStatus::OverBudget, 2},
        {"budget exactly met", Bytes({3, 'a', 'b', 'c', 'd', 128}), "abcd", DecodeStatus::Ok, 4},
    };
    for (const CodecCase& c : cases) ExpectResult(c, RunLengthDecode(c.input, c.budget));
}

} // namespace
