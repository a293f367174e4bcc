// Reading a classic cross-reference table: subsection headers "first count", their rows, and
// the "trailer" keyword after them. What a reader does with a row, and how it treats a table
// that breaks off, is its own affair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pdfsyntax {

// How rows are read.
enum class XrefRowFormat : std::uint8_t {
    FixedWidth,  // 10-digit offset at column 0, 5-digit generation at 11, n or f at 17; rows are
                 // 18 bytes followed by any CR, LF and space (the editing engine)
    Tokens,      // offset, generation and n or f as three tokens (the merge engine)
};

struct XrefRow {
    std::int64_t offset = 0;
    std::int64_t generation = 0;
    bool inUse = false;   // n (in use) or f (free)
};

class XrefTableScanner {
public:
    // pos: just after the "xref" keyword.
    XrefTableScanner(std::string_view data, std::size_t pos, XrefRowFormat format)
        : data_(data), pos_(pos), format_(format) {}

    enum class Header : std::uint8_t {
        Subsection,  // first and count are set
        Trailer,     // the line holds "trailer" (or starts a comment): the table ends
        Malformed,
    };
    // The next subsection header: two unsigned numbers on one line.
    Header NextSubsection(std::int64_t& first, std::int64_t& count);

    enum class Row : std::uint8_t {
        Read,
        Ended,      // the table breaks off where a row should be: the data ends, or "trailer" stands there
        Malformed,
    };
    Row NextRow(XrefRow& row);

    // The offset of the "trailer" keyword at or after the current position, looked for in
    // the next kTrailerReach bytes; npos when there is none.
    std::size_t FindTrailer() const;
    static constexpr std::size_t kTrailerReach = 10240;

    std::size_t Pos() const { return pos_; }

private:
    Row FixedWidthRow(XrefRow& row);
    Row TokenRow(XrefRow& row);

    std::string_view data_;
    std::size_t pos_;
    XrefRowFormat format_;
};

} // namespace pdfsyntax
