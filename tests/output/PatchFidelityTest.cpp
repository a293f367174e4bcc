// The PDF shows what the preview shows: an independent reader (MuPDF) draws the stamped page, and
// inside every patch it must match our flattened page, while everywhere else the page must still
// render as its source.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "FontAliases.h"
#include "ImageConvert.h"
#include "PageComposer.h"
#include "PageSource.h"
#include "PageView.h"
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "RendererApp.h"
#include "StampedPage.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// Page `page` (1-based) of `pdf` drawn by MuPDF at `dpi`.
imaging::Bitmap mupdf(const fs::path& pdf, int page, int dpi) {
    const fs::path png = pdf.parent_path() / (pdf.stem().string() + "-mupdf-" + std::to_string(page) + ".png");
    const auto r = runTool("mutool draw -q -r " + std::to_string(dpi) + " -o " + shellQuote(png.string()) + " " +
                               shellQuote(pdf.string()) + " " + std::to_string(page),
                           120);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return ImageToBitmap(QImage(QString::fromStdString(png.string())));
}

// Largest difference of one colour channel between `a` and `b` over `r` (inside both bitmaps).
int largestDifference(const imaging::Bitmap& a, const imaging::Bitmap& b, const imaging::Rect& r) {
    int worst = 0;
    for (int y = std::max(r.top, 0); y < std::min({r.bottom, a.height(), b.height()}); ++y)
        for (int x = std::max(r.left, 0); x < std::min({r.right, a.width(), b.width()}); ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]));
    return worst;
}

imaging::Rect shrunk(const imaging::Rect& r, int by) { return {r.left + by, r.top + by, r.right - by, r.bottom - by}; }

// (x, y) lies in one of `rects` grown by `grow` pixels on every side.
bool insideAny(const std::vector<imaging::Rect>& rects, int x, int y, int grow) {
    for (const imaging::Rect& r : rects)
        if (x >= r.left - grow && x < r.right + grow && y >= r.top - grow && y < r.bottom + grow) return true;
    return false;
}

watermark::WatermarkSettings slantedSettings(int angle) {
    watermark::WatermarkSettings s;
    s.image.x = 60;
    s.image.y = 90;
    s.image.transparency = 255;   // the seal's white square covers the page
    s.image.angle = angle;
    s.text.text = QStringLiteral("密 Confidential");
    s.text.font.height = -40;
    s.text.font.color = 0x000000C0;  // dark red
    s.text.x = 150;
    s.text.y = 330;
    s.text.transparency = 254;
    s.text.angle = angle;
    return s;
}

} // namespace

struct SlantCase {
    const char* file;
    bool example;   // from the examples folder (else the corpus)
    int page;       // 0-based
};

class RotatedWatermarks : public ::testing::TestWithParam<SlantCase> {};

