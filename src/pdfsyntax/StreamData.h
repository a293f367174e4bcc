// Where a stream's data begins and ends in the file. /Length is checked against what follows
// the data rather than trusted: many writers get it wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pdfsyntax {

// The start of the data after the "stream" keyword that ends at keywordEnd: NUL, TAB, FF and
// space are stepped over, then one line end (CR LF, LF or a lone CR). lineEnd tells whether
// there was one.
std::size_t StreamDataStart(std::string_view data, std::size_t keywordEnd, bool& lineEnd);

// Whether length bytes of data from dataStart end the stream: after them and white space comes
// a word starting with "end" ("endstream", or a damaged form of it such as "endstrea" or
// "endobj", where searching for the next "endstream" could run on into the next object).
// Returns the offset of that word, or npos.
std::size_t EndWordAfterLength(std::string_view data, std::size_t dataStart, std::uint64_t length);

// The end of data that runs up to the "endstream" keyword at keyword: the NUL, TAB, FF and space
// bytes and the one line end right before the keyword are not data.
std::size_t DataEndBeforeKeyword(std::string_view data, std::size_t dataStart, std::size_t keyword);

} // namespace pdfsyntax
