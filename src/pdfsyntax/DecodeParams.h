// The decode parameters the codecs read from a stream's /DecodeParms: the predictor and its row
// geometry (Flate and LZW), and LZW's early change.
#pragma once

namespace pdfsyntax {

struct DecodeParams {
    int predictor = 1;   // 1: none; 2: TIFF horizontal differencing; 10..15: PNG row filters
    int colors = 1;
    int bitsPerComponent = 8;
    int columns = 1;
    int earlyChange = 1;
};

} // namespace pdfsyntax
