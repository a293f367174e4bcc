/*
 * Decodes RunLength data into r.bytes until the 128 marker, the end of the input or the budget,
 * whichever comes first. On OverBudget the output is filled exactly to the budget. On Truncated it
 * keeps the bytes that were there.
 */
#include "RunLength.h"

#include <algorithm>

namespace pdfsyntax {

DecodeResult RunLengthDecode(std::string_view in, std::size_t budget) {
    DecodeResult r;
    std::string& out = r.bytes;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned len = static_cast<unsigned char>(in[i++]);
        if (len == 128) break;
        std::size_t n;
        if (len < 128) {
            n = std::min<std::size_t>(len + 1u, in.size() - i);
            // out.size() never exceeds budget, since every append is capped at budget -
            // out.size(), so this subtraction cannot wrap.
            if (n > budget - out.size()) {
                out.append(in.data() + i, budget - out.size());
                r.status = DecodeStatus::OverBudget;
                break;
            }
            out.append(in.data() + i, n);
            i += n;
            if (n < len + 1u) r.status = DecodeStatus::Truncated;
        } else {
            if (i >= in.size()) {
                r.status = DecodeStatus::Truncated;
                break;
            }
            // For example, 255 repeats the byte twice and 129 repeats it 128 times.
            n = 257u - len;
            if (n > budget - out.size()) {
                out.append(budget - out.size(), in[i]);
                r.status = DecodeStatus::OverBudget;
                break;
            }
            out.append(n, in[i++]);
        }
    }
    return r;
}

} // namespace pdfsyntax
