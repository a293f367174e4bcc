// Tiled marks end to end: the copies in the saved PDF, drawn by an independent reader (MuPDF at
// 96 dpi), lie where the window's preview shows them, in patch mode and in overlay mode. The
// preview is the page as the window renders it with the tiled layers composited over it; the
// saved file is drawn by mutool. Each is compared with its own renderer's drawing of the source,
// so what differs between the two renderers' pages cancels out and only the marks remain.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "../pdfedit/output_fixtures.h"
#include "ImageConvert.h"
#include "OverlayMarks.h"
#include "PageComposer.h"
#include "PageRendering.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "RendererApp.h"
#include "StampedPage.h"
#include "TestSupport.h"
#include "WatermarkLayers.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// A white page with a grey band, a coloured box and a few lines of text.
std::string SourcePage() {
    std::string content = "0.7 g 0 300 612 40 re f 0.2 0.5 0.8 rg 300 500 200 150 re f 0 g BT /F1 18 Tf 22 TL 40 760 Td\n";
    for (int line = 0; line < 6; ++line) content += "(Line " + std::to_string(line) + " under the tiled marks) '\n";
    content += "ET";
    return outfix::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "/Root 1 0 R");
}

watermark::WatermarkSettings tiledSettings(watermark::MarkMode mode) {
    watermark::WatermarkSettings s;
    s.mode = mode;
    s.allPages = true;
    s.image.x = 500;
    s.image.y = 700;
    s.image.scale = 40;
    s.image.transparency = 254;
    s.text.text = QStringLiteral("TILE 平铺");
    s.text.font.height = -28;
    s.text.font.color = 0x000000A0;   // dark red
    s.text.x = 300;
    s.text.y = 400;
    s.text.transparency = 254;
    s.text.angle = 30;
    s.tile.enabled = true;
    s.tile.gapPoints = 12;
    s.tile.stagger = true;
    return s;
}

imaging::Bitmap mupdf(const fs::path& pdf) {
    const fs::path png = pdf.parent_path() / (pdf.stem().string() + ".png");
    const auto r = runTool("mutool draw -q -r 96 -o " + shellQuote(png.string()) + " " + shellQuote(pdf.string()) + " 1",
                           120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ImageToBitmap(QImage(QString::fromStdString(png.string())));
}

int difference(const imaging::Bitmap& a, const imaging::Bitmap& b, int x, int y) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return d;
}

} // namespace

class TiledOutput : public ::testing::TestWithParam<watermark::MarkMode> {};

TEST_P(TiledOutput, CopiesLieWhereThePreviewShowsThem) {
    RendererApp();
    const watermark::MarkMode mode = GetParam();
    const fs::path dir = makeTempDir("tiled");
    const fs::path source = dir / "in.pdf", out = dir / "out.pdf";
    writeFile(source, SourcePage());
    const watermark::WatermarkSettings s = tiledSettings(mode);
    OpenedPdf src(source);
    ASSERT_EQ(src.pages(), 1);

    output::StampOptions o;
    o.sourcePath = source.string();
    o.sourceBytes = PdfRenderer::DocumentSourceBytes(src.doc);
    o.outputPath = out.string();
    o.pageCount = 1;
    o.allPages = true;
    o.keptPages = {1};
    o.mode = mode;
    o.compose = output::RendererComposer(src.doc, o.ppi, s);
    o.overlay = output::MakeOverlayComposer([s](int) { return s; }, 1);
    output::SaveWatermarkedPdf(o);
    EXPECT_EQ(runTool("qpdf --check " + shellQuote(out.string()), 60).exitCode, 0);

    // The window's preview: its rendering of the page with the marks' layers over it.
    const imaging::Bitmap shown =
        watermark::RenderPlainPage(src.doc, 0, 96, PdfRenderer::kWindowRenderFlags);
    const imaging::Bitmap preview = watermark::WatermarkedPage(shown, s);
    const imaging::Bitmap plain = mupdf(source), saved = mupdf(out);
    ASSERT_EQ(saved.width(), preview.width());
    ASSERT_EQ(saved.height(), preview.height());

    // Pixels a mark darkens clearly in one must be changed in the other too; a grid shifted by a
    // few pixels, a missing row or a copy cut off at a patch edge fails this.
    long long markedInPreview = 0, foundInSaved = 0, markedInSaved = 0, foundInPreview = 0;
    int quadrants = 0;
    long long perQuadrant[4] = {0, 0, 0, 0};
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x) {
            const int p = difference(preview, shown, x, y), q = difference(saved, plain, x, y);
            if (p > 90) {
                ++markedInPreview;
                foundInSaved += q > 30;
                ++perQuadrant[(x * 2 / preview.width()) + 2 * (y * 2 / preview.height())];
            }
            if (q > 90) {
                ++markedInSaved;
                foundInPreview += p > 30;
            }
        }
    for (long long n : perQuadrant) quadrants += n > 500;
    EXPECT_EQ(quadrants, 4) << "the copies cover the whole page";
    ASSERT_GT(markedInPreview, 20000);
    EXPECT_GE(double(foundInSaved) / markedInPreview, 0.97) << markedInPreview << " marked pixels in the preview";
    EXPECT_GE(double(foundInPreview) / markedInSaved, 0.97) << markedInSaved << " marked pixels in the saved page";
    // And the marked page as a whole looks alike. Patch copies are the preview's own pixels; the
    // overlay draws the text at 3 x, whose glyphs the reader brings down a little unlike the
    // preview's 1 x glyphs (about 3 levels on average over a page full of copies; a grid one
    // pixel off gives far more).
    EXPECT_LE(BlurredMeanDifference(watermark::WatermarkedPage(plain, s), saved, {0, 0, saved.width(), saved.height()}),
              mode == watermark::MarkMode::Patch ? 2.0 : 4.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TiledOutput,
                         ::testing::Values(watermark::MarkMode::Patch, watermark::MarkMode::Overlay),
                         [](const auto& info) { return std::string(watermark::MarkModeName(info.param)); });
