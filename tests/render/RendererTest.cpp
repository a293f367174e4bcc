// The renderer layer: handles, page sizes in pixels, stand-in pages, clamping, the page cap.
#include <gtest/gtest.h>

#include <QApplication>

#include "GuiTestApp.h"
#include "PageSource.h"
#include "PageThumbnail.h"
#include "PdfRenderer.h"
#include "TestSupport.h"

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace PdfRenderer;

namespace {

std::string corpus(const std::string& name) { return testsupport::corpusFile(name).string(); }

// Opens a file as the window's document for the duration of a test.
struct WindowDocument {
    explicit WindowDocument(const std::string& path) {
        testsupport::ensureApplication();
        CurrentDocument = FPDF_LoadDocument(path, "");
        PageCount = FPDF_GetPageCount(CurrentDocument);
    }
    ~WindowDocument() {
        FPDF_ClosePage(CurrentPage);
        FPDF_CloseDocument(CurrentDocument);
        CurrentPage = 0;
        CurrentDocument = 0;
        PageCount = 0;
    }
};

bool allWhite(const imaging::Bitmap& b) {
    for (std::uint8_t v : b.bgrData())
        if (v != 255) return false;
    return true;
}

// A one-page PDF whose MediaBox is given, with a black square drawn at its lower left (or
// nothing drawn).
std::string onePagePdf(const std::string& mediaBox, bool square = true) {
    std::string body = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    auto obj = [&](const std::string& text) {
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    const std::string content = square ? "0 0 0 rg 0 0 72 72 re f" : "";
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R >>");
    obj("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    const size_t xref = body.size();
    body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        body += line;
    }
    body += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return body;
}

} // namespace

TEST(PageBitmapSize, RoundsPointsOver72TimesPpiHalvesToEven) {
    struct Case {
        double w, h;
        int ppi, W, H;
    } cases[] = {
        {612, 792, 96, 816, 1056},          // US letter
        {595.28, 841.89, 96, 794, 1123},    // A4
        {595.276, 841.89, 96, 794, 1123},
        {612, 792, 72, 612, 792},
        {612, 792, 120, 1020, 1320},
        {1.5, 4.5, 48, 1, 3},               // 1.5/72*48 = 1.0, 4.5/72*48 = 3.0
        {0.75, 2.25, 48, 0, 2},             // 0.5 -> 0 and 1.5 -> 2: ties go to the even neighbour
        {3.84, 3.84, 96, 5, 5},
        {-10, 0, 96, 0, 0},                 // nonsense sizes give nothing
    };
    for (const Case& c : cases) {
        const PagePixelSize s = PageBitmapSize(c.w, c.h, c.ppi);
        EXPECT_EQ(s.width, c.W) << c.w << " at " << c.ppi;
        EXPECT_EQ(s.height, c.H) << c.h << " at " << c.ppi;
    }
}

TEST(PageBitmapSize, CapRefusesAbsurdPagesWithAMessage) {
    EXPECT_NO_THROW(CheckPageBitmapSize(3179, 4494));  // A0 at 96 PPI
    EXPECT_THROW(CheckPageBitmapSize(kMaxPageSide + 1, 10), PageTooLarge);
    EXPECT_THROW(CheckPageBitmapSize(19200, 19200), PageTooLarge);
    try {
        CheckPageBitmapSize(19200, 19200);
    } catch (const PageTooLarge& e) {
        EXPECT_NE(std::string(e.what()).find("19200 × 19200"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("页面太大"), std::string::npos);
    }
}

TEST(PageBitmapSize, FittingPpiIsTheLargestWholePpiWithinTheCap) {
    struct Case { double w, h; int ppi; int expected; };
    const Case real[] = {
        {612, 792, 96, 96},          // fits as it is
        {14400, 100, 96, 96},        // 19200 × 133: long, but within both limits
        {14400, 14400, 96, 31},      // 6200 × 6200 = 38.4 M; 32 PPI gives 40.96 M
        {14400, 14400, 20, 20},      // never above the PPI asked for
    };
    for (const Case& c : real) EXPECT_EQ(FittingPpi(c.w, c.h, c.ppi), c.expected) << c.w << " x " << c.h;
    ScopedPageBitmapCap cap({1200, 1'000'000});
    EXPECT_EQ(ActivePageBitmapCap().maxSide, 1200);
    const Case small[] = {
        {2000, 1500, 96, 41},        // 1139 × 854; 42 PPI gives 1167 × 875 = 1.02 M
        {100000, 100, 96, 0},        // 1389 pixels wide even at 1 PPI
    };
    for (const Case& c : small) EXPECT_EQ(FittingPpi(c.w, c.h, c.ppi), c.expected) << c.w << " x " << c.h;
    EXPECT_THROW(CheckPageBitmapSize(1201, 1), PageTooLarge);
}

TEST(Renderer, RefusedFilesGiveNoHandleAndStaleHandlesAreHarmless) {
    testsupport::ensureApplication();
    const auto dir = testsupport::makeTempDir("refused");
    testsupport::writeFile(dir / "empty.pdf", "");
    testsupport::writeFile(dir / "text.pdf", "this is not a PDF file at all\n");
    const std::string minimal = testsupport::readFile(testsupport::corpusFile("qpdf-minimal.pdf"));
    testsupport::writeFile(dir / "truncated.pdf", minimal.substr(0, 40));
    for (const char* name : {"empty.pdf", "text.pdf", "truncated.pdf", "missing.pdf"})
        EXPECT_EQ(FPDF_LoadDocument((dir / name).string(), ""), 0u) << name;
    // Needs a user password: refused with the empty one, opened with the right one.
    EXPECT_EQ(FPDF_LoadDocument(corpus("pdfsamples-libreoffice-writer-password.pdf"), ""), 0u);
    const FPDF_DOCUMENT withPassword =
        FPDF_LoadDocument(corpus("pdfsamples-libreoffice-writer-password.pdf"), "openpassword");
    EXPECT_NE(withPassword, 0u);
    FPDF_CloseDocument(withPassword);

    const int docsBefore = OpenDocumentCount();
    const FPDF_DOCUMENT doc = FPDF_LoadDocument(corpus("qpdf-minimal.pdf"), "");
    ASSERT_NE(doc, 0u);
    const FPDF_PAGE page = FPDF_LoadPage(doc, 0);
    ASSERT_NE(page, 0u);
    EXPECT_EQ(FPDF_LoadPage(doc, 1), 0u);
    EXPECT_EQ(FPDF_LoadPage(doc, -1), 0u);
    FPDF_CloseDocument(doc);  // closes its pages too
    EXPECT_EQ(OpenDocumentCount(), docsBefore);
    EXPECT_EQ(FPDF_GetPageCount(doc), 0);
    EXPECT_EQ(FPDF_GetPageWidth(page), 0.0);
    imaging::Bitmap b(4, 4);
    FPDF_RenderPage(b, page, 0, 0, 4, 4, 0, kWindowRenderFlags);  // nothing happens
    EXPECT_TRUE(allWhite(b));
    FPDF_ClosePage(page);
    FPDF_CloseDocument(doc);
}

TEST(RasterisePage, PageSizesOrientationAndCropBox) {
    struct Case {
        const char* file;
        int index, W, H;
    } cases[] = {
        {"qpdf-minimal.pdf", 0, 816, 1056},
        {"pdfsamples-pdflatex-4-pages.pdf", 1, 794, 1123},
        {"pdfsamples-habibi-rotated.pdf", 0, 1123, 794},   // /Rotate 90 shows landscape
        {"pdfsamples-habibi-rotated.pdf", 1, 794, 1123},
        {"qpdf-inherited-rotate.pdf", 0, 1056, 816},       // /Rotate inherited from the page tree
        {"qpdf-boxes.pdf", 0, 763, 976},                   // the crop box, not the media box
        {"pdfjs-vertical.pdf", 0, 333, 428},
        {"pdfsamples-imagemagick-images.pdf", 0, 5, 5},
    };
    for (const Case& c : cases) {
        WindowDocument doc(corpus(c.file));
        ASSERT_NE(CurrentDocument, 0u) << c.file;
        imaging::Bitmap b;
        RasterisePage(b, c.index);
        EXPECT_EQ(b.width(), c.W) << c.file;
        EXPECT_EQ(b.height(), c.H) << c.file;
        EXPECT_FALSE(b.hasAlpha());
        EXPECT_NE(CurrentPage, 0u);
    }
}

TEST(RasterisePage, DrawsThePageOverWhite) {
    WindowDocument doc(corpus("qpdf-minimal.pdf"));
    imaging::Bitmap b;
    RasterisePage(b, 0);
    ASSERT_FALSE(b.empty());
    // Corner: white paper; somewhere there is text (dark pixels).
    const std::uint8_t* corner = b.pixel(0, 0);
    EXPECT_EQ(corner[0], 255);
    EXPECT_EQ(corner[1], 255);
    EXPECT_EQ(corner[2], 255);
    EXPECT_FALSE(allWhite(b));
}

TEST(RasterisePage, ClampsTheIndexAndKeepsOnePageLoaded) {
    WindowDocument doc(corpus("pdfsamples-habibi-rotated.pdf"));
    ASSERT_EQ(PageCount, 4);
    imaging::Bitmap first, below, last, above;
    RasterisePage(first, 0);
    RasterisePage(below, -1);
    EXPECT_EQ(below, first);
    const int pagesBefore = OpenPageCount();
    RasterisePage(last, 3);
    RasterisePage(above, 4);
    EXPECT_EQ(above, last);
    EXPECT_EQ(OpenPageCount(), pagesBefore);  // the previous page is closed each time
    EXPECT_EQ(last.width(), 794);  // page 4 is portrait, page 1 landscape
    EXPECT_EQ(first.width(), 1123);
}

TEST(RasterisePage, PageQtPdfCannotLoadIsAWhiteLetterPage) {
    // A page without a usable size (an empty MediaBox) stands in as a white letter page.
    const auto dir = testsupport::makeTempDir("letter");
    testsupport::writeFile(dir / "empty-box.pdf", onePagePdf("0 0 0 0", false));
    WindowDocument doc((dir / "empty-box.pdf").string());
    ASSERT_EQ(PageCount, 1);
    imaging::Bitmap b;
    RasterisePage(b, 0);
    EXPECT_EQ(b.width(), 816);
    EXPECT_EQ(b.height(), 1056);
    EXPECT_TRUE(allWhite(b));
    EXPECT_EQ(FPDF_GetPageWidth(CurrentPage), kStandInWidth);
    EXPECT_EQ(FPDF_GetPageHeight(CurrentPage), kStandInHeight);
}

TEST(RasterisePage, NoDocumentOrNoPagesLeavesTheBitmapEmpty) {
    testsupport::ensureApplication();
    imaging::Bitmap b(3, 3);
    RasterisePage(b, 0);
    EXPECT_TRUE(b.empty());
    WindowDocument doc(corpus("qpdf-empty.pdf"));
    ASSERT_NE(CurrentDocument, 0u);
    EXPECT_EQ(PageCount, 0);
    RasterisePage(b, 0);
    EXPECT_TRUE(b.empty());
}

// A page past the cap renders at the largest whole PPI that fits; one that fits at none is
// refused before anything is allocated. (A small cap keeps the bitmaps small.)
TEST(RasterisePage, PagePastTheCapRendersSmallerOrIsRefusedNotAllocated) {
    ScopedPageBitmapCap cap({1200, 1'000'000});
    const auto dir = testsupport::makeTempDir("huge");
    testsupport::writeFile(dir / "huge.pdf", onePagePdf("0 0 14400 14400"));
    {
        WindowDocument doc((dir / "huge.pdf").string());
        ASSERT_NE(CurrentDocument, 0u);
        imaging::Bitmap b;
        EXPECT_EQ(RasterisePage(b, 0), 5);   // 1000 × 1000; 6 PPI gives 1200 × 1200 = 1.44 M
        EXPECT_EQ(b.width(), 1000);
        EXPECT_EQ(b.height(), 1000);
    }
    testsupport::writeFile(dir / "wide.pdf", onePagePdf("0 0 100000 100"));
    WindowDocument doc((dir / "wide.pdf").string());
    imaging::Bitmap b;
    EXPECT_THROW(RasterisePage(b, 0), PageTooLarge);
    EXPECT_TRUE(b.empty());
}

TEST(RasterisePage, AnnotationsCanBeLeftOut) {
    WindowDocument doc(corpus("pdfsamples-annotated_pdf.pdf"));
    imaging::Bitmap with, without;
    RasterisePage(with, 0);
    RasterisePage(without, 0, kWindowRenderFlags & ~FPDF_ANNOT);
    ASSERT_EQ(with.width(), without.width());
    EXPECT_NE(with, without);
}

TEST(RenderPageBitmap, RendersAnyDocumentWithoutTouchingTheWindowPage) {
    testsupport::ensureApplication();
    const FPDF_DOCUMENT doc = FPDF_LoadDocument(corpus("qpdf-minimal.pdf"), "");
    ASSERT_NE(doc, 0u);
    imaging::Bitmap b;
    EXPECT_TRUE(RenderPageBitmap(doc, 0, 72, kWindowRenderFlags, b));
    EXPECT_EQ(b.width(), 612);
    EXPECT_EQ(b.height(), 792);
    EXPECT_FALSE(RenderPageBitmap(doc, 5, 72, kWindowRenderFlags, b));
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(CurrentPage, 0u);
    FPDF_CloseDocument(doc);
}

TEST(Renderer, ReadsFromMemoryAndTellsWhyAFileIsRefused) {
    testsupport::ensureApplication();
    const auto dir = testsupport::makeTempDir("why");
    testsupport::writeFile(dir / "text.pdf", "this is not a PDF file at all\n");
    ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);   // no writer: reading would block
    std::filesystem::create_directory(dir / "folder.pdf");
    const struct {
        std::string path;
        unsigned long code;
    } refused[] = {
        {(dir / "text.pdf").string(), FPDF_ERR_FORMAT},
        {(dir / "missing.pdf").string(), FPDF_ERR_FILE},
        {(dir / "pipe.pdf").string(), FPDF_ERR_FILE},
        {(dir / "folder.pdf").string(), FPDF_ERR_FILE},
        {"/dev/zero", FPDF_ERR_FILE},
        {corpus("pdfsamples-libreoffice-writer-password.pdf"), FPDF_ERR_PASSWORD},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(FPDF_LoadDocument(r.path, ""), 0u) << r.path;
        EXPECT_EQ(FPDF_GetLastError(), r.code) << r.path;
        EXPECT_FALSE(LastLoadProblem().empty()) << r.path;
        EXPECT_FALSE(LastLoadProblemText().empty()) << r.path;
    }

    // The renderer keeps what it read at open: the file may be truncated or removed meanwhile.
    testsupport::writeFile(dir / "square.pdf", onePagePdf("0 0 144 144"));
    const FPDF_DOCUMENT doc = FPDF_LoadDocument((dir / "square.pdf").string(), "");
    ASSERT_NE(doc, 0u);
    EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_SUCCESS);
    EXPECT_EQ(RepairNote(doc), "");
    ::truncate((dir / "square.pdf").c_str(), 0);
    std::filesystem::remove(dir / "square.pdf");
    imaging::Bitmap page;
    ASSERT_TRUE(RenderPageBitmap(doc, 0, 72, kWindowRenderFlags, page));
    EXPECT_FALSE(allWhite(page)) << "the square is drawn from the bytes read at open";
    // Those bytes are handed to the outputs, and go with the document.
    ASSERT_TRUE(DocumentSourceBytes(doc));
    EXPECT_EQ(*DocumentSourceBytes(doc), onePagePdf("0 0 144 144"));
    FPDF_CloseDocument(doc);
    EXPECT_FALSE(DocumentSourceBytes(doc));
}

