#pragma once
// Stream filters of the editing engine: its decode policy over the shared codec kernels (see
// DecodePolicy.h). Decoding never throws: damaged data gives the bytes decoded before the damage,
// a filter that is none of the five passes its data on unchanged.
#include <optional>
#include <string>
#include <string_view>

namespace pdfedit {

class TPDFDictionary;
class TPDFStream;

namespace filters {

// Inflate of zlib data: the bytes up to the end, a data error or the decode budget.
std::string FlateDecode(std::string_view in);
// zlib deflate at zlib's default level (SetData with compress).
std::string FlateEncode(std::string_view in);

// Decodes data through one filter, named in full or short, with its /DecodeParms (may be null).
std::string ApplyFilter(std::string_view name, std::string data, const TPDFDictionary* parms);

// Decodes data through every filter of dict's /Filter with /DecodeParms or /DP.
std::string DecodeData(const TPDFDictionary& dict, std::string_view data);
// DecodeData with the stream's own dictionary and raw data.
std::string DecodeStream(const TPDFStream& stream);
// DecodeStream, or nothing when some filter stopped before the data's end (damaged, truncated,
// over the decode budget): for callers that rewrite the bytes and must not drop a tail.
std::optional<std::string> DecodeStreamWhole(const TPDFStream& stream);

} // namespace filters
} // namespace pdfedit
