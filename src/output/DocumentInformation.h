#pragma once
// What the text watermark's variables take from a PDF itself: its title and author (the
// information dictionary, else the XMP packet) and its page labels (/PageLabels), read by the
// editing engine from the bytes the document was opened from.
#include <memory>
#include <string>

#include "MarkVariables.h"

namespace output {

// A MarkDocument for the bytes of a PDF: `pageCount` pages, the file name from `path`, the
// save time `saved`; title, author and labels only when `withInformation` (the text uses
// them: reading them parses the document). A document the engine cannot read has none of them.
watermark::MarkDocument ReadMarkDocument(const std::string& bytes, const std::string& password, const std::string& path,
                                         int pageCount, bool withInformation, const QDateTime& saved);

// The label of each page from a /PageLabels number tree, given as the pairs (first page index,
// label dictionary) it lists: /S D (decimal), R or r (roman upper or lower), A or a (letters:
// A..Z, then AA..ZZ, ...), no /S: the prefix alone; /P the prefix, /St the first number (1).
struct LabelRange {
    int firstPage = 0;
    std::string style;    // "D", "R", "r", "A", "a" or ""
    std::string prefix;   // UTF-8
    int start = 1;
};
std::string PageLabel(const std::vector<LabelRange>& ranges, int pageIndex);

} // namespace output
