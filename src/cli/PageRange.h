#pragma once
// The page-range grammar (PageRangeParser.h) for the options --pages and --keep: a range that
// does not parse or does not fit is bad usage.
#include "PageRangeParser.h"

namespace cli {

using vmutil::PageNumberSpec;
using vmutil::ParsedPageGroup;
using vmutil::ParsedPageRange;

// As the vmutil functions of the same names, throwing UsageError instead.
ParsedPageRange ParsePageRangeSyntax(const std::string& option, const std::string& text);
std::vector<int> ResolvePageRange(const ParsedPageRange& range, int pageCount, const std::string& option);
std::vector<int> ParsePageRange(const std::string& option, const std::string& text, int pageCount);

} // namespace cli
