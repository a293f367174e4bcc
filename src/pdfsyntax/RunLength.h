// RunLength decoding: a length byte, then a literal run or one repeated byte.
#pragma once

#include "DecodeBudget.h"
#include "DecodeResult.h"

#include <string_view>

namespace pdfsyntax {

// Length 0..127 copies the next length + 1 bytes, 129..255 repeats the next byte 257 - length
// times, 128 ends the data (as does the end of the input). Truncated when a run is cut short
// by the end of the input, with the bytes that were there.
DecodeResult RunLengthDecode(std::string_view in, std::size_t budget = kDecodeBudget);

} // namespace pdfsyntax
