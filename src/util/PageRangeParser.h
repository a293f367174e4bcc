#pragma once
// Page ranges in the syntax users know from qpdf: "1,3,5-9", z for the last page, r1 for the
// last counted backwards, "7-3" running backwards, ":odd" / ":even" at the end keeping the odd
// or even positions of the whole list ("2-10:odd" = 2, 4, 6, 8, 10), and "x" groups that take
// pages out of the group before them ("1-10,x3-4").
//
// The syntax is checked once (ParsePageRangeSyntax, no page count needed); the pages follow
// from a page count (ResolvePageRange). The result is a set: ascending, without repeats.
// The command line (--pages, --keep) and the page-selection dialog's range field share it.
#include <stdexcept>
#include <string>
#include <vector>

namespace vmutil {

// A range that does not parse or does not fit the document; the message starts with the
// `option` the caller named (the command line's option, or a label of the caller's).
class PageRangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PageNumberSpec {
    bool fromEnd = false;   // z = r1
    int number = 1;
};

struct ParsedPageGroup {
    bool exclude = false;   // x...
    PageNumberSpec first;
    PageNumberSpec last;    // the same as first for a single page
    std::string token;      // as written, for messages
};

struct ParsedPageRange {
    std::vector<ParsedPageGroup> groups;
    enum class Parity { All, Odd, Even } parity = Parity::All;
    std::string text;
};

// Throws PageRangeError naming `option` and the token at fault.
ParsedPageRange ParsePageRangeSyntax(const std::string& option, const std::string& text);

// The pages of the range in a document of `pageCount` pages, ascending. Throws PageRangeError for a
// page beyond the last one and for a range that selects no page.
std::vector<int> ResolvePageRange(const ParsedPageRange& range, int pageCount, const std::string& option);

// Both steps at once.
std::vector<int> ParsePageRange(const std::string& option, const std::string& text, int pageCount);

} // namespace vmutil
