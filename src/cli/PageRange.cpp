/*
 * Wraps the vmutil page-range parser so that its PageRangeError reaches the caller as a UsageError
 * with the same message.
 */
#include "PageRange.h"

#include "CliArgs.h"

namespace cli {

ParsedPageRange ParsePageRangeSyntax(const std::string& option, const std::string& text) {
    try {
        return vmutil::ParsePageRangeSyntax(option, text);
    } catch (const vmutil::PageRangeError& e) {
        throw UsageError(e.what());
    }
}

std::vector<int> ResolvePageRange(const ParsedPageRange& range, int pageCount, const std::string& option) {
    try {
        return vmutil::ResolvePageRange(range, pageCount, option);
    } catch (const vmutil::PageRangeError& e) {
        throw UsageError(e.what());
    }
}

// Parses first and then resolves, so a syntax error is reported before the range is checked
// against pageCount.
std::vector<int> ParsePageRange(const std::string& option, const std::string& text, int pageCount) {
    return cli::ResolvePageRange(cli::ParsePageRangeSyntax(option, text), pageCount, option);
}

} // namespace cli
