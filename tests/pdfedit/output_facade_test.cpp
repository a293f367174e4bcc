// The engine facade: handles, documents, images, drawing and the page geometry.
#include "Brevane.h"
#include "Clock.h"
#include "ImageXObject.h"
#include "ObjectStore.h"
#include "PageTree.h"
#include "Painter.h"
#include "PdfDocument.h"
#include "TestSupport.h"
#include "output_fixtures.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

using namespace pdfedit;

namespace {

// The data of the current page's engine stream (the last content stream).
std::string EngineText(TBrevane& b)
{
    const auto& streams = b.Document().PageTree().ContentStreams();
    return streams.empty() ? std::string("<none>") : std::string(streams.back()->Data());
}

std::string ImageName(TBrevane& b)
{
    std::smatch m;
    const std::string text = EngineText(b);
    // Returns the first resource name drawn with Do in the engine stream: BrevaneIm followed by
    // eight hex digits.
    return std::regex_search(text, m, std::regex("/(BrevaneIm[0-9a-f]{8}) Do")) ? m[1].str() : "<none>";
}

// A facade holding only the given PDF (the blank document dropped, as the program does).
std::unique_ptr<TBrevane> Open(const std::string& pdf)
{
    auto b = std::make_unique<TBrevane>();
    // A new facade holds a blank document, and closing it returns 1.
    EXPECT_EQ(b->CloseDocument(b->SelectedDocument()), 1);
    // OpenFromData returns 1 on success. On failure the error code is printed, and the facade is
    // still returned because EXPECT does not stop the test.
    EXPECT_EQ(b->OpenFromData(pdf, ""), 1) << b->LastErrorCode();
    return b;
}

} // namespace

TEST(BrevaneFacade, NewInstanceAndHandles)
{
    TBrevane b;
    // A new facade starts with one document of one page.
    EXPECT_EQ(b.DocumentPageCount(), 1);
    const std::int32_t blank = b.SelectedDocument();
    // The first document's handle must be exactly this value.
    EXPECT_EQ(blank, 0x58000000);
    EXPECT_EQ(b.SelectedDocument(), blank) << "a registered object keeps its handle";

    // Closing the only document makes a new blank one, which is selected.
    EXPECT_EQ(b.CloseDocument(blank), 1);
    const std::int32_t second = b.SelectedDocument();
    // The replacement blank document gets a handle of its own. The old handle stays dead, as the
    // next two calls show.
    EXPECT_NE(second, blank);
    EXPECT_EQ(b.DocumentPageCount(), 1);
    EXPECT_EQ(b.CloseDocument(blank), 0) << "a closed document's handle names nothing";
    EXPECT_EQ(b.SelectDocument(blank), 0);

    // Opening a text file: 401, and the blank document stays selected.
    std::istringstream text("This is a plain text file, not a PDF.\n");
    // A non-PDF stream returns 0, sets LastErrorCode to 401 and leaves the selection unchanged.
    EXPECT_EQ(b.OpenFromStream(text, ""), 0);
    EXPECT_EQ(b.LastErrorCode(), 401);
    EXPECT_EQ(b.SelectedDocument(), second);
    EXPECT_EQ(b.CloseDocument(second), 1);
    // A successful call resets LastErrorCode to 0.
    EXPECT_EQ(b.LastErrorCode(), 0);

    // Wrong masks and positions outside the registry.
    for (std::int32_t h : {0, 1, 0x18000000, 0x58000000 + 1000, -1})
        EXPECT_EQ(b.SelectDocument(h), 0) << std::hex << h;
}

