#pragma once
// Stream filters of the editing engine (decoding only). None of them throws: a failing
// filter yields empty data, or for Flate data errors the bytes inflated so far.
#include <string>
#include <string_view>

namespace pdfedit {

class TPDFDictionary;
class TPDFStream;

namespace filters {

// Predictor parameters (/Predictor, /Colors, /BitsPerComponent, /Columns, /EarlyChange).
struct DecodeParams {
    int predictor = 1;
    int colors = 1;
    int bitsPerComponent = 8;
    int columns = 1;
    int earlyChange = 1;
};
DecodeParams ReadParams(const TPDFDictionary* parms);

// zlib inflate (zlib header expected). Stops at the stream end, a missing-dictionary
// condition or a data error, keeping what was produced; other failures give empty output.
std::string FlateDecode(std::string_view in);
std::string LZWDecode(std::string_view in, int earlyChange);
std::string ASCII85Decode(std::string_view in);
std::string ASCIIHexDecode(std::string_view in);
std::string RunLengthDecode(std::string_view in);
// PNG predictors (10..15) and TIFF predictor 2; anything else returns data unchanged.
std::string UndoPredictor(std::string data, const DecodeParams& p);
// zlib deflate (for SetData with compress).
std::string FlateEncode(std::string_view in);

// Applies one named filter (long or short name); unknown names pass the data through.
std::string ApplyFilter(std::string_view name, std::string data, const TPDFDictionary* parms);

// Decodes data through every filter of dict's /Filter with /DecodeParms or /DP.
std::string DecodeData(const TPDFDictionary& dict, std::string_view data);
// DecodeData with the stream's own dictionary and raw data.
std::string DecodeStream(const TPDFStream& stream);

} // namespace filters
} // namespace pdfedit
