// Rendering a page a rectangle at a time: each rectangle holds the pixels of the whole-page render
// at the same place (rotated and cropped pages, higher resolutions, the page's edges), the page
// may be far past the bitmap cap while the rectangle is not, and the cap holds for the rectangle.
#include <gtest/gtest.h>

#include <QApplication>

#include "GuiTestApp.h"
#include "PageClips.h"
#include "PageView.h"
#include "PageSource.h"
#include "PdfRenderer.h"
#include "TestSupport.h"

using namespace PdfRenderer;

namespace {

struct Document {
    FPDF_DOCUMENT handle = 0;
    explicit Document(const std::string& path) {
        testsupport::ensureApplication();
        handle = FPDF_LoadDocument(path, "");
    }
    ~Document() { FPDF_CloseDocument(handle); }
};

// Share of pixels in which some channel differs by more than 8 levels.
double differingShare(const imaging::Bitmap& a, const imaging::Bitmap& b) {
    long long differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > 8) {
                    ++differ;
                    break;
                }
    return double(differ) / double(1LL * a.width() * a.height());
}

// A one-page letter-sized PDF with a black 72-point square at its lower left.
std::string squarePdf() {
    const std::string content = "0 0 0 rg 0 0 72 72 re f";
    std::string body = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto obj = [&](const std::string& text) {
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const size_t xref = body.size();
    body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        body += line;
    }
    return body + "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

} // namespace

// QtPdf's own clip render lands up to several pixels off the whole page (9 to 45 % of the pixels
// of a text area differ); the clip rectangles here must match the whole page but for single edge
// pixels of images and hairlines.
TEST(PageClips, RectanglesHoldTheWholePageRendersPixels) {
    struct Case {
        const char* file;
        int page, ppi;
        imaging::Rect rect;
    } cases[] = {
        {"pdfsamples-GeoTopo-komprimiert.pdf", 20, 96, {100, 200, 400, 350}},
        {"pdfsamples-GeoTopo-komprimiert.pdf", 20, 96, {600, 1000, 750, 1100}},   // far from the origin
        {"pdfsamples-GeoTopo-komprimiert.pdf", 20, 288, {1200, 1500, 1500, 1700}},
        {"pdfsamples-GeoTopo-komprimiert.pdf", 20, 96, {3, 5, 6, 8}},              // a few pixels
        {"qpdf-boxes.pdf", 1, 96, {300, 400, 550, 490}},                          // turned and cropped
        {"qpdf-boxes.pdf", 1, 200, {40, 80, 840, 680}},
        {"pdfsamples-habibi-rotated.pdf", 0, 96, {40, 80, 840, 680}},
        {"pypdf-indirect-rotation.pdf", 2, 96, {300, 400, 550, 490}},
    };
    for (const Case& c : cases) {
        Document doc(testsupport::corpusFile(c.file).string());
        ASSERT_NE(doc.handle, 0u) << c.file;
        imaging::Bitmap whole;
        ASSERT_TRUE(RenderPageBitmap(doc.handle, c.page, c.ppi, kWindowRenderFlags & ~FPDF_ANNOT, whole));
        const PageClips clips(doc.handle, c.page, kWindowRenderFlags & ~FPDF_ANNOT);
        ASSERT_TRUE(clips.loaded());
        ASSERT_TRUE(clips.renderable(c.ppi));
        EXPECT_EQ(clips.size(c.ppi).width, whole.width());
        EXPECT_EQ(clips.size(c.ppi).height, whole.height());
        const imaging::Bitmap part = clips.render(c.ppi, c.rect);
        ASSERT_EQ(part.width(), c.rect.width());
        ASSERT_EQ(part.height(), c.rect.height());
        EXPECT_LT(differingShare(part, imaging::WatermarkPatch(whole, c.rect)), 0.01)
            << c.file << " page " << c.page + 1 << " at " << c.ppi << " PPI, " << c.rect.left << "," << c.rect.top;
    }
}

// A rectangle reaching past the page's right and bottom edges: the page's part as in the whole
// render, white outside.
TEST(PageClips, PartsOutsideThePageAreWhite) {
    testsupport::ensureApplication();
    const auto dir = testsupport::makeTempDir("clips");
    testsupport::writeFile(dir / "square.pdf", squarePdf());
    Document doc((dir / "square.pdf").string());
    const PageClips clips(doc.handle, 0, kWindowRenderFlags);
    ASSERT_EQ(clips.size(72).width, 612);
    const imaging::Bitmap part = clips.render(72, {-10, 780, 20, 800});  // the square's corner and beyond
    ASSERT_EQ(part.width(), 30);
    ASSERT_EQ(part.height(), 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool onSquare = x >= 10 && y < 12;   // page columns 0..19, rows 780..791
            EXPECT_EQ(part.pixel(x, y)[0], onSquare ? 0 : 255) << x << "," << y;
        }
}

// At 9600 PPI the letter page is 81600 × 105600 pixels, far past the bitmap cap; a 16 × 16
// rectangle around the square's top-right corner (9600, 96000) renders exactly, while a rectangle
// past the cap is refused and a scale past what the clip render places exactly is not renderable.
TEST(PageClips, TheCapHoldsForTheRectangleNotThePage) {
    testsupport::ensureApplication();
    const auto dir = testsupport::makeTempDir("clips");
    testsupport::writeFile(dir / "square.pdf", squarePdf());
    Document doc((dir / "square.pdf").string());
    const PageClips clips(doc.handle, 0, kWindowRenderFlags);
    EXPECT_FALSE(PageBitmapFits(clips.size(9600).width, clips.size(9600).height));
    ASSERT_TRUE(clips.renderable(9600));
    const imaging::Bitmap corner = clips.render(9600, {9592, 95992, 9608, 96008});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(corner.pixel(x, y)[1], x < 8 && y >= 8 ? 0 : 255) << x << "," << y;

    ScopedPageBitmapCap cap({1000, 100'000});
    EXPECT_THROW(clips.render(96, {0, 0, 1001, 10}), PageTooLarge);
    EXPECT_THROW(clips.render(96, {0, 0, 400, 400}), PageTooLarge);
    EXPECT_NO_THROW(clips.render(96, {0, 0, 300, 300}));
    EXPECT_FALSE(clips.renderable(2'000'000));   // 23.6 M pixels wide
    EXPECT_FALSE(PageClips(doc.handle, 1, kWindowRenderFlags).loaded());
}