TEST(BrevaneFacade, OriginPagesAndImageHandles)
{
    TBrevane b;
    // SetDrawingOrigin returns 1 even for 7 and -1, but those values leave drawingOrigin at 0.
    // Only 2 is taken.
    EXPECT_EQ(b.SetDrawingOrigin(7), 1);
    EXPECT_EQ(b.Document().drawingOrigin, 0);
    EXPECT_EQ(b.SetDrawingOrigin(-1), 1);
    EXPECT_EQ(b.Document().drawingOrigin, 0);
    EXPECT_EQ(b.SetDrawingOrigin(2), 1);
    EXPECT_EQ(b.Document().drawingOrigin, 2);

    // Pages are numbered from 1, so on a one-page document both 0 and 2 are refused.
    EXPECT_EQ(b.SelectPage(0), 0);
    EXPECT_EQ(b.SelectPage(2), 0);
    EXPECT_EQ(b.SelectPage(1), 1);
    // DeletePageRange returns 0 when the range would remove every page.
    EXPECT_EQ(b.DeletePageRange(1, 1), 0) << "the last page always remains";
    EXPECT_EQ(b.DocumentPageCount(), 1);

    EXPECT_EQ(b.DrawSelectedImage(0, 0, 10, 10), 0) << "no image selected yet";
    EXPECT_EQ(b.SelectImage(b.SelectedDocument()), 0) << "a document handle is no image";
    // Data the engine cannot decode as an image returns the handle 0.
    EXPECT_EQ(b.AddImageStream("GIF89a but nothing we decode", 0), 0);
    EXPECT_EQ(b.AddImageStream("plain text", 0), 0);
    const std::int32_t img = b.AddImageStream(outfix::TwoByTwoBmp(), 0);
    ASSERT_NE(img, 0);
    EXPECT_EQ(b.SelectImage(img), 1);
    // imageCounter is 3 after three calls: the two failed additions count along with the one that
    // worked.
    EXPECT_EQ(b.Document().imageCounter, 3) << "failed additions count too";

    // Another document does not own the image.
    const std::int32_t first = b.SelectedDocument();
    const std::int32_t other = b.NewDocument();
    ASSERT_NE(other, 0);
    // The new document is selected after NewDocument, and an image handle of another document is
    // refused.
    EXPECT_EQ(b.SelectImage(img), 0);
    EXPECT_EQ(b.DrawSelectedImage(0, 0, 10, 10), 0) << "the new document has no selected image";
    EXPECT_EQ(b.SelectDocument(first), 1);
    // Selecting the first document again selects its first image, so drawing works again.
    EXPECT_EQ(b.DrawSelectedImage(0, 0, 10, 10), 1) << "selecting a document selects its first image";
}

TEST(BrevaneFacade, HandlesOfAClosedDocumentsImagesNameNothing)
{
    TBrevane b;
    std::set<std::int32_t> closed;
    // Each round opens a document with one image, closes it, and checks that both handles are dead
    // for SelectImage and SelectDocument alike.
    for (int round = 0; round < 3; ++round) {
        const std::int32_t doc = b.NewDocument();
        ASSERT_NE(doc, 0);
        const std::int32_t img = b.AddImageStream(outfix::TwoByTwoBmp(), 0);
        ASSERT_NE(img, 0);
        EXPECT_EQ(b.SelectImage(img), 1);
        // A new document and image may sit where the closed ones were; they still get new handles.
        EXPECT_EQ(closed.count(doc) + closed.count(img), 0u) << "round " << round;
        ASSERT_EQ(b.CloseDocument(doc), 1);
        for (std::int32_t h : {doc, img}) {
            EXPECT_EQ(b.SelectImage(h), 0) << std::hex << h;
            EXPECT_EQ(b.SelectDocument(h), 0) << std::hex << h;
            closed.insert(h);
        }
    }
}

