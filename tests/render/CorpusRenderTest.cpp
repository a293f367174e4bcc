// Every corpus file through the renderer: opened or refused, and the page count, as the
// expectation table records them; every page of an opened file yields a usable page bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Brevane.h"
#include "GuiTestApp.h"
#include "PageSource.h"
#include "PageTree.h"
#include "PdfDocument.h"
#include "PdfRenderer.h"
#include "TestSupport.h"

using namespace PdfRenderer;

TEST(CorpusRender, EveryFileOpensOrIsRefusedAsRecorded) {
    testsupport::ensureApplication();
    const auto rows = testsupport::corpusExpectations();
    ASSERT_GT(rows.size(), 100u);
    for (const auto& row : rows) {
        const std::string file = row.get("file");
        SCOPED_TRACE(file);
        const auto path = testsupport::corpusFile(file);
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::string open = row.get("render_open");
        const std::string pages = row.get("render_pages");
        ASSERT_TRUE(open == "ok" || open == "refused") << "no expectation recorded";
        const FPDF_DOCUMENT doc = FPDF_LoadDocument(path.string(), "");
        EXPECT_EQ(doc != 0 ? "ok" : "refused", open);
        if (doc == 0) {
            EXPECT_EQ(pages, "-");
            continue;
        }
        const int count = FPDF_GetPageCount(doc);
        EXPECT_EQ(std::to_string(count), pages);
        // Every listed page has a usable size (a page QtPdf cannot size stands in as letter).
        for (int i = 0; i < count; ++i) {
            const FPDF_PAGE page = FPDF_LoadPage(doc, i);
            ASSERT_NE(page, 0u);
            const PagePixelSize size = PageBitmapSize(FPDF_GetPageWidth(page), FPDF_GetPageHeight(page), 96);
            EXPECT_GT(size.width, 0);
            EXPECT_GT(size.height, 0);
            FPDF_ClosePage(page);
        }
        FPDF_CloseDocument(doc);
    }
}

// The page sizes the editing engine reads (the CropBox within the MediaBox, turned by /Rotate)
// against those the renderer reports, for every corpus file both open. The table's page_sizes
// column says "same" (every page within 0.01 pt), "-" (one side does not open the file), or why
// they differ.
TEST(CorpusRender, EngineAndRendererAgreeOnPageSizes) {
    testsupport::ensureApplication();
    for (const auto& row : testsupport::corpusExpectations()) {
        const std::string file = row.get("file");
        SCOPED_TRACE(file);
        const std::string expected = row.get("page_sizes");
        ASSERT_FALSE(expected.empty()) << "no expectation recorded";
        const auto path = testsupport::corpusFile(file);
        pdfedit::TBrevane engine;
        std::ifstream in(path, std::ios::binary);
        const bool engineOpens = engine.OpenFromStream(in, "") != 0;
        const FPDF_DOCUMENT doc = FPDF_LoadDocument(path.string(), "");
        if (!engineOpens || doc == 0) {
            EXPECT_EQ(expected, "-");
            if (doc) FPDF_CloseDocument(doc);
            continue;
        }
        const int pages = FPDF_GetPageCount(doc);
        pdfedit::TPDFPageTree& tree = engine.Document().PageTree();
        bool same = pages == tree.CountPages();
        std::string firstDifference;
        for (int i = 0; same && i < pages; ++i) {
            const FPDF_PAGE page = FPDF_LoadPage(doc, i);
            const pdfedit::TPageGeometry g = pdfedit::PageGeometryOf(tree.FindPage(i + 1));
            const double w = FPDF_GetPageWidth(page), h = FPDF_GetPageHeight(page);
            FPDF_ClosePage(page);
            if (std::fabs(w - g.DisplayWidth()) > 0.01 || std::fabs(h - g.DisplayHeight()) > 0.01) {
                same = false;
                firstDifference = "page " + std::to_string(i + 1) + ": renderer " + std::to_string(w) + " x " +
                                  std::to_string(h) + ", engine " + std::to_string(g.DisplayWidth()) + " x " +
                                  std::to_string(g.DisplayHeight());
            }
        }
        FPDF_CloseDocument(doc);
        if (same) EXPECT_EQ(expected, "same");
        else EXPECT_TRUE(expected != "same" && expected != "-")
            << "sizes or page counts differ (renderer " << pages << " pages, engine " << tree.CountPages()
            << " pages; " << firstDifference << ") but the table says " << expected;
    }
}
