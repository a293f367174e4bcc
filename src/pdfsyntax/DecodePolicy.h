// The two engines read stream filters in two dialects. Each is a named policy here, and one
// function decodes one filter under a policy with the shared codec kernels.
//
//                          editing engine                 merge engine
//   filter names           long names exactly, and the    any name that contains a long name,
//                          short names Fl LZW AHx A85 RL  in any case; no short names
//   /DecodeParms           predictors after Flate and     not read (the merge decodes no page
//                          LZW; /EarlyChange for LZW      content; its tests read its output)
//   damaged data           the bytes decoded before the   a failure: no bytes
//                          damage (readers show those)
//   any other filter       passes the data on unchanged   gives no bytes
//                          (image codecs stay encoded)
#pragma once

#include "DecodeBudget.h"
#include "DecodeParams.h"
#include "DecodeResult.h"

#include <cstddef>
#include <string_view>

namespace pdfsyntax {

enum class Codec { Flate, Lzw, AsciiHex, Ascii85, RunLength, Other };

struct DecodePolicy {
    bool shortNames;          // Fl, LZW, AHx, A85 and RL name their codecs
    bool containedNames;      // a name names a codec when it contains the long name, any case
    bool readsParams;         // predictors and /EarlyChange come from the decode parameters
    bool keepsDamagedPrefix;  // damaged data gives the bytes before the damage, else none
    bool othersPassThrough;   // a filter that is not one of the five passes its data on
    std::size_t budget;
};

inline constexpr DecodePolicy kEditingDecodePolicy{true, false, true, true, true, kDecodeBudget};
inline constexpr DecodePolicy kMergeDecodePolicy{false, true, false, false, false, kDecodeBudget};

// The codec a filter name stands for under the policy.
Codec CodecNamed(std::string_view filterName, const DecodePolicy& policy);

// Decodes data through one filter. The status is the kernel's (a predictor's when the codec
// itself ended well); the bytes follow the policy: with a damaged status they are the prefix
// the kernel decoded, or empty when the policy does not keep damaged data.
DecodeResult DecodeFilter(std::string_view filterName, std::string_view data, const DecodeParams& params,
                          const DecodePolicy& policy);

} // namespace pdfsyntax
