#pragma once
// Stream filters of the merge engine: the five decoders a content stream may use, the
// predictors of /DecodeParms, and deflate at the best compression level.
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

// Decodes one stage of a stream for rewriting: the filter (full or abbreviated name) with its
// parameters (nil when none: predictors are undone, /EarlyChange is honoured). False when
// the filter or a parameter is not supported, the data is corrupt (a bad checksum or a
// missing end of Flate data too) or the result would pass maxOutput bytes.
bool DecodeStage(std::string_view input, std::string_view filterName, const TQuillaDictionaryObject* parms,
                 std::string& output, std::size_t maxOutput);

// zlib format at level 9.
std::string DeflateBest(std::string_view data);

} // namespace quilla
