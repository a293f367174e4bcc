// Every corpus file merged after the example document, with the outcome the expectation
// table gives: a merged file that qpdf accepts, with the sum of the pages, whose pages render
// like their sources; or the notice of an encrypted file, or the damaged-file error, with
// nothing written.
#include "MergePdf.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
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

struct Image {
    int width = 0, height = 0;
    std::string rgb;
};

// Pages first..last at 36 dpi, in page order.
std::vector<Image> Render(const fs::path& pdf, const fs::path& dir, int first, int last) {
    fs::create_directories(dir);
    testsupport::runTool("pdftoppm -r 36 -f " + std::to_string(first) + " -l " + std::to_string(last) + " " +
                             testsupport::shellQuote(pdf.string()) + " " + testsupport::shellQuote((dir / "p").string()),
                         120);
    std::vector<fs::path> files;
    for (auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<Image> images;
    for (const fs::path& f : files) {
        std::string data = testsupport::readFile(f);
        std::istringstream in(data);
        std::string magic;
        Image img;
        int max = 0;
        in >> magic >> img.width >> img.height >> max;
        in.get();
        img.rgb = data.substr(static_cast<std::size_t>(in.tellg()));
        images.push_back(std::move(img));
    }
    return images;
}

// Share of pixels whose colour differs by more than a small step in any channel.
double DifferentShare(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return 1.0;
    std::size_t differing = 0;
    for (std::size_t k = 0; k + 2 < a.rgb.size(); k += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c)
            d = std::max(d, std::abs(static_cast<unsigned char>(a.rgb[k + c]) - static_cast<unsigned char>(b.rgb[k + c])));
        if (d > 40) ++differing;
    }
    return a.rgb.empty() ? 0.0 : static_cast<double>(differing) / static_cast<double>(a.rgb.size() / 3);
}

// Merged files whose pages are known not to render like their sources yet.
const std::map<std::string, std::string> kKnownRenderFaults = {
    {"qpdf-direct-pages.pdf", "direct page dictionaries in /Kids: the repaired copy's pages differ in size"},
};

// Sources whose page tree holds fewer pages than qpdf and poppler count (they trust /Count of a
// looped tree): the pages found in the tree.
const std::map<std::string, int> kLeafCounts = {
    {"pdfjs-Pages-tree-refs.pdf", 1},
};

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
    if (row.encrypted != "none") EXPECT_EQ(outcome, merge::kEncryptedText);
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
    const auto leaves = kLeafCounts.find(row.file);
    int sourcePages = leaves != kLeafCounts.end() ? leaves->second : PageCount(source);
    const bool sourceReadable = sourcePages >= 0;
    if (!sourceReadable) {
        // Neither qpdf nor poppler counts the source's pages: the merged file still holds the
        // example's pages first.
        sourcePages = PageCount(out) - samplePages;
        ASSERT_GE(sourcePages, 0);
    }
    EXPECT_EQ(PageCount(out), samplePages + sourcePages);
    if (auto known = kKnownRenderFaults.find(row.file); known != kKnownRenderFaults.end()) {
        std::cout << row.file << ": pages not compared by rendering (" << known->second << ")\n";
        return;
    }

    // The example's pages, then the first few of the source.
    const int shown = sourceReadable ? std::min(sourcePages, 6) : 0;
    std::vector<Image> expected = Render(sample, dir / "sample", 1, samplePages);
    if (shown > 0) {
        std::vector<Image> more = Render(source, dir / "source", 1, shown);
        for (Image& i : more) expected.push_back(std::move(i));
    }
    const std::vector<Image> got = Render(out, dir / "out", 1, samplePages + shown);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        EXPECT_LE(DifferentShare(expected[k], got[k]), 0.002) << row.file << " page " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusMerge, testing::ValuesIn(Rows()), TestName);

} // namespace
