// The render comparison on small documents whose difference is known: one lost word counts,
// a drift far below a pixel does not, and a page the output lacks or sizes otherwise counts.
#include "RenderCompare.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

// One test page: its content stream and its MediaBox rectangle in points.
struct PageSpec {
    std::string content;
    std::string box = "0 0 300 200";
};

// A plain PDF with one Helvetica font and the given pages.
std::string Pdf(const std::vector<PageSpec>& pages) {
    // Object 1 is the catalog, object 3 the font, and object 2 a placeholder for the page tree,
    // filled in once the kids are known; each page then adds its page object and its content
    // stream, so pages are objects 4, 6, 8 and so on.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (const PageSpec& p : pages) {
        // Object numbers are one-based, so the next page object is the vector size plus one.
        const int page = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + p.box + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        // /Length is the exact content size; the newline before endstream is not counted.
        objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        // Each object's byte offset is taken before it is appended, for the xref table.
        offsets.push_back(pdf.size());
        pdf += std::to_string(k + 1) + " 0 obj\n" + objects[k] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[21];
        // Each xref entry is 20 bytes (10 + 1 + 5 + 1 + 1 + 2), so the 21-byte buffer holds it
        // with the terminator.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

fs::path Write(const fs::path& dir, const std::string& name, const std::vector<PageSpec>& pages) {
    const fs::path p = dir / name;
    writeFile(p, Pdf(pages));
    return p;
}

// Draws the words at (20, 100) and a 2 pt line at y = 60 from x = 20 to 280, so a case can drop
// either one.
std::string Text(const std::string& words) { return "BT /F1 12 Tf 20 100 Td (" + words + ") Tj ET 2 w 20 60 m 280 60 l S"; }

TEST(RenderCompare, CountsWhatAReaderWouldSeeAndNotTheDrift) {
    struct Case {
        const char* what;
        std::string output;
        std::string box;
        bool changed;
    };
    // At the default 36 dpi one point is half a pixel, so the 0.001 pt shift moves the line by
    // 0.0005 pixel.
    const Case cases[] = {
        {"the same page", Text("Hello world"), "0 0 300 200", false},
        {"one word lost", Text("Hello"), "0 0 300 200", true},
        {"a line drawn 0.001 pt lower", "BT /F1 12 Tf 20 100 Td (Hello world) Tj ET 2 w 20 59.999 m 280 59.999 l S",
         "0 0 300 200", false},
        {"the line gone", "BT /F1 12 Tf 20 100 Td (Hello world) Tj ET", "0 0 300 200", true},
        {"a larger page", Text("Hello world"), "0 0 300 220", true},
    };
    const fs::path dir = makeTempDir("render-compare");
    const fs::path source = Write(dir, "source.pdf", {{Text("Hello world")}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // out.pdf is overwritten for each case, and the source is rendered again every time.
        const fs::path out = Write(dir, "out.pdf", {{c.output, c.box}});
        // Default options: 36 dpi, up to 20 pages, both documents from page 1.
        const RenderComparison cmp = compareRenderedPages(source, out, {});
        EXPECT_EQ(cmp.compared, 1);
        EXPECT_EQ(cmp.changed.size(), c.changed ? 1u : 0u) << cmp.describe();
        if (c.changed && cmp.changed.size() == 1) {
            // Both renderers see it.
            EXPECT_NE(cmp.changed[0].detail.find("pdftoppm"), std::string::npos) << cmp.describe();
            EXPECT_NE(cmp.changed[0].detail.find("mutool"), std::string::npos) << cmp.describe();
        }
    }
}

TEST(RenderCompare, PagesMatchFromTheGivenFirstPagesAndAMissingPageCounts) {
    const fs::path dir = makeTempDir("render-compare");
    const fs::path source = Write(dir, "source.pdf", {{Text("one")}, {Text("two")}, {Text("three")}});
    // The source's pages after another page, as a merge writes them: alike from page 2 on.
    const fs::path merged = Write(dir, "merged.pdf", {{Text("first")}, {Text("one")}, {Text("two")}, {Text("three")}});
    RenderCompareOptions after;
    after.outputFirst = 2;
    // With outputFirst 2 the three source pages pair with merged pages 2 to 4.
    const RenderComparison shifted = compareRenderedPages(source, merged, after);
    EXPECT_EQ(shifted.compared, 3);
    EXPECT_TRUE(shifted.changed.empty()) << shifted.describe();
    // Compared from page 1, every page differs.
    EXPECT_EQ(compareRenderedPages(source, merged, {}).changed.size(), 3u);

    // The last page lost; `pages` stops the comparison before it.
    const fs::path shorter = Write(dir, "shorter.pdf", {{Text("one")}, {Text("two")}});
    const RenderComparison lost = compareRenderedPages(source, shorter, {});
    // Page 3 has no output page in either renderer, which yields the detail checked below.
    ASSERT_EQ(lost.changed.size(), 1u) << lost.describe();
    EXPECT_EQ(lost.changed[0].sourcePage, 3);
    EXPECT_EQ(lost.changed[0].detail, "pdftoppm: missing from the output; mutool: missing from the output");
    RenderCompareOptions two;
    two.pages = 2;
    // Limiting the comparison to two pages leaves page 3 out, so nothing changes.
    EXPECT_TRUE(compareRenderedPages(source, shorter, two).changed.empty());
}

TEST(RenderCompare, AnOutputNoRendererOpensChangesEveryPage) {
    const fs::path dir = makeTempDir("render-compare");
    const fs::path source = Write(dir, "source.pdf", {{Text("one")}, {Text("two")}});
    const fs::path broken = dir / "broken.pdf";
    writeFile(broken, "not a PDF at all");
    const RenderComparison cmp = compareRenderedPages(source, broken, {});
    // compared counts source pages drawn, so both pages count even though the output draws none.
    EXPECT_EQ(cmp.compared, 2);
    EXPECT_EQ(cmp.changed.size(), 2u);
}

} // namespace