TEST(ImageXObject, TwoByTwoBitmapDictionaryAndSamples)
{
    TBrevane b;
    ASSERT_NE(b.AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
    // AddImageStream appends the image as the document's last indirect object.
    const TPDFIndObj* last = b.Document().Objects().back();
    ASSERT_TRUE(last->object && last->object->AsStream());
    const std::string text = last->object->ToText();
    std::smatch m;
    // The name ends in eight hex digits. It is captured here so the expected text can include it.
    ASSERT_TRUE(std::regex_search(text, m, std::regex("/Name /(BrevaneIm[0-9a-f]{8})")));
    // /Length 12 is 2 x 2 pixels x 3 bytes for DeviceRGB at 8 bits per component.
    const std::string expected = "<<\n/Length 12\n/Type /XObject\n/Subtype /Image\n/Width 2\n/Height 2\n/Name /" +
                                 m[1].str() + "\n/ColorSpace /DeviceRGB\n/BitsPerComponent 8\n>>\nstream\n" +
                                 std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF", 12) + "\nendstream";
    EXPECT_EQ(text, expected);

    // The image is only registered in the page when it is drawn.
    TPDFDictionary* res = b.Document().PageTree().PageResources();
    // The XObject dictionary may be absent, and the && keeps Has from being called on null.
    EXPECT_FALSE(res->GetDictionary("XObject") && res->GetDictionary("XObject")->Has(m[1].str()));
}

TEST(ImageXObject, JpegEmbeddedWholeWithoutName)
{
    TBrevane b;
    const std::string cmyk("\xFF\xD8\xFF\xC1\x00\x0E\x08\x00\x02\x00\x03\x04\x01\x11\x00\x02\x11\x00", 18);
    const std::int32_t img = b.AddImageStream(cmyk, 0);
    ASSERT_NE(img, 0);
    const TPDFIndObj* last = b.Document().Objects().back();
    // The JPEG data is embedded whole under /DCTDecode, with no /Name entry. Width, height and
    // colour space come from its header, and for DeviceCMYK a /Decode array of four inverted
    // ranges is expected.
    EXPECT_EQ(last->object->ToText(), "<<\n/Length 18\n/Type /XObject\n/Subtype /Image\n/Width 3\n/Height 2\n"
                                      "/ColorSpace /DeviceCMYK\n/Decode [ 1 0 1 0 1 0 1 0 ]\n/BitsPerComponent 8\n"
                                      "/Filter /DCTDecode\n>>\nstream\n" + cmyk + "\nendstream");
    // Drawn under its resource name all the same.
    ASSERT_EQ(b.DrawSelectedImage(0, 0, 30, 20), 1);
    EXPECT_NE(ImageName(b), "<none>");
}

TEST(ImageXObject, NamesAreDrawnAgainWhenTaken)
{
    // With a fixed clock and seed the names repeat from one document to the next, but two
    // images of one document never share a name.
    engine_clock::ScopedFixedClock fixed({2026, 5, 1, 12, 0, 0, 0}, 7);
    TBrevane b;
    TPDFImageList images;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        TPDFImage* img = AddImage(b.Document(), images, outfix::TwoByTwoBmp(), 0);
        ASSERT_TRUE(img);
        EXPECT_TRUE(std::regex_match(img->ResourceName(), std::regex("BrevaneIm[0-9a-f]{8}")));
        names.insert(img->ResourceName());
    }
    // All 20 names must be distinct within one document.
    EXPECT_EQ(names.size(), 20u);
}

