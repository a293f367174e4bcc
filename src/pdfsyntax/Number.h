// The number grammar of PDF: reading number tokens exactly and writing numbers without an
// exponent (which PDF does not allow).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pdfsyntax {

struct NumberValue {
    bool isInteger = false;    // no point, no exponent, and fits in 64 bits
    std::int64_t integer = 0;  // the value when isInteger
    double real = 0;           // the value as a double (also set for integers)
};

// A whole token as a number: an optional sign ("+5" is 5), digits with at most one point, and
// the exponent form ("1E-5", "2e3") some writers use. The value is the correctly rounded
// double of the text; a value too small for a double reads as 0. False when the text is no
// number: no digits, two points, stray bytes, or a magnitude beyond the range of doubles.
bool ParseNumber(std::string_view text, NumberValue& out);

// The editing engine's lenient reading: the longest prefix of text that has the shape of a
// number (sign, digits, one point, exponent) gives the value; a prefix that reads as no number
// (a lone sign or point, a magnitude beyond doubles) reads as 0. isInteger is set when the
// prefix has no point and no exponent. Returns the length of the prefix.
std::size_t ParseNumberPrefix(std::string_view text, NumberValue& out);

// The shortest fixed-notation text that reads back as the same double: 595.28 stays 595.28,
// 1E-5 becomes 0.00001. Non-finite values and zero (either sign) write "0".
void AppendExactNumber(std::string& out, double v);

// A number rounded to at most four fraction digits (ties to even), trailing zeros dropped;
// integral values digit for digit at any magnitude. Non-finite values write "0".
void AppendRoundedNumber(std::string& out, double v);

} // namespace pdfsyntax
