// zlib-format Flate: inflate for decoding, deflate for writing.
#pragma once

#include "DecodeBudget.h"
#include "DecodeResult.h"

#include <string>
#include <string_view>

namespace pdfsyntax {

// Inflates zlib data (header expected). Ok at the end of the zlib stream (bytes after it are
// ignored); Truncated when the input ends first; Corrupt at a data error, a bad checksum or a
// preset dictionary, with the bytes inflated before it (none when the header is not zlib's).
DecodeResult Inflate(std::string_view in, std::size_t budget = kDecodeBudget);

// Counts the bytes zlib data inflates to without keeping them (a fixed scratch buffer), up to
// the end, a data error or the input's end; stops once the count passes limit (a result above
// limit means "more than limit").
std::size_t InflatedSize(std::string_view in, std::size_t limit);

// zlib format at the given level (0..9, or -1 for zlib's default); empty when zlib fails.
// The result holds no spare capacity: stored streams keep it for their lifetime.
std::string Deflate(std::string_view in, int level);

} // namespace pdfsyntax
