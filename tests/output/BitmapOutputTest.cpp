// The bitmap commands' core: file names, the current page and every page of a real PDF as
// 24-bit BMP files, which pages carry the watermarks, progress, and errors midway.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include "BitmapOutput.h"
#include "BmpFile.h"
#include "PageRendering.h"
#include "PdfRenderer.h"
#include "TestSupport.h"
#include "UtilPaths.h"

namespace fs = std::filesystem;
using output::BitmapPageSource;

namespace {

void ensureGuiApp() {
    // Only one QGuiApplication may exist, so an instance made by an earlier test is reused.
    if (QGuiApplication::instance())
        return;
    // argc and argv are static because QGuiApplication keeps references to them for as long as it
    // lives. The application is never deleted, so it lasts until the process ends.
    static int argc = 1;
    static char name[] = "output_tests";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

// This parses the file with the project's own BMP reader. On failure it records a test failure and
// returns an empty Bitmap, so the later comparisons fail instead of crashing.
imaging::Bitmap readBack(const fs::path& p) {
    const std::string bytes = testsupport::readFile(p);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    auto bmp = imaging::readBmp(std::span<const std::uint8_t>(data, bytes.size()));
    EXPECT_TRUE(bmp.has_value()) << p;
    return bmp ? *bmp : imaging::Bitmap();
}

int bitsPerPixel(const fs::path& p) {
    const std::string bytes = testsupport::readFile(p);
    // A BMP's 14-byte file header is followed by the info header, whose bit count is the
    // little-endian 16-bit value at bytes 28 and 29. A file shorter than 30 bytes gives -1.
    return bytes.size() > 29 ? static_cast<unsigned char>(bytes[28]) | (static_cast<unsigned char>(bytes[29]) << 8) : -1;
}

class BitmapOutputTest : public ::testing::Test {
protected:
    // Both the GUI application and the renderer library are set up once for the whole suite, not
    // once per test.
    static void SetUpTestSuite() {
        ensureGuiApp();
        PdfRenderer::FPDF_InitLibrary();
    }
    void SetUp() override {
        // A document whose name has several dots: its base name is "report.final".
        const fs::path src = testsupport::copyCorpusFile("pdfsamples-pdflatex-4-pages.pdf");
        // The corpus copy is renamed to report.final.pdf, so the base name keeps its inner dot and
        // only ".pdf" is removed.
        pdf = src.parent_path() / "report.final.pdf";
        fs::rename(src, pdf);
        source.document = PdfRenderer::FPDF_LoadDocument(pdf.string(), "");
        ASSERT_NE(source.document, 0u);
        source.pageCount = PdfRenderer::FPDF_GetPageCount(source.document);
        ASSERT_EQ(source.pageCount, 4);
        source.ppi = 96;
        settings.text.x = 100;
        settings.text.y = 120;
        settings.image.x = 50;
        settings.image.y = 300;
        settings.image.angle = 30;
    }
    void TearDown() override { PdfRenderer::FPDF_CloseDocument(source.document); }

    fs::path pdf;
    // gtest builds a new fixture for each test, so each test writes into a fresh temporary folder.
    fs::path out = testsupport::makeTempDir("bmpout");
    BitmapPageSource source;
    watermark::WatermarkSettings settings;
};

} // namespace

// A folder that ends in '/' or '\' is used as given, one without a separator gets '/' added, and
// an empty folder gives a bare file name.
TEST(BitmapFileNameTest, FolderBaseNameAndNumber) {
    struct Case {
        std::string folder, base;
        int n;
        std::string expected;
    } cases[] = {{"/out/", "report", 1, "/out/report_1.bmp"},
                 {"/out", "report.final", 12, "/out/report.final_12.bmp"},
                 {"/out\\", "r", 3, "/out\\r_3.bmp"},
                 {"", "r", 117, "r_117.bmp"}};
    for (const Case& c : cases)
        EXPECT_EQ(output::BitmapFileName(c.folder, c.base, c.n), c.expected);
}

TEST_F(BitmapOutputTest, AllPagesOnlyTheCurrentOneWatermarked) {
    std::vector<std::pair<int, int>> progress;
    const std::string base = vmutil::FileBaseName(pdf.string());
    ASSERT_EQ(base, "report.final");
    // The current page index is 1, so only page 2 gets the watermark, because settings.allPages is
    // false.
    const auto written = output::SaveAllPagesBitmaps(source, 1, settings, out.string() + "/", base,
                                                     [&](int n, int count) {
                                                         progress.emplace_back(n, count);
                                                         return true;
                                                     });
    ASSERT_EQ(written.size(), 4u);
    for (int n = 1; n <= 4; ++n) {
        const fs::path p = out / ("report.final_" + std::to_string(n) + ".bmp");
        EXPECT_EQ(written[n - 1], p.string());
        ASSERT_TRUE(fs::exists(p));
        EXPECT_EQ(bitsPerPixel(p), 24);
        // Qt's reader acts as a second, independent decoder of the written file.
        QImageReader reader(QString::fromStdString(p.string()));
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        const imaging::Bitmap plain = watermark::RenderPlainPage(source.document, n - 1, 96);
        EXPECT_EQ(img.size(), QSize(plain.width(), plain.height()));
        const imaging::Bitmap expected =
            n == 2 ? watermark::RenderWatermarkedPage(source.document, n - 1, 96, settings) : plain;
        EXPECT_TRUE(readBack(p) == expected) << "page " << n;
    }
    // This confirms that the watermark really changes page 2, so the equality for that page above
    // means something.
    EXPECT_FALSE(readBack(out / "report.final_2.bmp") == watermark::RenderPlainPage(source.document, 1, 96));
    // Five calls for four pages: the watermarked page 2 reports twice.
    const std::vector<std::pair<int, int>> expectedProgress = {{1, 4}, {2, 4}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(progress, expectedProgress);

    // This check runs only where the identify tool is installed. It compares the format and size
    // that tool reports against the plain render.
    if (testsupport::toolAvailable("identify")) {
        const auto r = testsupport::runTool("identify -format '%m %w %h' " +
                                            testsupport::shellQuote((out / "report.final_2.bmp").string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        const imaging::Bitmap plain = watermark::RenderPlainPage(source.document, 1, 96);
        EXPECT_NE(r.output.find(std::to_string(plain.width()) + " " + std::to_string(plain.height())),
                  std::string::npos)
            << r.output;
    }
}

TEST_F(BitmapOutputTest, AllPagesEveryPageWatermarkedWhenAskedFor) {
    settings.allPages = true;
    // An existing file is replaced without a question.
    testsupport::writeFile(out / "r_3.bmp", "old contents");
    // The folder is given without a trailing separator. The existing r_3.bmp is overwritten along
    // with the rest.
    output::SaveAllPagesBitmaps(source, 0, settings, out.string(), "r");
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(readBack(out / ("r_" + std::to_string(n) + ".bmp")) ==
                    watermark::RenderWatermarkedPage(source.document, n - 1, 96, settings))
            << n;
}

TEST_F(BitmapOutputTest, CurrentPageAlwaysWatermarked) {
    const fs::path p = out / "one.bmp";
    // Page index 3, the last page, gets the watermark even though settings.allPages is false.
    output::SaveCurrentPageBitmap(source, 3, settings, p.string());
    EXPECT_EQ(bitsPerPixel(p), 24);
    EXPECT_TRUE(readBack(p) == watermark::RenderWatermarkedPage(source.document, 3, 96, settings));

    // No pages listed: nothing is written.
    BitmapPageSource empty = source;
    empty.pageCount = 0;
    // With a page count of 0, the call returns without throwing and creates no file.
    output::SaveCurrentPageBitmap(empty, 0, settings, (out / "none.bmp").string());
    EXPECT_FALSE(fs::exists(out / "none.bmp"));
}

// Every name in the folder with its contents (hidden temporary files included).
std::map<std::string, std::string> folderContents(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(dir))
        entries[e.path().filename().string()] = e.is_regular_file() ? testsupport::readFile(e.path()) : "<dir>";
    return entries;
}

// The files replace their targets only after the last page: an error midway or a cancel leaves
// the folder exactly as it was, old files of the same names untouched and no temporary file.
TEST_F(BitmapOutputTest, AnErrorOrACancelLeavesTheFolderAsItWas) {
    // arrange changes the folder or the settings before the run. An empty progress means the run
    // is not expected to be cancelled.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        output::BitmapProgress progress;
        std::string error;   // what() of the error; empty: a cancel
    } cases[] = {
        {"a folder where page 3 should go", [&] { fs::create_directories(out / "r_3.bmp"); }, {},
         "输出文件已存在,不能被覆盖!"},
        {"cancelled before page 3", [] {}, [](int n, int) { return n < 3; }, ""},
        {"cancelled once the watermarked page is composed", [] {},
         [calls = std::make_shared<int>(0)](int, int) { return ++*calls < 2; }, ""},
        {"a picture that cannot be read",
         [&] { settings.image.picturePath = QString::fromStdString((out / "missing.png").string()); }, {},
         "Gdiplus Error: FileNotFound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh folder that holds old files named r_1.bmp and r_2.bmp.
        fs::remove_all(out);
        fs::create_directories(out);
        testsupport::writeFile(out / "r_1.bmp", "old page 1");
        testsupport::writeFile(out / "r_2.bmp", "old page 2");
        c.arrange();
        // The snapshot is taken after arrange, so the folder created at r_3.bmp is part of what
        // must survive unchanged.
        const auto before = folderContents(out);
        try {
            output::SaveAllPagesBitmaps(source, 0, settings, out.string(), "r", c.progress);
            ADD_FAILURE() << "the run went through";
        } catch (const output::CommandCancelled&) {
            EXPECT_EQ(c.error, "");
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(folderContents(out), before);
        // settings is shared by all cases, so the picture path set by the last case is cleared
        // again.
        settings.image.picturePath.clear();
    }
}
