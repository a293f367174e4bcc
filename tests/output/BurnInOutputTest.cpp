// Burn-in mode end to end: the patches are stamped as in patch mode and what the page drew under
// them leaves the file. An independent reader (MuPDF) must show the same page as the patch output
// of the same settings, apart from anti-aliased patch edges; the result passes qpdf; with the
// patch images' drawing taken out again, the patch areas are blank.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "../pdfedit/output_fixtures.h"
#include "DocumentWriter.h"
#include "ImageConvert.h"
#include "PageComposer.h"
#include "PageTree.h"
#include "PageView.h"
#include "PdfDocument.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "RendererApp.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Text lines in Helvetica (with its widths) over a grey band, a coloured box, a stroked path and a
// small inline image, so that marks fall on text, paths and images.
std::string BurnPage(const std::string& pageEntries) {
    std::string content =
        "0.6 g 0 300 612 40 re f 0.2 0.5 0.8 rg 300 500 200 150 re f 1 0 0 RG 4 w 20 20 m 590 770 l S\n"
        "q 120 0 0 90 60 640 cm BI /W 2 /H 2 /CS /G /BPC 8 ID \x10\x80\xC0\xF0 EI Q\n"
        "0 g BT /F1 22 Tf 26 TL 40 760 Td\n";
    for (int line = 0; line < 28; ++line)
        content += "(Line " + std::to_string(line) + " burn takes every word under the mark away) '\n";
    content += "ET";
    std::string widths;
    // Helvetica's widths for codes 32..126.
    static const int kHelvetica[] = {
        278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
        556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
        722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278,
        278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
        556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};
    for (int w : kHelvetica) widths += std::to_string(w) + ' ';
    return outfix::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R " + pageEntries + " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 126 /Widths [" + widths +
             "] /FontDescriptor 6 0 R >>",
         "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 931] /ItalicAngle 0 "
         "/Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>"},
        "/Root 1 0 R");
}

watermark::WatermarkSettings markSettings(int textX, int textY, int angle) {
    watermark::WatermarkSettings s;
    s.image.x = 40;
    s.image.y = 60;
    s.image.transparency = 254;
    s.text.text = QStringLiteral("水印 Burn 123");
    s.text.font.height = -40;
    s.text.font.color = 0x00C00000;
    s.text.x = textX;
    s.text.y = textY;
    s.text.transparency = 254;
    s.text.angle = angle;
    return s;
}

output::StampOptions stampOptions(const fs::path& source, const fs::path& out, const OpenedPdf& pdf,
                                  const watermark::WatermarkSettings& s, watermark::MarkMode mode) {
    output::StampOptions o;
    o.sourcePath = source.string();
    o.sourceBytes = PdfRenderer::DocumentSourceBytes(pdf.doc);
    o.outputPath = out.string();
    o.pageCount = pdf.pages();
    o.allPages = true;
    for (int p = 1; p <= o.pageCount; ++p) o.keptPages.push_back(p);
    o.mode = mode;
    o.compose = output::RendererComposer(pdf.doc, o.ppi, s);
    return o;
}