TEST_P(RotatedWatermarks, AreWholeInThePdfAtEveryAngle) {
    RendererApp();
    const SlantCase c = GetParam();
    const fs::path dir = makeTempDir("slant");
    const fs::path source = dir / "source.pdf";
    fs::copy_file(c.example ? fs::path(VM_EXAMPLES_DIR) / c.file : corpusFile(c.file), source);
    OpenedPdf src(source);
    ASSERT_NE(src.doc, 0u);
    const imaging::Bitmap sourceDrawn = [&] {
        // The source reduced to the same page, drawn by the same reader.
        const fs::path one = dir / "one.pdf";
        output::StampOptions o;
        o.sourcePath = source.string();
        o.sourceBytes = PdfRenderer::DocumentSourceBytes(src.doc);
        o.outputPath = one.string();
        o.pageCount = PdfRenderer::FPDF_GetPageCount(src.doc);
        o.currentPage = c.page;
        o.imageOn = o.textOn = false;
        o.compose = [](int) { return output::ComposedPage{}; };
        output::SaveCurrentPagePdf(o);
        return mupdf(one, 1, 96);
    }();
    for (int angle : {30, -20, 45, 90, 135}) {
        const auto settings = slantedSettings(angle);
        const fs::path out = dir / ("out" + std::to_string(angle) + ".pdf");
        output::StampOptions o;
        o.sourcePath = source.string();
        o.sourceBytes = PdfRenderer::DocumentSourceBytes(src.doc);
        o.outputPath = out.string();
        o.pageCount = PdfRenderer::FPDF_GetPageCount(src.doc);
        o.currentPage = c.page;
        o.compose = output::RendererComposer(src.doc, 96, settings);
        output::SaveCurrentPagePdf(o);

        const output::ComposedPage expected = StampedPage(src.doc, c.page, 96, settings);
        EXPECT_GT(expected.imagePatches.size(), 1u) << angle;
        EXPECT_GT(expected.textPatches.size(), 1u) << angle;
        const imaging::Bitmap drawn = mupdf(out, 1, 96);
        ASSERT_NEAR(drawn.width(), expected.flat.width(), 1);
        ASSERT_NEAR(drawn.height(), expected.flat.height(), 1);
        std::vector<imaging::Rect> all = expected.imagePatches;
        all.insert(all.end(), expected.textPatches.begin(), expected.textPatches.end());
        for (const imaging::Rect& band : all)
            EXPECT_LE(largestDifference(drawn, expected.flat, shrunk(band, 1)), 2)
                << c.file << " angle " << angle << " band " << band.left << "," << band.top << " "
                << band.width() << "x" << band.height();
        // Outside the bands the page is its source.
        int worst = 0;
        for (int y = 0; y < std::min(drawn.height(), sourceDrawn.height()); ++y)
            for (int x = 0; x < std::min(drawn.width(), sourceDrawn.width()); ++x) {
                if (insideAny(all, x, y, 1)) continue;
                for (int ch = 0; ch < 3; ++ch)
                    worst = std::max(worst, std::abs(drawn.pixel(x, y)[ch] - sourceDrawn.pixel(x, y)[ch]));
            }
        EXPECT_LE(worst, 2) << c.file << " angle " << angle << ": the page changed outside the patches";
        // The whole mark is there: every pixel the watermarks changed lies inside a band.
        watermark::WatermarkSettings none = settings;
        none.image.enabled = none.text.enabled = false;
        const imaging::Bitmap plain = output::ComposeFullPage(src.doc, c.page, 96, none).flat;
        int changedOutside = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (std::memcmp(plain.pixel(x, y), expected.flat.pixel(x, y), 3) != 0 && !insideAny(all, x, y, 0))
                    ++changedOutside;
        EXPECT_EQ(changedOutside, 0) << c.file << " angle " << angle << ": part of the mark has no patch";
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, RotatedWatermarks,
                         ::testing::Values(SlantCase{"sample.pdf", true, 0},
                                           SlantCase{"qpdf-boxes.pdf", false, 1}),
                         [](const auto& info) { return std::string(info.param.example ? "plain" : "rotated_cropped"); });

// Sharper patches: at 3× each patch image has exactly 3 × the pixels of its rectangle in each
// direction and lands on the same place. Drawn at 288 dpi and box-reduced by 3 it matches the 1×
// file drawn at 96 dpi within a mean of 4 levels (glyph edges are drawn anew, so they differ a
// little); at any angle each patch matches better in place than moved by one pixel.
TEST(SharperPatches, ThreeTimesThePixelsInTheSamePlace) {
    RendererApp();
    const fs::path dir = makeTempDir("scale");
    const fs::path source = dir / "source.pdf";
    fs::copy_file(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", source);
    OpenedPdf src(source);
    ASSERT_NE(src.doc, 0u);
    for (int angle : {0, 90, 30}) {
        watermark::WatermarkSettings s = slantedSettings(angle);
        s.image.angle = 0;
        s.image.scale = 70;
        s.image.transparency = 200;
        auto save = [&](int scale) {
            const fs::path out = dir / ("x" + std::to_string(scale) + "-" + std::to_string(angle) + ".pdf");
            output::StampOptions o;
            o.sourcePath = source.string();
            o.sourceBytes = PdfRenderer::DocumentSourceBytes(src.doc);
            o.outputPath = out.string();
            o.pageCount = PdfRenderer::FPDF_GetPageCount(src.doc);
            o.currentPage = 0;
            o.compose = output::RendererComposer(src.doc, 96, s, scale);
            output::SaveCurrentPagePdf(o);
            return out;
        };
        const fs::path one = save(1), three = save(3);

        // Image sizes as an independent reader lists them: "page num type width height ...".
        auto imageSizes = [](const fs::path& pdf) {
            const auto r = runTool("pdfimages -list " + shellQuote(pdf.string()), 60);
            EXPECT_EQ(r.exitCode, 0) << r.output;
            std::vector<std::pair<int, int>> sizes;
            std::istringstream lines(r.output);
            std::string line;
            while (std::getline(lines, line)) {
                std::istringstream f(line);
                int page = 0, num = 0, w = 0, h = 0;
                std::string type;
                if (f >> page >> num >> type >> w >> h && type == "image") sizes.emplace_back(w, h);
            }
            return sizes;
        };
        const auto small = imageSizes(one), big = imageSizes(three);
        ASSERT_GE(small.size(), 2u) << angle;
        ASSERT_EQ(small.size(), big.size()) << angle;
        for (size_t k = 0; k < small.size(); ++k) {
            EXPECT_EQ(big[k].first, 3 * small[k].first) << angle << " image " << k;
            EXPECT_EQ(big[k].second, 3 * small[k].second) << angle << " image " << k;
        }

        const output::ComposedPage page = output::ComposeRenderedPage(src.doc, 0, 96, s);
        const imaging::Bitmap at96 = mupdf(one, 1, 96), at288 = mupdf(three, 1, 288);
        // Sum of differences per channel over `r` between the 3× drawing box-reduced and the 1×
        // drawing moved by (sx, sy), and the number of samples.
        auto difference = [&](const imaging::Rect& r, int sx, int sy) {
            std::pair<long long, long long> d{0, 0};
            for (int y = std::max(r.top, 1); y < std::min(r.bottom, at96.height() - 1); ++y)
                for (int x = std::max(r.left, 1); x < std::min(r.right, at96.width() - 1); ++x)
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int dy = 0; dy < 3; ++dy)
                            for (int dx = 0; dx < 3; ++dx) sum += at288.pixel(3 * x + dx, 3 * y + dy)[c];
                        d.first += std::abs((sum + 4) / 9 - at96.pixel(x + sx, y + sy)[c]);
                        ++d.second;
                    }
            return d;
        };
        auto mean = [](std::pair<long long, long long> d) { return d.second ? double(d.first) / double(d.second) : 0.0; };
        std::vector<imaging::Rect> all = page.imagePatches;
        all.insert(all.end(), page.textPatches.begin(), page.textPatches.end());
        std::pair<long long, long long> total{0, 0};
        for (const imaging::Rect& r : all) {
            const auto d = difference(r, 0, 0);
            total.first += d.first;
            total.second += d.second;
            if (r.width() < 20 || r.height() < 20) continue;
            EXPECT_LT(mean(d), mean(difference(r, 1, 0))) << angle << ": patch at " << r.left << "," << r.top;
            EXPECT_LT(mean(d), mean(difference(r, 0, 1))) << angle << ": patch at " << r.left << "," << r.top;
        }
        ASSERT_GT(total.second, 0);
        if (angle % 90 == 0) EXPECT_LE(mean(total), 4.0) << angle;
        else EXPECT_LE(mean(total), 5.0) << angle;   // 1× turns sample the nearest pixel: ±½ pixel
    }
}