TEST(Renderer, AnUnsoundPageTreeIsShownThroughTheRepairedCopy) {
    testsupport::ensureApplication();
    // Page tree 2 -> [3, 6], 6 -> [7, 8], 7 -> [6]: a cycle the renderer would never leave.
    std::string body = "%PDF-1.4\n";
    std::vector<std::pair<int, std::size_t>> offsets;
    auto obj = [&](int n, const std::string& text) {
        offsets.push_back({n, body.size()});
        body += std::to_string(n) + " 0 obj\n" + text + "\nendobj\n";
    };
    obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 144 144] >>");
    obj(3, "<< /Type /Page /Parent 2 0 R >>");
    obj(6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>");
    obj(7, "<< /Type /Pages /Parent 6 0 R /Kids [6 0 R] /Count 1 >>");
    obj(8, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 72 72] >>");
    const std::size_t xref = body.size();
    body += "xref\n0 9\n0000000000 65535 f \n";
    char line[32];
    for (int n = 1; n <= 8; ++n) {
        std::size_t at = 0;
        for (auto& [num, off] : offsets)
            if (num == n) at = off;
        std::snprintf(line, sizeof line, at ? "%010zu 00000 n \n" : "%010zu 00000 f \n", at);
        body += line;
    }
    body += "trailer\n<< /Size 9 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    const auto dir = testsupport::makeTempDir("cycle");
    testsupport::writeFile(dir / "cycle.pdf", body);
    const FPDF_DOCUMENT doc = FPDF_LoadDocument((dir / "cycle.pdf").string(), "");
    ASSERT_NE(doc, 0u) << LastLoadProblem();
    EXPECT_FALSE(RepairNote(doc).empty()) << "the renderer reads the repaired copy";
    // The outputs still get the file's own bytes: they edit the document, not the repaired copy.
    ASSERT_TRUE(DocumentSourceBytes(doc));
    EXPECT_TRUE(*DocumentSourceBytes(doc) == body);
    ASSERT_EQ(FPDF_GetPageCount(doc), 2);
    const FPDF_PAGE first = FPDF_LoadPage(doc, 0), second = FPDF_LoadPage(doc, 1);
    EXPECT_EQ(FPDF_GetPageWidth(first), 144.0) << "the inherited MediaBox stays with the page";
    EXPECT_EQ(FPDF_GetPageWidth(second), 72.0);
    FPDF_CloseDocument(doc);
}