imaging::Bitmap mupdf(const fs::path& pdf, int page) {
    const fs::path png = pdf.parent_path() / (pdf.stem().string() + "-" + std::to_string(page) + ".png");
    const auto r = runTool("mutool draw -q -r 96 -o " + shellQuote(png.string()) + " " + shellQuote(pdf.string()) +
                               " " + std::to_string(page),
                           120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ImageToBitmap(QImage(QString::fromStdString(png.string())));
}

void expectQpdfClean(const fs::path& pdf) {
    const auto r = runTool("qpdf --check " + shellQuote(pdf.string()), 60);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The patches of page `index` on the rendered page, cut to it.
std::vector<imaging::Rect> patchRects(PdfRenderer::FPDF_DOCUMENT doc, int index, const watermark::WatermarkSettings& s) {
    const output::ComposedPage page = output::ComposeRenderedPage(doc, index, 96, s);
    std::vector<imaging::Rect> out;
    for (const auto* list : {&page.imagePatches, &page.textPatches})
        for (const imaging::Rect& r : *list) {
            const imaging::Rect cut = imaging::ClipToPage(r, page.width, page.height);
            if (!cut.empty()) out.push_back(cut);
        }
    return out;
}

bool inside(const std::vector<imaging::Rect>& rects, int x, int y, int grow = 0) {
    for (const imaging::Rect& r : rects)
        if (x >= r.left - grow && x < r.right + grow && y >= r.top - grow && y < r.bottom + grow) return true;
    return false;
}

// Within `width` pixels of a patch edge.
bool nearEdge(const std::vector<imaging::Rect>& rects, int x, int y, int width) {
    return inside(rects, x, y, width) && !inside(rects, x, y, -width);
}

// The boxes of the words pdftotext finds on page 1, in pixels at 96 PPI of the displayed page.
struct WordBox {
    double x0, y0, x1, y1;
    std::string text;
};
std::vector<WordBox> wordBoxes(const fs::path& pdf) {
    const auto r = runTool("pdftotext -q -cropbox -bbox -f 1 -l 1 " + shellQuote(pdf.string()) + " -", 60);
    std::vector<WordBox> out;
    for (std::size_t at = r.output.find("<word "); at != std::string::npos; at = r.output.find("<word ", at + 1)) {
        double x0, y0, x1, y1;
        if (std::sscanf(r.output.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1) != 4)
            continue;
        const std::size_t text = r.output.find('>', at) + 1;
        const double k = 96.0 / 72;
        out.push_back({x0 * k, y0 * k, x1 * k, y1 * k, r.output.substr(text, r.output.find('<', text) - text)});
    }
    return out;
}

// Whether every pixel the word's box reaches into lies in a patch.
bool wordUnder(const WordBox& w, const std::vector<imaging::Rect>& patches) {
    for (int y = int(std::floor(w.y0)); y < int(std::ceil(w.y1)); ++y)
        for (int x = int(std::floor(w.x0)); x < int(std::ceil(w.x1)); ++x)
            if (!inside(patches, x, y)) return false;
    return true;
}

// The file with the patch images' drawing taken out of page 1 (its engine stream emptied).
std::string WithoutPatches(const std::string& bytes) {
    pdfedit::TPDFDocument doc;
    EXPECT_EQ(doc.LoadFromData(bytes, ""), pdfedit::lrOpened);
    EXPECT_TRUE(doc.PageTree().SelectTreePage(1));
    doc.PageTree().ContentText().clear();
    doc.PageTree().StoreContent();
    std::ostringstream out;
    EXPECT_TRUE(pdfedit::SaveToStream(doc, out).ok);
    return out.str();
}

struct BurnCase {
    const char* what;
    const char* pageEntries;
    int textX, textY, angle;
    bool tiled = false;
};

} // namespace

class BurnInAgainstPatch : public ::testing::TestWithParam<BurnCase> {};

TEST_P(BurnInAgainstPatch, LooksLikeThePatchOutputAndLeavesHolesWithoutThePatches) {
    RendererApp();
    const BurnCase c = GetParam();
    const fs::path dir = makeTempDir("burnin");
    const fs::path source = dir / "in.pdf", patch = dir / "patch.pdf", burnt = dir / "burnt.pdf", holes = dir / "holes.pdf";
    writeFile(source, BurnPage(c.pageEntries));
    watermark::WatermarkSettings s = markSettings(c.textX, c.textY, c.angle);
    s.tile.enabled = c.tiled;
    OpenedPdf src(source);
    ASSERT_EQ(src.pages(), 1);
    output::SaveWatermarkedPdf(stampOptions(source, patch, src, s, watermark::MarkMode::Patch));
    output::SaveWatermarkedPdf(stampOptions(source, burnt, src, s, watermark::MarkMode::BurnIn));
    expectQpdfClean(burnt);
    const std::vector<imaging::Rect> patches = patchRects(src.doc, 0, s);
    ASSERT_FALSE(patches.empty());
    // No word is left wholly under the patches (the glyphs of a word that cross a patch edge stay,
    // clipped), and the words clear of the marks are all still there.
    const auto before = wordBoxes(source), after = wordBoxes(burnt);
    int under = 0, clear = 0;
    for (const WordBox& w : before) {
        under += wordUnder(w, patches);
        bool touches = false;
        for (int y = int(w.y0) - 1; y <= int(w.y1) + 1 && !touches; ++y)
            for (int x = int(w.x0) - 1; x <= int(w.x1) + 1 && !touches; ++x) touches = inside(patches, x, y);
        if (touches) continue;
        ++clear;
        bool kept = false;
        for (const WordBox& v : after) kept = kept || (v.text == w.text && std::abs(v.x0 - w.x0) < 0.1 && std::abs(v.y0 - w.y0) < 0.1);
        EXPECT_TRUE(kept) << c.what << ": '" << w.text << "' moved or went missing";
    }
    EXPECT_GT(under, 3) << c.what << ": the marks should cover some words of the page";
    EXPECT_GT(clear, c.tiled ? 10 : 100) << c.what;
    for (const WordBox& w : after)
        EXPECT_FALSE(wordUnder(w, patches)) << c.what << ": '" << w.text << "' at " << w.x0 << ", " << w.y0 << " - " << w.x1 << ", " << w.y1 << " is under the marks";

    const imaging::Bitmap a = mupdf(patch, 1), b = mupdf(burnt, 1);
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    double total = 0;
    int seamPixels = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const int d = std::abs(a.pixel(x, y)[ch] - b.pixel(x, y)[ch]);
                total += d;
                if (d > 24 && !nearEdge(patches, x, y, 1)) ++seamPixels;
            }
    EXPECT_LE(total / (3.0 * a.width() * a.height()), 1.0) << c.what;
    EXPECT_EQ(seamPixels, 0) << c.what << ": pixels differ away from the patch edges";

    // Without the patch images, nothing of the page shows where they were.
    writeFile(holes, WithoutPatches(readFile(burnt)));
    expectQpdfClean(holes);
    const imaging::Bitmap h = mupdf(holes, 1);
    int shown = 0;
    for (int y = 0; y < h.height(); ++y)
        for (int x = 0; x < h.width(); ++x)
            if (inside(patches, x, y, -1) && h.pixel(x, y)[0] + h.pixel(x, y)[1] + h.pixel(x, y)[2] < 3 * 250) ++shown;
    EXPECT_EQ(shown, 0) << c.what << ": pixels of the page show through the holes";
    // ... and outside them the page is still drawn (the grey band lies outside the marks).
    const imaging::Bitmap plain = mupdf(source, 1);
    int kept = 0, outside = 0;
    for (int y = 0; y < h.height(); ++y)
        for (int x = 0; x < h.width(); ++x)
            if (!inside(patches, x, y, 2)) {
                ++outside;
                kept += std::abs(h.pixel(x, y)[1] - plain.pixel(x, y)[1]) <= 24;
            }
    EXPECT_EQ(kept, outside) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, BurnInAgainstPatch,
    ::testing::Values(BurnCase{"plain page", "/MediaBox [0 0 612 792]", 220, 330, 0},
                      BurnCase{"turned text mark", "/MediaBox [0 0 612 792]", 200, 300, 30},
                      BurnCase{"overlapping marks", "/MediaBox [0 0 612 792]", 60, 80, 0},
                      BurnCase{"page turned 90", "/MediaBox [0 0 612 792] /Rotate 90", 220, 330, 0},
                      BurnCase{"cropped and turned 270", "/MediaBox [0 0 612 792] /CropBox [30 40 580 760] /Rotate 270",
                               150, 200, -20},
                      BurnCase{"tiled turned marks", "/MediaBox [0 0 612 792]", 200, 300, 30, true}));
