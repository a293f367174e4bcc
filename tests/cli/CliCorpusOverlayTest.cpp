// Overlay mode on page 1 of every corpus file that opens in both engines: vellumark page --mode
// overlay with the default marks (the seal and the text at the displayed page's top-left corner).
// The copy passes qpdf --check, keeps every word of the page as text, and MuPDF draws it at
// 96 dpi as the source outside the marks (exactly when the marks are opaque) and like the patch
// output of the same settings inside.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "RenderCompare.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Both default marks lie at the displayed page's top-left: the 166-pixel seal and the text over
// it. Everything right of or below this corner (plus a pixel of smoothing) is untouched page.
constexpr int kMarkCorner = 168;

// Sources whose patch output cannot stand for the page under the marks: file -> why.
const std::map<std::string, std::string> kPatchUnlikeSource = {
    {"pdfsamples-imagemagick-images.pdf",
     "QtPdf draws the 3.84-point page white where MuPDF draws its dark picture; the patch is QtPdf's"},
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

std::multiset<std::string> Words(const fs::path& pdf) {
    std::istringstream in(runTool("pdftotext -q -f 1 -l 1 " + shellQuote(pdf.string()) + " -", 120).output);
    std::multiset<std::string> words;
    for (std::string w; in >> w;) words.insert(w);
    return words;
}

const std::uint8_t* Pixel(const Raster& r, int x, int y) {
    return reinterpret_cast<const std::uint8_t*>(r.rgb.data()) + (static_cast<std::size_t>(y) * r.width + x) * 3;
}

class CorpusOverlay : public testing::TestWithParam<std::string> {};

TEST_P(CorpusOverlay, PageOneKeepsItsTextAndLooksLikeThePatchOutput) {
    const std::string file = GetParam();
    const fs::path source = copyCorpusFile(file);
    const fs::path dir = makeTempDir("overlaycorpus");
    const fs::path overlay = dir / "overlay.pdf", patch = dir / "patch.pdf", plain = dir / "plain.pdf",
                   opaque = dir / "opaque.pdf";
    auto page = [&](const fs::path& out, const std::string& extra) {
        const ToolResult r = runTool(shellQuote(VM_VELLUMARK) + " page " + shellQuote(source.string()) + " --page 1 -o " +
                                         shellQuote(out.string()) + " -q --allow-breaking-signature " + extra,
                                     300);
        EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 3) << extra << ": exit " << r.exitCode << ": " << r.output;
        return r.exitCode == 0 || r.exitCode == 3;
    };
    if (!page(overlay, "--mode overlay") || !page(patch, "") || !page(plain, "--no-image --no-text") ||
        !page(opaque, "--mode overlay --image-alpha 255 --text-alpha 255"))
        return;

    const int sourceCheck = runTool("qpdf --check " + shellQuote(plain.string()), 120).exitCode;
    const ToolResult check = runTool("qpdf --check " + shellQuote(overlay.string()), 120);
    if (sourceCheck == 0) EXPECT_EQ(check.exitCode, 0) << check.output;
    else EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 3) << check.output;

    const std::multiset<std::string> before = Words(plain), after = Words(overlay);
    for (const std::string& w : before) EXPECT_GE(after.count(w), before.count(w)) << "lost '" << w << "'";

    const Rendering a = renderPages(Renderer::MuPdf, overlay, 1, 1, 96, dir);
    const Rendering b = renderPages(Renderer::MuPdf, patch, 1, 1, 96, dir);
    const Rendering s = renderPages(Renderer::MuPdf, plain, 1, 1, 96, dir);
    const Rendering n = renderPages(Renderer::MuPdf, opaque, 1, 1, 96, dir);
    if (!s.pages.count(1)) return;   // MuPDF does not draw this source page: nothing to compare
    ASSERT_TRUE(a.pages.count(1) && b.pages.count(1) && n.pages.count(1)) << a.errors << b.errors << n.errors;
    const Raster &o = a.pages.at(1), &p = b.pages.at(1), &src = s.pages.at(1);
    ASSERT_EQ(o.width, src.width);
    ASSERT_EQ(o.height, src.height);
    auto worstOutside = [&](const Raster& r) {
        int worst = 0;
        for (int y = 0; y < r.height; ++y)
            for (int x = y < kMarkCorner ? kMarkCorner : 0; x < r.width; ++x)
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(Pixel(r, x, y)[c] - Pixel(src, x, y)[c]));
        return worst;
    };
    double inside = 0;
    long long insideCount = 0;
    if (p.width == o.width && p.height == o.height)
        for (int y = 0; y < std::min(kMarkCorner, o.height); ++y)
            for (int x = 0; x < std::min(kMarkCorner, o.width); ++x)
                for (int c = 0; c < 3; ++c) {
                    inside += std::abs(Pixel(o, x, y)[c] - Pixel(p, x, y)[c]);
                    ++insideCount;
                }
    // Opaque marks are drawn in the normal blend mode: outside them MuPDF draws the page exactly
    // as the source.
    const Raster& normal = n.pages.at(1);
    ASSERT_EQ(normal.width, src.width);
    ASSERT_EQ(normal.height, src.height);
    EXPECT_EQ(worstOutside(normal), 0) << "opaque marks: the page changed outside the marks";
    // Keyed marks bring the Darken blend mode: a page whose resources use a blend mode anywhere is
    // drawn by MuPDF as a transparency group, and its colours elsewhere then round differently by a
    // few levels (up to 4 on the corpus; none with the same marks in the normal blend mode).
    EXPECT_LE(worstOutside(o), 4) << "the page changed outside the marks";
    const double mean = insideCount ? inside / double(insideCount) : 0;
    std::cout << file << ": mean difference to the patch output under the marks " << mean << "\n";
    if (auto known = kPatchUnlikeSource.find(file); known != kPatchUnlikeSource.end()) {
        std::cout << file << ": not compared under the marks (" << known->second << ")\n";
        return;
    }
    // The patch output shows a raster copy of the page under the marks; fine text drawn by
    // another renderer differs from it by several levels on its own.
    EXPECT_LE(mean, 12.0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusOverlay, testing::ValuesIn(Files()), TestName);

} // namespace