TEST(Painter, MatricesForEachOriginAndPageBox)
{
    struct Case {
        const char* page;
        int origin;
        double left, top, w, h;
        const char* matrix;
    } cases[] = {
        {"/MediaBox [0 0 595 842]", 1, 100, 50, 200, 100, "200 0 0 100 100 692 cm"},
        {"/MediaBox [0 0 612 792] /Rotate 90", 1, 0, 0, 10, 10, "10 0 0 10 0 782 cm"},
        {"/MediaBox [100 100 712 892]", 1, 0, 0, 10, 10, "10 0 0 10 0 782 cm"},
        {"/MediaBox [0 0 595 842]", 0, 100, 50, 200, 100, "200 0 0 100 100 -50 cm"},
        {"/MediaBox [0 0 595 842]", 2, 100, 50, 200, 100, "200 0 0 100 495 692 cm"},
        {"/MediaBox [0 0 595 842]", 3, 100, 50, 200, 100, "200 0 0 100 495 -50 cm"},
        {"/MediaBox [0 0 595 842]", 1, 10.123456, 0.5, 33.33333, 20.00004, "33.3333 0 0 20 10.1235 821.5 cm"},
    };
    // Traced for a 595 x 842 box with (100, 50, 200, 100): origin 1 gives x 100 and y 842-50-100 =
    // 692. Origin 0 gives y 50-100 = -50. Origins 2 and 3 put x at 595-100 = 495, with the y of
    // origins 1 and 0. /Rotate and the box's lower-left corner do not change the matrix: 792-0-10
    // = 782 in both cases. Numbers are rounded, for example 842-0.5-20.00004 = 821.49996 becomes
    // 821.5.
    for (const Case& c : cases) {
        auto b = Open(outfix::OnePage(c.page));
        b->SetDrawingOrigin(c.origin);
        ASSERT_EQ(b->SelectPage(1), 1);
        ASSERT_NE(b->AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
        ASSERT_EQ(b->DrawSelectedImage(c.left, c.top, c.w, c.h), 1);
        const std::string name = ImageName(*b);
        // The engine stream opens with Q, which closes the q stream in front of the page's
        // content, then draws inside its own q ... Q.
        EXPECT_EQ(EngineText(*b), "Q\nq\n" + std::string(c.matrix) + "\n/" + name + " Do\nQ\n") << c.page;
    }
}

TEST(Painter, PageContentIsIsolatedOnceAndImageRegisteredOnce)
{
    // Content that leaves the coordinate system flipped, as some producers write it.
    auto b = Open(outfix::OnePage("/MediaBox [0 0 595 842]", "1 0 0 -1 0 842 cm 0 0 m 5 5 l S"));
    b->SetDrawingOrigin(1);
    ASSERT_NE(b->AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
    ASSERT_EQ(b->DrawSelectedImage(100, 50, 200, 100), 1);
    ASSERT_EQ(b->SelectPage(1), 1);  // reloads the painter: the text gains a separating space
    ASSERT_EQ(b->DrawSelectedImage(0, 0, 10, 10), 1);

    TPDFDocument& doc = b->Document();
    TPDFDictionary* page = doc.PageTree().CurrentPage();
    TPDFArray* contents = page->GetArray("Contents");
    ASSERT_TRUE(contents);
    // The first item is a stream holding only "q", the second is the page's own object 4, and the
    // third is the engine stream.
    ASSERT_EQ(contents->Count(), 3u) << "q stream, the page's own stream, the engine stream";
    EXPECT_EQ(contents->Item(1)->ToText(), "4 0 R");
    EXPECT_EQ(contents->ItemResolved(0)->AsStream()->Data(), "q\n");
    const std::string name = ImageName(*b);
    // The second drawing follows the first after a space, at y = 842-0-10 = 832. The leading Q
    // appears only once.
    EXPECT_EQ(EngineText(*b), "Q\nq\n200 0 0 100 100 692 cm\n/" + name + " Do\nQ\n q\n10 0 0 10 0 832 cm\n/" + name +
                                  " Do\nQ\n");
    TPDFDictionary* xobjects = doc.PageTree().PageResources()->GetDictionary("XObject");
    ASSERT_TRUE(xobjects);
    // Drawing the same image twice registers it once in the page's XObject resources.
    EXPECT_EQ(xobjects->Count(), 1u);

    // Saved and opened again: drawing goes on in the same engine stream, still isolated once.
    const auto dir = testsupport::makeTempDir("iso");
    ASSERT_EQ(b->SaveDocumentToFile((dir / "a.pdf").string()), 1);
    auto again = Open(testsupport::readFile(dir / "a.pdf"));
    again->SetDrawingOrigin(1);
    ASSERT_NE(again->AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
    ASSERT_EQ(again->DrawSelectedImage(1, 1, 1, 1), 1);
    TPDFArray* c2 = again->Document().PageTree().CurrentPage()->GetArray("Contents");
    ASSERT_TRUE(c2);
    EXPECT_EQ(c2->Count(), 3u);
    // rfind(..., 0) == 0 tests that the text starts with this prefix. The reopened page must keep
    // the earlier drawing at the front of the same engine stream.
    EXPECT_EQ(EngineText(*again).rfind("Q\nq\n200 0 0 100 100 692 cm\n", 0), 0u);
}

TEST(Painter, StatesLeftSavedByThePageAreClosedFirst)
{
    using namespace std::string_literals;   // "..."s keeps the NUL byte of the inline image
    struct Case {
        std::string content;
        int unclosed;
    } cases[] = {
        {"q 1 0 0 1 5 5 cm Q", 0},
        {"q q 1 0 0 -1 0 842 cm", 2},
        {"Q Q q", 1},                                  // stray closes do not count below zero
        {"q (a string with q and \\) Q inside) Tj", 1},
        {"q <71> Tj /q Do % Q in a comment\n", 1},
        {"q BI /W 1 /H 1 ID \x00Q\x01 EI Q q"s, 1},   // inline image bytes are not operators
        {"qq Qq q", 1},
        {"", 0},
    };
    // CountUnclosedSaves counts standalone q operators, and each Q cancels one without going below
    // zero. It skips strings, hex strings, names, comments and inline image data, and tokens such
    // as "qq" or "Qq" do not count.
    for (const Case& c : cases)
        EXPECT_EQ(CountUnclosedSaves(c.content), c.unclosed) << c.content;

    auto b = Open(outfix::OnePage("/MediaBox [0 0 595 842]", "q q 1 0 0 -1 0 842 cm 0 0 m 5 5 l S"));
    b->SetDrawingOrigin(1);
    ASSERT_NE(b->AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
    ASSERT_EQ(b->DrawSelectedImage(100, 50, 200, 100), 1);
    // The two unclosed saves are closed, and the q stream is closed, hence three Q before the
    // drawing.
    EXPECT_EQ(EngineText(*b), "Q\nQ\nQ\nq\n200 0 0 100 100 692 cm\n/" + ImageName(*b) + " Do\nQ\n");
}

TEST(Painter, OnlySelectedPagesStayUnisolated)
{
    auto b = Open(outfix::OnePage("/MediaBox [0 0 595 842]"));
    ASSERT_EQ(b->SelectPage(1), 1);
    TPDFArray* contents = b->Document().PageTree().CurrentPage()->GetArray("Contents");
    ASSERT_TRUE(contents);
    // A page that is only selected gets no q stream, and its engine stream stays empty.
    EXPECT_EQ(contents->Count(), 2u) << "the page's stream and the engine stream, no q stream";
    EXPECT_EQ(EngineText(*b), "");
}

TEST(PageGeometry, BoxesAndRotationInherited)
{
    struct Case {
        const char* pages;   // entries of the Pages node
        const char* page;    // entries of the page
        double crop[4];
        int turns;
    } cases[] = {
        {"", "/MediaBox [0 0 595 842]", {0, 0, 595, 842}, 0},
        {"/MediaBox [0 0 600 800] /Rotate 90", "", {0, 0, 600, 800}, 1},
        {"/Rotate -90", "/MediaBox [0 0 600 800]", {0, 0, 600, 800}, 3},
        {"/Rotate 450", "/MediaBox [0 0 600 800]", {0, 0, 600, 800}, 1},
        {"", "/MediaBox [0 0 600 800] /Rotate 100", {0, 0, 600, 800}, 1},
        {"", "/MediaBox [0 0 600 800] /Rotate -540", {0, 0, 600, 800}, 2},
        {"/CropBox [50 50 500 900]", "/MediaBox [600 800 0 0]", {50, 50, 500, 800}, 0},
        {"", "/MediaBox [0 0 600 800] /CropBox [700 900 800 1000]", {0, 0, 600, 800}, 0},
        {"", "/MediaBox [0 0 600 800] /CropBox [1 2 3]", {0, 0, 600, 800}, 0},
        {"", "", {0, 0, 612, 792}, 0},
    };
    // The traced cases: /Rotate 450 gives 5 quarter turns, mod 4 = 1. -90 gives 3, 100 gives 1 and
    // -540 gives 2. A MediaBox with its corners reversed is normalised, and an inherited CropBox
    // is clipped to it, so 900 becomes 800. A CropBox outside the MediaBox, or one with three
    // numbers, falls back to the MediaBox. A page with no box gets 612 x 792.
    for (const Case& c : cases) {
        const std::string pdf = outfix::BuildPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>",
             "<< /Type /Pages /Kids [3 0 R] /Count 1 " + std::string(c.pages) + " >>",
             "<< /Type /Page /Parent 2 0 R " + std::string(c.page) + " >>"},
            "/Root 1 0 R");
        auto b = Open(pdf);
        TPageGeometry g;
        ASSERT_EQ(b->SelectedPageGeometry(g), 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g.cropBox[i], c.crop[i]) << c.pages << " | " << c.page << " item " << i;
        EXPECT_EQ(g.quarterTurns, c.turns) << c.pages << " | " << c.page;
    }
}
