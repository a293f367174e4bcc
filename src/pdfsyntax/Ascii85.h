// ASCII85 decoding: five characters '!'..'u' in base 85 give four bytes.
#pragma once

#include "DecodeBudget.h"
#include "DecodeResult.h"

#include <string_view>

namespace pdfsyntax {

// 'z' alone gives four zero bytes; white space is skipped; '~' ends the data; a last group of
// n < 5 characters counts as padded with 'u' and gives n - 1 bytes. Corrupt at a byte outside
// the alphabet (in illegalByte; 'z' inside a group counts as one) or at a group worth more than
// four bytes hold; the bytes before it are kept, a short group before a bad byte included.
DecodeResult Ascii85Decode(std::string_view in, std::size_t budget = kDecodeBudget);

} // namespace pdfsyntax
