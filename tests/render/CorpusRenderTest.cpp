// Every corpus file through the renderer: opened or refused, and the page count, as the
// expectation table records them; every page of an opened file yields a usable page bitmap.
#include <gtest/gtest.h>

#include "GuiTestApp.h"
#include "PageSource.h"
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
