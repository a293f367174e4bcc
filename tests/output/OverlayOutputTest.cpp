// Overlay mode end to end: the page is left as it is and each watermark is drawn over it as one
// picture with a soft mask. An independent reader (MuPDF) must show the same page as the patch
// output of the same settings: identical outside the marks, within 2 levels on average inside
// them; the text stays text; identical marks are stored once; encryption stays.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <set>
#include <sstream>

#include "../pdfedit/output_fixtures.h"
#include "ImageConvert.h"
#include "OverlayMarks.h"
#include "PageComposer.h"
#include "PageSource.h"
#include "PatchCount.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "RendererApp.h"
#include "StampedPage.h"
#include "TestSupport.h"
#include "WatermarkLayers.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// A page of black text lines on white with a grey band and a coloured box, so that marks fall on
// text, on white and on colour.
std::string TextPage(const std::string& pageEntries) {
    std::string content = "0.6 g 0 300 612 40 re f 0.2 0.5 0.8 rg 300 500 200 150 re f 0 g BT /F1 22 Tf 26 TL 40 760 Td\n";
    for (int line = 0; line < 28; ++line)
        content += "(Line " + std::to_string(line) + " overlay keeps every word sharp and searchable) '\n";
    content += "ET";
    return outfix::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R " + pageEntries +
             " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
}

