// One row of a codec's table: input bytes, the budget, and the bytes and status expected.
#pragma once

#include "DecodeBudget.h"
#include "DecodeResult.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>

namespace pdfsyntax {

// Lets gtest print a DecodeStatus by name in failure messages; the array order must follow the
// enum's values, since the cast indexes it directly.
inline std::ostream& operator<<(std::ostream& os, DecodeStatus s) {
    static const char* const names[] = {"Ok", "Truncated", "Corrupt", "OverBudget"};
    return os << names[static_cast<int>(s)];
}

} // namespace pdfsyntax

namespace codectest {

// Builds a byte string from integers, so a table row can hold bytes such as 0 that a string
// literal would end at.
inline std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s += static_cast<char>(b);
    return s;
}

// budget defaults to the shared kDecodeBudget and illegalByte to -1, so only rows that test a
// limit or a bad byte need to set them.
struct CodecCase {
    const char* name;
    std::string input;
    std::string bytes;
    pdfsyntax::DecodeStatus status;
    std::size_t budget = pdfsyntax::kDecodeBudget;
    int illegalByte = -1;
};

// Besides matching the expected bytes, status and bad byte, every result must fit within the row's
// budget.
inline void ExpectResult(const CodecCase& c, const pdfsyntax::DecodeResult& r) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(r.bytes, c.bytes);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.illegalByte, c.illegalByte);
    EXPECT_LE(r.bytes.size(), c.budget);
}

} // namespace codectest
