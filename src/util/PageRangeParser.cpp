/*
 * Turns page-range text into a list of page numbers in two steps: ParsePageRangeSyntax splits the
 * text at commas into groups of two PageNumberSpec ends each, and ResolvePageRange turns those
 * ends into pages once the page count is known. Exclusion groups only cut pages from the plain
 * group just before them. The parity suffix then thins the combined list by position. Every
 * failure is a PageRangeError whose text begins with the caller's option.
 */
#include "PageRangeParser.h"

#include <algorithm>
#include <cctype>
#include <set>


namespace vmutil {

namespace {

bool allDigits(const std::string& s) {
    // False for an empty string, so a bare "r" or an empty side of a dash is rejected.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "z" keeps the default number 1 with fromEnd set, so it means the same as "r1". At most 9 digits
// fit in an int, so std::stoi cannot overflow.
PageNumberSpec parseNumber(const std::string& option, const std::string& text, const std::string& token) {
    PageNumberSpec n;
    std::string digits = text;
    if (text == "z") {
        n.fromEnd = true;
        return n;
    }
    if (!text.empty() && text[0] == 'r') {
        n.fromEnd = true;
        digits = text.substr(1);
    }
    if (!allDigits(digits) || digits.size() > 9)
        throw PageRangeError(option + ": '" + token + "' is not a page or a range (like 3, 5-9, z, r2)");
    n.number = std::stoi(digits);
    if (n.number == 0)
        throw PageRangeError(option + ": '" + token + "': pages count from 1" + (n.fromEnd ? " (r1 is the last)" : ""));
    return n;
}

// For 10 pages, r1 gives 10 and r3 gives 8.
int pageOf(const PageNumberSpec& n, int pageCount) { return n.fromEnd ? pageCount + 1 - n.number : n.number; }

} // namespace

ParsedPageRange ParsePageRangeSyntax(const std::string& option, const std::string& text) {
    ParsedPageRange range;
    range.text = text;
    std::string body = text;
    // Only one suffix is stripped: "1-5:odd" leaves the body "1-5".
    for (const auto& [suffix, parity] : {std::pair{":odd", ParsedPageRange::Parity::Odd},
                                         std::pair{":even", ParsedPageRange::Parity::Even}}) {
        const std::string s(suffix);
        if (body.size() >= s.size() && body.compare(body.size() - s.size(), s.size(), s) == 0) {
            body.erase(body.size() - s.size());
            range.parity = parity;
            break;
        }
    }
    if (body.empty()) throw PageRangeError(option + ": the range '" + text + "' is empty");
    size_t start = 0;
    // Using <= means a trailing comma yields a final empty token, which is reported. "1,,2" is
    // reported the same way.
    while (start <= body.size()) {
        size_t comma = body.find(',', start);
        if (comma == std::string::npos) comma = body.size();
        const std::string token = body.substr(start, comma - start);
        if (token.empty()) throw PageRangeError(option + ": empty item in '" + text + "'");
        ParsedPageGroup g;
        g.token = token;
        std::string item = token;
        if (item[0] == 'x') {
            g.exclude = true;
            item.erase(0, 1);
            if (range.groups.empty())
                throw PageRangeError(option + ": '" + token + "' excludes pages before any were chosen");
        }
        // Only the first dash splits the item. In "1-2-3" the right side "2-3" then fails as a
        // number, and "-5" fails on its empty left side.
        const auto dash = item.find('-');
        if (dash == std::string::npos) {
            g.first = g.last = parseNumber(option, item, token);
        } else {
            g.first = parseNumber(option, item.substr(0, dash), token);
            g.last = parseNumber(option, item.substr(dash + 1), token);
        }
        range.groups.push_back(g);
        start = comma + 1;
    }
    return range;
}

std::vector<int> ResolvePageRange(const ParsedPageRange& range, int pageCount, const std::string& option) {
    // Plain groups in order, each with the exclusions that follow it taken out.
    std::vector<int> ordered;
    // Holds the latest plain group so that following exclusions affect only it. It is moved into
    // ordered when the next plain group starts.
    std::vector<int> current;
    auto flush = [&] {
        ordered.insert(ordered.end(), current.begin(), current.end());
        current.clear();
    };
    for (const ParsedPageGroup& g : range.groups) {
        const int from = pageOf(g.first, pageCount), to = pageOf(g.last, pageCount);
        for (int p : {from, to})
            if (p < 1 || p > pageCount)
                throw PageRangeError(option + ": '" + g.token + "' lies outside the document's pages 1-" +
                                 std::to_string(pageCount));
        std::vector<int> pages;
        // Walks from first to last inclusive in either direction. "7-3" gives 7,6,5,4,3, and a
        // single page gives one entry.
        const int step = from <= to ? 1 : -1;
        for (int p = from;; p += step) {
            pages.push_back(p);
            if (p == to) break;
        }
        // In "1-3,5-9,x2" the x2 searches only 5..9, so page 2 is kept.
        if (g.exclude) {
            const std::set<int> out(pages.begin(), pages.end());
            current.erase(std::remove_if(current.begin(), current.end(), [&](int p) { return out.count(p) > 0; }),
                          current.end());
        } else {
            flush();
            current = std::move(pages);
        }
    }
    flush();
    std::set<int> chosen;
    // Parity counts positions in the combined list before duplicates go. "7-3:even" takes indexes
    // 1 and 3, that is 6 and 4, and returns {4, 6}.
    for (size_t i = 0; i < ordered.size(); ++i) {
        const bool oddPosition = i % 2 == 0;  // positions count from 1
        if (range.parity == ParsedPageRange::Parity::Odd && !oddPosition) continue;
        if (range.parity == ParsedPageRange::Parity::Even && oddPosition) continue;
        chosen.insert(ordered[i]);
    }
    // For example, "1:even" or "1-3,x1-3" leave nothing.
    if (chosen.empty()) throw PageRangeError(option + ": the range '" + range.text + "' selects no page");
    return {chosen.begin(), chosen.end()};
}

std::vector<int> ParsePageRange(const std::string& option, const std::string& text, int pageCount) {
    return ResolvePageRange(ParsePageRangeSyntax(option, text), pageCount, option);
}

} // namespace vmutil
