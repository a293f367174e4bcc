#pragma once
// Stream filters of the merge engine: the five decoders a content stream may use, and
// deflate at the best compression level.
#include "QuillaObjects.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quilla {

// Appends input decoded by the filter whose lower-cased name contains "flatedecode",
// "lzwdecode", "asciihexdecode", "ascii85decode" or "runlengthdecode" to output; any other
// name appends nothing. Raises "error" for corrupt Flate data and "Illegal character <xx>"
// for a bad byte in ASCIIHex or ASCII85 data. LZW uses early change 1.
void DecodeStreamData(std::string_view input, std::string& output, std::string_view filterName);

// zlib format at level 9.
std::string DeflateBest(std::string_view data);

} // namespace quilla
