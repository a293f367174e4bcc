/*
 * Locates a stream's data in the file. StreamDataStart finds where the data begins after "stream".
 * EndWordAfterLength tests whether /Length lands on an "end" word. DataEndBeforeKeyword walks back
 * from a found "endstream" to where the data ends. None of them throws on an offset at the end of
 * the data.
 */
#include "StreamData.h"

#include "CharClass.h"

namespace pdfsyntax {

namespace {
bool IsPad(char c) { return c == '\0' || c == '\t' || c == '\f' || c == ' '; }
} // namespace

std::size_t StreamDataStart(std::string_view data, std::size_t keywordEnd, bool& lineEnd) {
    const std::size_t n = data.size();
    // Clamps keywordEnd so an offset past the end yields data.size() and lineEnd false.
    std::size_t d = keywordEnd < n ? keywordEnd : n;
    while (d < n && IsPad(data[d])) ++d;
    lineEnd = true;
    if (d < n && data[d] == '\r') {
        ++d;
        if (d < n && data[d] == '\n') ++d;
    } else if (d < n && data[d] == '\n') {
        ++d;
    } else {
        lineEnd = false;
    }
    return d;
}

std::size_t EndWordAfterLength(std::string_view data, std::size_t dataStart, std::uint64_t length) {
    // Compares length against the bytes remaining instead of adding, so a huge 64-bit length
    // cannot overflow the sum.
    if (dataStart > data.size() || length > data.size() - dataStart) return std::string_view::npos;
    std::size_t e = dataStart + static_cast<std::size_t>(length);
    while (e < data.size() && IsWhite(static_cast<unsigned char>(data[e]))) ++e;
    // When e reaches data.size(), compare sees an empty tail and returns nonzero, giving npos.
    return data.compare(e, 3, "end") == 0 ? e : std::string_view::npos;
}

std::size_t DataEndBeforeKeyword(std::string_view data, std::size_t dataStart, std::size_t keyword) {
    std::size_t e = keyword;
    while (e > dataStart && IsPad(data[e - 1])) --e;
    if (e > dataStart && data[e - 1] == '\n') {
        --e;
        if (e > dataStart && data[e - 1] == '\r') --e;
    } else if (e > dataStart && data[e - 1] == '\r') {
        --e;
    }
    return e;
}

} // namespace pdfsyntax
