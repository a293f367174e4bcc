// Undoing the predictors of Flate and LZW data: TIFF horizontal differencing (2) and the PNG row
// filters (10..15, one filter-type byte before each row).
#pragma once

#include "DecodeParams.h"
#include "DecodeResult.h"

#include <string>

namespace pdfsyntax {

// Rows are /Columns pixels of /Colors samples of /BitsPerComponent bits (1, 2, 4, 8 or 16;
// anything else counts as 8). A predictor below 2 or from 3 to 9 leaves the data as it is.
// Truncated when the last row is short (it is undone as far as it goes); Corrupt when a PNG
// row names no filter type 0..4 (the row is taken as it stands). The output is never longer
// than the input, so no budget applies.
DecodeResult UndoPredictor(std::string data, const DecodeParams& p);

} // namespace pdfsyntax
