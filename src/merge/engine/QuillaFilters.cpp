/*
 * Implements the two helpers declared in QuillaFilters.h: one decode step through the shared
 * decode kernel under the merge policy, with its result turned into exceptions, and deflate at
 * level 9.
 */
#include "QuillaFilters.h"

#include "DecodePolicy.h"
#include "Flate.h"

#include <cstdio>

namespace quilla {

void DecodeStreamData(std::string_view input, std::string& output, std::string_view filterName)
{
    pdfsyntax::DecodeResult r = pdfsyntax::DecodeFilter(filterName, input, {}, pdfsyntax::kMergeDecodePolicy);
    // A bad byte is reported first, as two hex digits; byte 0x7b gives "Illegal character <7b>".
    if (r.illegalByte >= 0) {
        char text[32];
        std::snprintf(text, sizeof text, "Illegal character <%02x>", r.illegalByte);
        throw EQuillaError(text);
    }
    if (r.status != pdfsyntax::DecodeStatus::Ok)
        throw EQuillaError("error");
    output += r.bytes;
}

std::string DeflateBest(std::string_view data)
{
    std::string out = pdfsyntax::Deflate(data, 9);
    // Empty output counts as failure, so deflating an empty input also throws.
    if (out.empty())
        throw EQuillaError("error");
    return out;
}

} // namespace quilla