// Patches whose pixels at the higher scale would pass the bitmap cap keep their 1× pictures
// instead of failing or being drawn at some other resolution; the page itself may pass the cap
// at either scale, since only the patches are rendered.
TEST(SharperPatches, PatchesTooLargeAtTheHigherScaleKeepOneToOnePictures) {
    RendererApp();
    const fs::path dir = makeTempDir("capped");
    const fs::path source = dir / "source.pdf";
    fs::copy_file(fs::path(VM_EXAMPLES_DIR) / "sample.pdf", source);
    OpenedPdf src(source);
    ASSERT_NE(src.doc, 0u);
    const auto settings = slantedSettings(0);
    const output::ComposedPage plain = output::ComposeRenderedPage(src.doc, 0, 96, settings);
    long long largest = 0;
    for (const auto* list : {&plain.imagePatches, &plain.textPatches})
        for (const imaging::Rect& r : *list) largest = std::max<long long>(largest, 1LL * r.width() * r.height());
    // Room for every patch at 1×, not at 3 × 3 its pixels, and not for the page.
    ScopedPageBitmapCap cap({kMaxPageSide, 2 * largest});
    ASSERT_LT(2 * largest, 1LL * plain.width * plain.height);
    const output::ComposedPage one = output::ComposeRenderedPage(src.doc, 0, 96, settings);
    const output::ComposedPage page = output::ComposeRenderedPage(src.doc, 0, 96, settings, 3);
    EXPECT_EQ(page.ppi, 96);
    ASSERT_TRUE(page.patchImage);
    for (const auto* list : {&one.imagePatches, &one.textPatches})
        for (const imaging::Rect& r : *list) EXPECT_TRUE(page.patchImage(r) == one.patchImage(r));
}