watermark::WatermarkSettings markSettings(int textTransparency, int angle) {
    watermark::WatermarkSettings s;
    s.image.x = 40;
    s.image.y = 60;
    s.image.transparency = 254;
    s.text.text = QStringLiteral("水印 Overlay 123");
    s.text.font.height = -40;
    s.text.font.color = 0x00C00000;  // blue
    s.text.x = 220;
    s.text.y = 330;
    s.text.transparency = textTransparency;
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
    o.overlay = output::MakeOverlayComposer([s](int) { return s; }, 1);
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

std::set<std::string> words(const fs::path& pdf) {
    const auto r = runTool("pdftotext -q " + shellQuote(pdf.string()) + " -", 60);
    std::istringstream in(r.output);
    std::set<std::string> found;
    for (std::string w; in >> w;) found.insert(w);
    return found;
}

void expectQpdfClean(const fs::path& pdf, const std::string& password = {}) {
    const auto r = runTool("qpdf --check " + (password.empty() ? "" : "--password=" + password + " ") +
                               shellQuote(pdf.string()),
                           60);
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The marks' places on the displayed page at 96 PPI, grown by `grow` pixels.
std::vector<imaging::Rect> markRects(const watermark::WatermarkSettings& s, int width, int height, int grow) {
    const output::OverlayPage page = output::ComposeOverlayPage(s, width, height, 1);
    std::vector<imaging::Rect> rects;
    for (const output::OverlayMark& m : page.marks)
        rects.push_back({m.at.left / m.scale - grow, m.at.top / m.scale - grow, (m.at.right + m.scale - 1) / m.scale + grow,
                         (m.at.bottom + m.scale - 1) / m.scale + grow});
    return rects;
}

bool inside(const std::vector<imaging::Rect>& rects, int x, int y) {
    for (const imaging::Rect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

struct PageCase {
    const char* what;
    const char* pageEntries;
    int textTransparency;
    int angle;
};

} // namespace

class OverlayAgainstPatch : public ::testing::TestWithParam<PageCase> {};

TEST_P(OverlayAgainstPatch, ShowsThePatchOutputsPageAndKeepsTheText) {
    RendererApp();
    const PageCase c = GetParam();
    const fs::path dir = makeTempDir("overlay");
    const fs::path source = dir / "in.pdf";
    writeFile(source, TextPage(c.pageEntries));
    const fs::path patch = dir / "patch.pdf", overlay = dir / "overlay.pdf";
    watermark::WatermarkSettings s = markSettings(c.textTransparency, c.angle);
    s.mode = watermark::MarkMode::Overlay;
    OpenedPdf src(source);
    ASSERT_EQ(src.pages(), 1);
    watermark::WatermarkSettings patchSettings = s;
    patchSettings.mode = watermark::MarkMode::Patch;
    output::SaveWatermarkedPdf(stampOptions(source, patch, src, patchSettings, watermark::MarkMode::Patch));
    output::SaveWatermarkedPdf(stampOptions(source, overlay, src, s, watermark::MarkMode::Overlay));
    expectQpdfClean(overlay);
    // Nothing of the page was turned into pixels: every word of the source is still text.
    const std::set<std::string> sourceWords = words(source), overlayWords = words(overlay);
    for (const std::string& w : sourceWords) EXPECT_TRUE(overlayWords.count(w)) << c.what << ": lost '" << w << "'";

    const imaging::Bitmap a = mupdf(patch, 1), b = mupdf(overlay, 1);
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    const std::vector<imaging::Rect> marks = markRects(s, a.width(), a.height(), 0);
    ASSERT_EQ(marks.size(), 2u) << c.what;
    // Near the marks, and inside the patch output's patches (a raster copy of the page, which
    // another renderer smooths differently), the two may differ.
    std::vector<imaging::Rect> near = markRects(s, a.width(), a.height(), 2);
    const output::ComposedPage patches = output::ComposeRenderedPage(src.doc, 0, 96, patchSettings);
    for (const auto* list : {&patches.imagePatches, &patches.textPatches})
        for (const imaging::Rect& r : *list) near.push_back({r.left - 2, r.top - 2, r.right + 2, r.bottom + 2});
    int worstOutside = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int ch = 0; ch < 3; ++ch)
                if (!inside(near, x, y)) worstOutside = std::max(worstOutside, std::abs(a.pixel(x, y)[ch] - b.pixel(x, y)[ch]));
    EXPECT_LE(worstOutside, 2) << c.what << ": the page changed outside the marks";
    // Inside, the patch output shows a raster copy of the page made by another renderer, so the
    // overlay is held against the overlay preview (marks below 255 combined by Darken) over the
    // same reader's drawing of the source, after a 3 x 3 blur. The picture is drawn at the page's
    // pixels and differs only by the reader's smoothing (about 2 levels); the text is drawn at
    // 3 x and its glyphs, brought down by the reader, differ from the preview's 1 x glyphs by up
    // to about 5. A mark one pixel off differs by far more.
    const imaging::Bitmap expected = watermark::WatermarkedPage(mupdf(source, 1), s);
    for (size_t k = 0; k < marks.size(); ++k) {
        const imaging::Rect cut = imaging::intersect(marks[k], {0, 0, a.width(), a.height()});
        const double limit = k == 0 ? 2.5 : 6.0;
        EXPECT_LE(BlurredMeanDifference(expected, b, cut), limit)
            << c.what << ": mean difference inside mark " << k << " (patch output: " << BlurredMeanDifference(a, b, cut)
            << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OverlayAgainstPatch,
    ::testing::Values(PageCase{"plain page, keyed text", "/MediaBox [0 0 612 792]", 254, 0},
                      PageCase{"plain page, opaque turned text", "/MediaBox [0 0 612 792]", 255, 30},
                      PageCase{"page turned 90", "/MediaBox [0 0 612 792] /Rotate 90", 254, 0},
                      PageCase{"page turned 270, turned text", "/MediaBox [0 0 612 792] /Rotate 270", 200, -20},
                      PageCase{"cropped page", "/MediaBox [0 0 612 792] /CropBox [30 40 580 760]", 254, 0},
                      PageCase{"cropped and turned 180", "/MediaBox [0 0 612 792] /CropBox [30 40 580 760] /Rotate 180",
                               255, 0}));

// Every page with the same marks draws the same image objects: one picture per watermark for the
// whole document, each with its soft mask where it has one.
TEST(OverlayOutput, IdenticalMarksAreStoredOnceForTheDocument) {
    RendererApp();
    const fs::path dir = makeTempDir("overlayonce");
    const fs::path one = dir / "one.pdf", source = dir / "in.pdf", out = dir / "out.pdf";
    writeFile(one, TextPage("/MediaBox [0 0 612 792]"));
    ASSERT_EQ(runTool("qpdf --empty --pages " + shellQuote(one.string()) + " 1,1,1,1 -- " + shellQuote(source.string()), 60)
                  .exitCode,
              0);
    {
        OpenedPdf src(source);
        ASSERT_EQ(src.pages(), 4);
        output::SaveWatermarkedPdf(stampOptions(source, out, src, markSettings(254, 0), watermark::MarkMode::Overlay));
    }
    EXPECT_EQ(patchImagesPerPage(out), (std::vector<int>{2, 2, 2, 2}));
    const std::string qdf = runTool("qpdf --qdf --object-streams=disable " + shellQuote(out.string()) + " -", 60).output;
    auto count = [&](const std::string& what) {
        int n = 0;
        for (size_t at = qdf.find(what); at != std::string::npos; at = qdf.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("/Subtype /Image"), 2) << "one picture per mark";
    EXPECT_EQ(count("/Subtype /Form"), 1) << "one form draws both marks on every page";
    // Both marks are keyed (254): white left-out pixels under Darken need no soft mask, and one
    // graphics state of that opacity serves every page.
    EXPECT_EQ(count("/SMask"), 0);
    EXPECT_EQ(count("/BM /Darken"), 1);
    expectQpdfClean(out);
}

// Pages share the form that draws their marks only where the marks land at the same place: in a
// document of plain, turned and cropped pages each page looks as in a document of that page alone.
TEST(OverlayOutput, PagesOfAnotherGeometryDrawTheirOwnForm) {
    RendererApp();
    const fs::path dir = makeTempDir("overlayforms");
    const char* entries[] = {"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /Rotate 90",
                             "/MediaBox [0 0 612 792] /CropBox [30 40 580 760]"};
    const auto s = markSettings(200, 20);
    std::vector<fs::path> alone;
    for (int k = 0; k < 3; ++k) {
        const fs::path in = dir / ("in" + std::to_string(k) + ".pdf"), out = dir / ("alone" + std::to_string(k) + ".pdf");
        writeFile(in, TextPage(entries[k]));
        OpenedPdf src(in);
        output::SaveWatermarkedPdf(stampOptions(in, out, src, s, watermark::MarkMode::Overlay));
        alone.push_back(out);
    }
    // Pages 1 and 3 are alike; 2 and 4 each have their own geometry.
    const fs::path joined = dir / "joined.pdf", out = dir / "out.pdf";
    const std::string in0 = shellQuote((dir / "in0.pdf").string());
    ASSERT_EQ(runTool("qpdf --empty --pages " + in0 + " " + shellQuote((dir / "in1.pdf").string()) + " " + in0 + " " +
                          shellQuote((dir / "in2.pdf").string()) + " -- " + shellQuote(joined.string()), 60)
                  .exitCode,
              0);
    {
        OpenedPdf src(joined);
        ASSERT_EQ(src.pages(), 4);
        output::SaveWatermarkedPdf(stampOptions(joined, out, src, s, watermark::MarkMode::Overlay));
    }
    expectQpdfClean(out);
    EXPECT_EQ(patchImagesPerPage(out), (std::vector<int>{2, 2, 2, 2}));
    const std::string qdf = runTool("qpdf --qdf --object-streams=disable " + shellQuote(out.string()) + " -", 60).output;
    int forms = 0;
    for (size_t at = qdf.find("/Subtype /Form"); at != std::string::npos; at = qdf.find("/Subtype /Form", at + 1)) ++forms;
    EXPECT_EQ(forms, 3);
    const int sourceOf[] = {0, 1, 0, 2};
    for (int page = 1; page <= 4; ++page) {
        const imaging::Bitmap a = mupdf(out, page), b = mupdf(alone[sourceOf[page - 1]], 1);
        ASSERT_EQ(a.width(), b.width()) << "page " << page;
        ASSERT_EQ(a.height(), b.height()) << "page " << page;
        EXPECT_TRUE(a == b) << "page " << page << " differs from the page stamped alone";
    }
}

TEST(OverlayOutput, EncryptedSourceStaysEncryptedWithItsPassword) {
    RendererApp();
    const fs::path dir = makeTempDir("overlaycrypt");
    const fs::path plain = dir / "plain.pdf", source = dir / "in.pdf", out = dir / "out.pdf";
    writeFile(plain, TextPage("/MediaBox [0 0 612 792]"));
    ASSERT_EQ(runTool("qpdf --encrypt secret owner 256 -- " + shellQuote(plain.string()) + " " +
                          shellQuote(source.string()), 60).exitCode, 0);
    {
        OpenedPdf src(source);
        ASSERT_EQ(src.doc, 0u);   // the renderer needs the password too
    }
    const PdfRenderer::FPDF_DOCUMENT doc = PdfRenderer::FPDF_LoadDocument(source.string(), "secret");
    ASSERT_NE(doc, 0u);
    output::StampOptions o;
    o.sourcePath = source.string();
    o.sourceBytes = PdfRenderer::DocumentSourceBytes(doc);
    o.outputPath = out.string();
    o.pageCount = 1;
    o.keptPages = {1};
    o.password = "secret";
    o.mode = watermark::MarkMode::Overlay;
    const auto s = markSettings(254, 0);
    o.overlay = output::MakeOverlayComposer([s](int) { return s; }, 1);
    output::SaveWatermarkedPdf(o);
    PdfRenderer::FPDF_CloseDocument(doc);
    expectQpdfClean(out, "secret");
    const auto shown = runTool("qpdf --show-encryption --password=secret " + shellQuote(out.string()), 60);
    EXPECT_NE(shown.output.find("AESv3"), std::string::npos) << shown.output;
    EXPECT_NE(runTool("qpdf --check " + shellQuote(out.string()), 60).exitCode, 0) << "opens without the password";
}

