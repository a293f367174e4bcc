// Burn-in mode on page 1 of every corpus file that opens in both engines: vellumark page --mode
// burn-in with the default marks (the seal and the text at the displayed page's top-left corner).
// The copy passes qpdf --check (as the source does), and MuPDF draws it at 96 dpi like the patch
// output of the same settings: a mean difference of at most one level over the page, and no seam
// wider than a pixel where the page meets the patches (no 2 x 2 block of pixels near the marks
// that the two outputs draw differently).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>

#include "RenderCompare.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// The marks lie in this corner of the displayed page (as in the overlay corpus test); seams can
// only appear there (plus a pixel of smoothing).
constexpr int kMarkCorner = 170;

// Sources MuPDF cannot stand for: file -> why, and the reader used instead.
struct Unlike {
    const char* why;
    Renderer instead;
};
const std::map<std::string, Unlike> kMuPdfUnlike = {
    {"pdfjs-90ms_rksj_h_sample.pdf",
     {"this MuPDF reads the 90ms-RKSJ-H text without its CMap (other glyphs, other advances), so the text after the "
      "removed glyphs lands elsewhere for it alone; Poppler places it where it was",
      Renderer::Poppler}},
};
// Sources whose patch output cannot stand for the page under the marks at all: file -> why.
const std::map<std::string, std::string> kPatchUnlikeSource = {
    {"pdfsamples-imagemagick-images.pdf",
     "QtPdf draws the 3.84-point page white where MuPDF draws its dark picture; the patch is QtPdf's, and burn-in "
     "leaves only the patch"},
};

std::vector<std::string> Files() {
    std::vector<std::string> files;
    for (const auto& row : corpusExpectations())
        if (row.get("edit_open") == "0" && row.get("render_open") == "ok" && row.get("edit_pages") != "0")
            files.push_back(row.get("file"));
    return files;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

int Difference(const Raster& a, const Raster& b, int x, int y) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(a.rgb.data()) + (static_cast<std::size_t>(y) * a.width + x) * 3;
    const auto* q = reinterpret_cast<const std::uint8_t*>(b.rgb.data()) + (static_cast<std::size_t>(y) * b.width + x) * 3;
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(p[c] - q[c]));
    return worst;
}

class CorpusBurnIn : public testing::TestWithParam<std::string> {};

TEST_P(CorpusBurnIn, PageOnePassesQpdfAndLooksLikeThePatchOutput) {
    const std::string file = GetParam();
    const fs::path source = copyCorpusFile(file);
    const fs::path dir = makeTempDir("burncorpus");
    const fs::path burnt = dir / "burnt.pdf", patch = dir / "patch.pdf", plain = dir / "plain.pdf";
    auto page = [&](const fs::path& out, const std::string& extra) {
        const ToolResult r = runTool(shellQuote(VM_VELLUMARK) + " page " + shellQuote(source.string()) + " --page 1 -o " +
                                         shellQuote(out.string()) + " -q --allow-breaking-signature " + extra,
                                     300);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << extra << ": exit " << r.exitCode << ": " << r.output;
        return r.exitCode == 0 || r.exitCode == 3;
    };
    if (!page(burnt, "--mode burn-in") || !page(patch, "") || !page(plain, "--no-image --no-text")) return;

    const int sourceCheck = runTool("qpdf --check " + shellQuote(plain.string()), 120).exitCode;
    const ToolResult check = runTool("qpdf --check " + shellQuote(burnt.string()), 120);
    if (sourceCheck == 0) EXPECT_EQ(check.exitCode, 0) << check.output;
    else EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;

    if (auto known = kPatchUnlikeSource.find(file); known != kPatchUnlikeSource.end()) {
        std::cout << file << ": not compared (" << known->second << ")\n";
        return;
    }
    Renderer reader = Renderer::MuPdf;
    if (auto unlike = kMuPdfUnlike.find(file); unlike != kMuPdfUnlike.end()) {
        std::cout << file << ": drawn by " << rendererName(unlike->second.instead) << " (" << unlike->second.why << ")\n";
        reader = unlike->second.instead;
    }
    const Rendering a = renderPages(reader, burnt, 1, 1, 96, dir);
    const Rendering b = renderPages(reader, patch, 1, 1, 96, dir);
    if (!b.pages.count(1)) return;   // the reader does not draw this page: nothing to compare
    ASSERT_TRUE(a.pages.count(1)) << a.errors;
    const Raster &o = a.pages.at(1), &p = b.pages.at(1);
    ASSERT_EQ(o.width, p.width);
    ASSERT_EQ(o.height, p.height);
    double total = 0;
    int blocks = 0;
    for (int y = 0; y < o.height; ++y)
        for (int x = 0; x < o.width; ++x) {
            total += Difference(o, p, x, y);
            if (x + 1 < std::min(o.width, kMarkCorner) && y + 1 < std::min(o.height, kMarkCorner) && Difference(o, p, x, y) > 16 && Difference(o, p, x + 1, y) > 16 &&
                Difference(o, p, x, y + 1) > 16 && Difference(o, p, x + 1, y + 1) > 16)
                ++blocks;
        }
    const double mean = total / (double(o.width) * o.height);
    std::cout << file << ": mean difference to the patch output " << mean << ", blocks " << blocks << "\n";
    EXPECT_LE(mean, 1.0);
    // Away from the marks MuPDF may draw a line's text after removed glyphs a pixel off: it advances
    // 0.278 em for a glyph whose /Widths entry is 277.8, while the TJ numbers follow /Widths; the
    // hundredth of a point can move a glyph across MuPDF's pixel grid. Only the marks' corner is
    // held to no seam.
    EXPECT_EQ(blocks, 0) << "burn-in draws a seam along the patches";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusBurnIn, testing::ValuesIn(Files()), TestName);

} // namespace
