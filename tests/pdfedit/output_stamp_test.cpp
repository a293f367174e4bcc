// Stamping on real pages whose own content leaves the coordinate system flipped or shifted:
// the image must land where it was asked for, the right way up.
#include "Brevane.h"
#include "TestSupport.h"
#include "output_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace pdfedit;
namespace fs = std::filesystem;

namespace {

// A 2 x 2 BMP: red on the top row, blue on the bottom row.
std::string RedOverBlue()
{
    std::string bmp = outfix::TwoByTwoBmp();
    const std::string bottom("\xFF\x00\x00\xFF\x00\x00\x00\x00", 8);  // blue, blue (B G R)
    const std::string top("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);     // red, red
    return bmp.substr(0, 54) + bottom + top;
}

struct Rgb {
    int r = -1, g = -1, b = -1;
};

// The colour of one pixel of page `page` rendered at 36 dpi over the media box.
Rgb PixelAt(const fs::path& pdf, int page, int x, int y)
{
    const fs::path dir = testsupport::makeTempDir("px");
    const auto r = testsupport::runTool("pdftoppm -r 36 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                            " -singlefile " + testsupport::shellQuote(pdf.string()) + " " +
                                            testsupport::shellQuote((dir / "p").string()),
                                        60);
    Rgb c;
    if (r.exitCode != 0)
        return c;
    const std::string data = testsupport::readFile(dir / "p.ppm");
    int w = 0, h = 0, maxv = 0, consumed = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &maxv, &consumed) != 3 || x < 0 || y < 0 || x >= w || y >= h)
        return c;
    const std::size_t at = static_cast<std::size_t>(consumed + 1) + (static_cast<std::size_t>(y) * w + x) * 3;
    c.r = static_cast<unsigned char>(data[at]);
    c.g = static_cast<unsigned char>(data[at + 1]);
    c.b = static_cast<unsigned char>(data[at + 2]);
    return c;
}

} // namespace

TEST(Stamping, ImagesLandUprightWhereAskedOnPagesThatLeaveTheMatrixChanged)
{
    struct Case {
        const char* file;
        int page;
    } cases[] = {
        {"pdfsamples-google-doc-document.pdf", 1}, {"pypdf-two-different-pages.pdf", 1},
        {"pdfsamples-habibi-rotated.pdf", 4},      {"pdfjs-issue19120.pdf", 1},
        {"pypdf-test_Orient.pdf", 1},              {"pypdf-selenium-pypdf-issue-177.pdf", 1},
    };
    const fs::path work = testsupport::makeTempDir("stamp");
    for (const Case& c : cases) {
        const fs::path out = work / (std::string(c.file) + ".pdf");
        TPageGeometry g;
        {
            TBrevane b;
            ASSERT_EQ(b.OpenFromData(testsupport::readFile(testsupport::corpusFile(c.file)), ""), 1) << c.file;
            b.SetDrawingOrigin(1);
            ASSERT_EQ(b.SelectPage(c.page), 1) << c.file;
            ASSERT_EQ(b.SelectedPageGeometry(g), 1);
            ASSERT_NE(b.AddImageStream(RedOverBlue(), 0), 0);
            // 80 x 80 units, a quarter of the way into the page from its top-left corner (the
            // drawing origin counts from the box's extents, not from its corner).
            const double width = g.mediaBox[2] - g.mediaBox[0], height = g.mediaBox[3] - g.mediaBox[1];
            ASSERT_EQ(b.DrawSelectedImage(width / 4, height / 4, 80, 80), 1);
            ASSERT_EQ(b.SaveDocumentToFile(out.string()), 1);
        }
        // Where the image's upper and lower halves are in default user space, then on the
        // rendered (turned) page at 0.5 pixel per unit.
        const double width = g.mediaBox[2] - g.mediaBox[0], height = g.mediaBox[3] - g.mediaBox[1];
        const double x = width / 4 + 40;
        for (const auto& [yPdf, expectRed] : {std::pair{height - height / 4 - 20, true}, std::pair{height - height / 4 - 60, false}}) {
            const double ux = (x - g.mediaBox[0]) * 0.5, uy = (g.mediaBox[3] - yPdf) * 0.5;
            const double w0 = width * 0.5, h0 = height * 0.5;
            double px = ux, py = uy;
            switch (g.quarterTurns) {
            case 1: px = h0 - uy, py = ux; break;
            case 2: px = w0 - ux, py = h0 - uy; break;
            case 3: px = uy, py = w0 - ux; break;
            default: break;
            }
            const Rgb p = PixelAt(out, c.page, static_cast<int>(px), static_cast<int>(py));
            if (expectRed)
                EXPECT_TRUE(p.r > 200 && p.g < 60 && p.b < 60) << c.file << " upper half: " << p.r << "," << p.g << "," << p.b;
            else
                EXPECT_TRUE(p.b > 200 && p.r < 60 && p.g < 60) << c.file << " lower half: " << p.r << "," << p.g << "," << p.b;
        }
    }
}
