#pragma once
// Stream filters of the merge engine: its decode policy over the shared codec kernels (see
// DecodePolicy.h), and deflate at the best compression level. The merge decodes no page content
// of its own; decoding serves checks of what it wrote.
#include "QuillaObjects.h"

#include <string>
#include <string_view>

namespace quilla {

// Appends input decoded by one filter to output. A name that contains "FlateDecode",
// "LZWDecode", "ASCIIHexDecode", "ASCII85Decode" or "RunLengthDecode" in any case names that
// filter; any other name appends nothing. /DecodeParms are not read (LZW uses early change 1).
// Damaged data raises "Illegal character <xx>" for a byte outside ASCIIHex or ASCII85 data,
// else "error".
void DecodeStreamData(std::string_view input, std::string& output, std::string_view filterName);

// zlib format at level 9.
std::string DeflateBest(std::string_view data);

} // namespace quilla