// A document opened page by page: page 1 is checked with the open and shows; page 2 decodes past
// the stream budget, so every render call on it is refused before the renderer reads it, and
// the same bytes opened with the whole check are refused at once.
TEST(Renderer, APageOpenedPageByPageIsCheckedBeforeItIsDrawn) {
    testsupport::ensureApplication();
    const std::string square = "0 0 0 rg 0 0 72 72 re f";
    const std::string bomb = testsupport::zeroBomb(std::size_t(257) << 20);
    std::string body = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto obj = [&](const std::string& text) {
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    obj("<< /Type /Catalog /Pages 2 0 R >>");
    obj("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 144 144] >>");
    obj("<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
    obj("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
    obj("<< /Length " + std::to_string(square.size()) + " >>\nstream\n" + square + "\nendstream");
    obj("<< /Filter /FlateDecode /Length " + std::to_string(bomb.size()) + " >>\nstream\n" + bomb + "\nendstream");
    const std::size_t xref = body.size();
    body += "xref\n0 7\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t o : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        body += line;
    }
    body += "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

    EXPECT_EQ(FPDF_LoadMemDocument(body, ""), 0u);
    EXPECT_EQ(FPDF_GetLastError(), FPDF_ERR_TOO_LARGE);

    const FPDF_DOCUMENT doc = FPDF_LoadMemDocument(std::make_shared<const std::string>(body), "", LoadCheck::lcPageByPage);
    ASSERT_NE(doc, 0u) << LastLoadProblem();
    ASSERT_EQ(FPDF_GetPageCount(doc), 2);
    imaging::Bitmap first;
    ASSERT_TRUE(RenderPageBitmap(doc, 0, 72, kWindowRenderFlags, first));
    EXPECT_FALSE(allWhite(first));

    const FPDF_PAGE second = FPDF_LoadPage(doc, 1);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(FPDF_GetPageWidth(second), 144.0) << "its size is known without reading its content";
    imaging::Bitmap target(144, 144);
    const std::function<void()> renders[] = {
        [&] { FPDF_RenderPage(target, second, 0, 0, 144, 144, 0, kWindowRenderFlags); },
        [&] { FPDF_RenderPageClip(target, second, 288, 288, 10, 10, kWindowRenderFlags); },
    };
    for (const auto& render : renders) {
        try {
            render();
            ADD_FAILURE() << "page 2 was rendered";
        } catch (const PageRefused& refused) {
            EXPECT_EQ(refused.index, 1);
            EXPECT_EQ(refused.code, FPDF_ERR_TOO_LARGE);
            EXPECT_EQ(refused.detail, "object 6 decodes to more than 256 MiB");
            EXPECT_NE(std::string(refused.what()).find("第2页"), std::string::npos) << refused.what();
        }
        EXPECT_TRUE(allWhite(target));
    }
    // Page 1 still draws after the refusal.
    EXPECT_TRUE(RenderPageBitmap(doc, 0, 72, kWindowRenderFlags, first));
    EXPECT_FALSE(allWhite(first));
    FPDF_ClosePage(second);
    FPDF_CloseDocument(doc);
}

// A page's picture for the strip is rendered at the strip's size, not reduced from a full page:
// it fits the box by the page's proportions and orientation, looks like the page reduced (a
// black square in the lower-left sixth of a 432-point page), and a page that cannot be sized is
// a white letter page.
TEST(PageThumbnail, FitsTheBoxByThePagesProportionsAndShowsThePage) {
    testsupport::ensureApplication();
    struct Case {
        std::string pdf;
        int index;
        QSize box;
        double ratio;
        QSize expected;
    } cases[] = {
        {onePagePdf("0 0 432 432"), 0, {120, 120}, 1.0, {120, 120}},
        {onePagePdf("0 0 864 432"), 0, {120, 120}, 1.0, {120, 60}},
        {onePagePdf("0 0 432 864"), 0, {240, 240}, 2.0, {120, 240}},
        {onePagePdf("0 0 0 0", false), 0, {120, 120}, 1.0, {93, 120}},   // no size: a white letter page
        {testsupport::readFile(testsupport::corpusFile("pdfsamples-habibi-rotated.pdf")), 0, {120, 120}, 1.0, {120, 85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.width());
        const FPDF_DOCUMENT doc = FPDF_LoadMemDocument(c.pdf, "");
        ASSERT_NE(doc, 0u);
        const QImage thumb = RenderPageThumbnail(doc, c.index, c.box, c.ratio);
        EXPECT_EQ(thumb.size(), c.expected);
        EXPECT_EQ(thumb.devicePixelRatio(), c.ratio);
        EXPECT_EQ(OpenPageCount(), 0) << "no page stays loaded";
        if (c.expected == QSize(93, 120)) {
            for (int y = 0; y < thumb.height(); ++y)
                for (int x = 0; x < thumb.width(); ++x) ASSERT_EQ(thumb.pixel(x, y), qRgb(255, 255, 255));
        } else if (c.expected == QSize(120, 120)) {
            EXPECT_EQ(qGray(thumb.pixel(5, 114)), 0) << "the square, lower left";
            EXPECT_EQ(thumb.pixel(60, 60), qRgb(255, 255, 255));
        }
        EXPECT_TRUE(RenderPageThumbnail(doc, FPDF_GetPageCount(doc), c.box).isNull()) << "no such page";
        FPDF_CloseDocument(doc);
    }
}
