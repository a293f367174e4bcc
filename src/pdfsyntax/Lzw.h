// LZW decoding: codes of 9 to 12 bits, 256 clears the table, 257 ends the data.
#pragma once

#include "DecodeBudget.h"
#include "DecodeResult.h"

#include <string_view>

namespace pdfsyntax {

// earlyChange 1 (the default of /EarlyChange) widens the codes one code early, 0 exactly when
// the table needs the next bit. Ok at the end code or at the end of the input (the last bits
// are padding); Corrupt at a code the table does not hold yet, with the bytes before it.
DecodeResult LzwDecode(std::string_view in, int earlyChange = 1, std::size_t budget = kDecodeBudget);

} // namespace pdfsyntax
