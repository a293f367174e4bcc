// Every corpus file merged after the example document, with the outcome the expectation
// table gives: a merged file that qpdf accepts, with the sum of the pages, whose pages render
// like their sources; or the notice of an encrypted file, or the damaged-file error, with
// nothing written.
#include "MergePdf.h"

#include "RenderCompare.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Row {
    std::string file, merge, renderOpen, encrypted;
};

std::vector<Row> Rows() {
    std::map<std::string, std::string> encryption;
    std::ifstream manifest(testsupport::corpusDir() / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '\t');) cols.push_back(c);
        if (cols.size() >= 8) encryption[cols[0]] = cols[7];
    }
    std::vector<Row> rows;
    for (const auto& r : testsupport::corpusExpectations())
        rows.push_back({r.get("file"), r.get("merge"), r.get("render_open"), encryption[r.get("file")]});
    return rows;
}

void PrintTo(const Row& r, std::ostream* os) { *os << r.file; }

std::string TestName(const testing::TestParamInfo<Row>& info) {
    std::string n = info.param.file;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

int PageCount(const fs::path& p) {
    auto r = testsupport::runTool("qpdf --show-npages " + testsupport::shellQuote(p.string()), 60);
    int n = (r.exitCode == 0 || r.exitCode == 3) ? std::atoi(r.output.c_str()) : 0;
    if (n > 0) return n;
    // qpdf finds no pages in some damaged files that poppler reads.
    auto info = testsupport::runTool("pdfinfo " + testsupport::shellQuote(p.string()), 60);
    const std::size_t at = info.output.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.output.c_str() + at + 6);
}

// Merged files whose pages do not render like their sources yet: the source pages that change
// in the merged file, and why. A listed page that renders alike again fails the test, so the
// entry goes once the merge is mended.
struct KnownFault {
    std::set<int> pages;
    std::string reason;
};
const std::map<std::string, KnownFault> kKnownRenderFaults = {};

std::string PageList(const std::set<int>& pages) {
    std::string s;
    for (int p : pages) {
        if (!s.empty()) s += ',';
        s += std::to_string(p);
    }
    return s.empty() ? "none" : s;
}

class CorpusMerge : public testing::TestWithParam<Row> {};

TEST_P(CorpusMerge, GivesTheExpectedOutcome) {
    const Row& row = GetParam();
    const fs::path dir = testsupport::makeTempDir("corpus-merge");
    const fs::path sample = dir / "sample.pdf";
    fs::copy_file(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", sample);
    const fs::path source = testsupport::copyCorpusFile(row.file);
    const fs::path out = dir / "merged.pdf";

    std::string outcome = "ok";
    try {
        merge::MergePdfFiles({sample.string(), source.string()}, out.string());
    } catch (const merge::MergeError& e) {
        outcome = e.message();
        EXPECT_EQ(e.path(), source.string());
    }
    EXPECT_EQ(outcome, row.merge);
    if (row.encrypted != "none") {
        EXPECT_EQ(outcome, merge::kEncryptedText);
    }
    if (outcome != "ok") {
        EXPECT_FALSE(fs::exists(out));
        return;
    }

    auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 120);
    auto sourceCheck = testsupport::runTool("qpdf --check " + testsupport::shellQuote(source.string()), 120);
    if (sourceCheck.exitCode == 0)
        EXPECT_EQ(check.exitCode, 0) << check.output;
    else
        EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;

    const int samplePages = PageCount(sample);
    const auto tree = testsupport::corpusTreePageCounts().find(row.file);
    int sourcePages = tree != testsupport::corpusTreePageCounts().end() ? tree->second : PageCount(source);
    const bool sourceCounted = sourcePages >= 0;
    if (!sourceCounted) {
        // Neither qpdf nor poppler counts the source's pages: the merged file still holds the
        // example's pages first.
        sourcePages = PageCount(out) - samplePages;
        ASSERT_GE(sourcePages, 0);
    }
    EXPECT_EQ(PageCount(out), samplePages + sourcePages);

    // The example's pages, then the source's first pages, each like its own.
    testsupport::RenderCompareOptions head;
    head.pages = samplePages;
    const auto first = testsupport::compareRenderedPages(sample, out, head);
    EXPECT_EQ(first.compared, samplePages);
    EXPECT_TRUE(first.changed.empty()) << "the example's pages:\n" << first.describe();
    if (sourcePages == 0) return;
    testsupport::RenderCompareOptions rest = testsupport::corpusCompareOptions(row.file);
    rest.outputFirst = samplePages + 1;
    rest.pages = std::min(rest.pages, sourcePages);
    const auto cmp = testsupport::compareRenderedPages(source, out, rest);
    if (sourceCounted) {
        EXPECT_GT(cmp.compared, 0) << "neither renderer shows a page of the source";
    }
    std::set<int> changed, known;
    for (const auto& page : cmp.changed) changed.insert(page.sourcePage);
    if (auto k = kKnownRenderFaults.find(row.file); k != kKnownRenderFaults.end()) {
        known = k->second.pages;
        std::cout << row.file << ": pages " << PageList(known) << " known to change (" << k->second.reason << ")\n";
    }
    EXPECT_EQ(PageList(changed), PageList(known))
        << cmp.describe() << "source faults, pdftoppm: " << cmp.sourceErrors.at(testsupport::Renderer::Poppler)
        << "source faults, mutool: " << cmp.sourceErrors.at(testsupport::Renderer::MuPdf);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusMerge, testing::ValuesIn(Rows()), TestName);

} // namespace
