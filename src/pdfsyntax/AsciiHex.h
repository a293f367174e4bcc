// ASCIIHex decoding: each pair of hexadecimal digits is one byte.
#pragma once

#include "DecodeResult.h"

#include <string_view>

namespace pdfsyntax {

// Digits in either case; white space is skipped; '>' ends the data; a last odd digit counts as
// if followed by 0. Corrupt at any other byte (in illegalByte), with the whole pairs before it.
// The output is never longer than the input, so no budget applies.
DecodeResult AsciiHexDecode(std::string_view in);

} // namespace pdfsyntax
