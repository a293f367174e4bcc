// The PDF outputs render only the page's pixels under the patches. Against the whole page composed
// and cut, the clip path must give the same rectangles and picture sizes and, within the clip
// render's edge-pixel differences, the same pictures: on plain, rotated and cropped pages, for
// straight and turned marks, at 1× and at a higher patch scale.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <filesystem>

#include "FontAliases.h"
#include "PageComposer.h"
#include "PageSource.h"
#include "PageView.h"
#include "PdfRenderer.h"
#include "RendererApp.h"
#include "StampedPage.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Both marks let the page show through (AND), so the page's pixels under them count.
watermark::WatermarkSettings throughSettings(int textAngle) {
    watermark::WatermarkSettings s;
    s.image.x = 50;
    s.image.y = 70;
    s.image.transparency = 254;
    s.text.text = QStringLiteral("密 Entwurf 2026");
    s.text.font.height = -44;
    s.text.font.color = 0x00A00000;
    s.text.x = 180;
    s.text.y = 420;
    s.text.transparency = 180;
    s.text.angle = textAngle;
    return s;
}

struct ClipCase {
    const char* file;   // corpus file, or "" for the examples' sample
    int page;           // 0-based
    int textAngle;
    bool tiled = false;   // both marks tiled over the page (hundreds of patches, one render)
};

} // namespace

class ClipCompose : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipCompose, MatchesTheWholePageComposedAndCut) {
    RendererApp();
    const ClipCase c = GetParam();
    const fs::path source = *c.file ? corpusFile(c.file) : fs::path(VM_EXAMPLES_DIR) / "sample.pdf";
    OpenedPdf pdf(source);
    ASSERT_NE(pdf.doc, 0u);
    auto settings = throughSettings(c.textAngle);
    settings.tile.enabled = c.tiled;
    const output::ComposedPage full = output::ComposeFullPage(pdf.doc, c.page, 96, settings);
    const output::ComposedPage clip = output::ComposeRenderedPage(pdf.doc, c.page, 96, settings);
    EXPECT_TRUE(clip.flat.empty()) << "the whole page is not rendered";
    EXPECT_EQ(clip.ppi, full.ppi);
    EXPECT_EQ(clip.width, full.width);
    EXPECT_EQ(clip.height, full.height);
    EXPECT_EQ(clip.imageRect, full.imageRect);
    EXPECT_EQ(clip.textRect, full.textRect);
    ASSERT_EQ(clip.imagePatches, full.imagePatches);
    ASSERT_EQ(clip.textPatches, full.textPatches);
    ASSERT_FALSE(clip.imagePatches.empty());
    ASSERT_FALSE(clip.textPatches.empty());
    if (c.textAngle % 90 != 0) {
        EXPECT_GT(clip.textPatches.size(), 1u) << "a turned mark is stamped in bands";
    }

    const output::ComposedPage sharper = output::ComposeRenderedPage(pdf.doc, c.page, 96, settings, 3);
    ASSERT_EQ(sharper.imagePatches, full.imagePatches);
    ASSERT_EQ(sharper.textPatches, full.textPatches);
    std::vector<imaging::Rect> all = full.imagePatches;
    all.insert(all.end(), full.textPatches.begin(), full.textPatches.end());
    double weighted = 0;
    long long pixels = 0;
    for (const imaging::Rect& r : all) {
        const imaging::Bitmap cut = imaging::WatermarkPatch(full.flat, r);
        const imaging::Bitmap drawn = clip.patchImage(r);
        ASSERT_EQ(drawn.width(), r.width());
        ASSERT_EQ(drawn.height(), r.height());
        const double difference = BlurredMeanDifference(drawn, cut, {0, 0, r.width(), r.height()});
        // pdfium resamples a page's images afresh for each clip, so a few pixels of an image may
        // differ; in the last few rows of a band (11 × 6 pixels over a figure on GeoTopo) they
        // can make up the mean. Such slivers count with all patches of the page.
        if (r.width() * r.height() >= 256) {
            EXPECT_LE(difference, 2.0) << c.file << " page " << c.page + 1 << " patch at " << r.left << "," << r.top
                                       << " " << r.width() << "x" << r.height();
        }
        weighted += difference * r.width() * r.height();
        pixels += r.width() * r.height();
        const imaging::Bitmap big = sharper.patchImage(r);
        EXPECT_EQ(big.width(), 3 * r.width());
        EXPECT_EQ(big.height(), 3 * r.height());
    }
    EXPECT_LE(weighted / double(pixels), 1.0) << c.file << " page " << c.page + 1 << ": all patches";
}

INSTANTIATE_TEST_SUITE_P(Pages, ClipCompose,
                         ::testing::Values(ClipCase{"", 0, 0}, ClipCase{"pdfsamples-GeoTopo-komprimiert.pdf", 19, 30},
                                           ClipCase{"qpdf-boxes.pdf", 1, 0}, ClipCase{"qpdf-boxes.pdf", 1, -45},
                                           ClipCase{"pdfsamples-habibi-rotated.pdf", 0, 90},
                                           ClipCase{"pdfsamples-GeoTopo-komprimiert.pdf", 19, 30, true}),
                         [](const auto& info) {
                             return "case" + std::to_string(info.index);
                         });
