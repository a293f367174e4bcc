// The engine pieces of overlay marks: where an image lands on a displayed page (the placement
// matrix), images with a soft mask stored once per document, drawing through a graphics state
// with the Darken blend mode, the form XObject that draws a page's marks in one "Do", and the
// painter kept for a whole document.
#include "Brevane.h"
#include "ExtGState.h"
#include "FormXObject.h"
#include "ImageXObject.h"
#include "ObjectStore.h"
#include "PageResourceName.h"
#include "PageTree.h"
#include "Painter.h"
#include "PdfDocument.h"
#include "PlacementMatrix.h"
#include "SoftMaskedImage.h"
#include "output_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace pdfedit;

namespace {

struct PlacementCase {
    const char* what;
    double crop[4];
    int quarterTurns;
    double left, top, width, height;   // on the displayed page, points, y downwards
    double expected[6];
};

TPageGeometry Geometry(const double (&crop)[4], int turns)
{
    TPageGeometry g;
    for (int i = 0; i < 4; ++i)
        g.mediaBox[i] = g.cropBox[i] = crop[i];
    g.quarterTurns = turns;
    return g;
}

// A picture of w x h with every pixel (r, g, b) and alpha `a` (-1: no alpha plane).
imaging::Bitmap Picture(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, int a)
{
    imaging::Bitmap p(w, h, r, g, b);
    if (a >= 0)
        p.addAlpha(static_cast<std::uint8_t>(a));
    return p;
}

// An engine with a document of `pages` pages of 200 x 200, page 1 selected, samples raw.
struct OpenDocument {
    TBrevane engine;
    explicit OpenDocument(int pages = 1)
    {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
        std::string kids;
        for (int i = 0; i < pages; ++i) {
            kids += std::to_string(3 + i) + " 0 R ";
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
        }
        objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
        std::istringstream in(outfix::BuildPdf(objects, "/Root 1 0 R"));
        EXPECT_EQ(engine.OpenFromStream(in, ""), 1);
        EXPECT_EQ(engine.SelectPage(1), 1);
    }
    TPDFDocument& doc() { return engine.Document(); }
};

} // namespace

TEST(PlacementMatrix, PutsTheImageUprightWhereTheDisplayedPageShowsIt)
{
    const PlacementCase cases[] = {
        {"plain page", {0, 0, 612, 792}, 0, 10, 20, 100, 50, {100, 0, 0, 50, 10, 722}},
        {"cropped page: the crop box's corner is the origin", {50, 60, 550, 760}, 0, 0, 0, 10, 10, {10, 0, 0, 10, 50, 750}},
        {"turned 90: the box's left edge is on top", {0, 0, 612, 792}, 1, 0, 0, 10, 20, {0, 10, -20, 0, 20, 0}},
        {"turned 90 and cropped", {100, 100, 500, 700}, 1, 0, 0, 10, 20, {0, 10, -20, 0, 120, 100}},
        {"turned 180", {0, 0, 612, 792}, 2, 10, 20, 100, 50, {-100, 0, 0, -50, 602, 70}},
        {"turned 270: the box's right edge is on top", {0, 0, 612, 792}, 3, 0, 0, 10, 20, {0, -10, 20, 0, 592, 792}},
        {"turned 270 and cropped", {100, 100, 500, 700}, 3, 5, 0, 10, 20, {0, -10, 20, 0, 480, 695}},
    };
    for (const PlacementCase& c : cases) {
        const TPlacementMatrix m = PlacementMatrix(Geometry(c.crop, c.quarterTurns), c.left, c.top, c.width, c.height);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(m.m[i], c.expected[i], 1e-9) << c.what << ", entry " << i;
    }
}

TEST(SoftMaskedImage, CarriesTheAlphaPlaneAsAGreySoftMaskOnlyWhenItIsNotOpaque)
{
    OpenDocument d;
    TPDFImageList images;
    const TPDFImage* opaque = AddSoftMaskedImage(d.doc(), images, Picture(2, 1, 255, 0, 0, -1));
    ASSERT_NE(opaque, nullptr);
    EXPECT_FALSE(opaque->XObject()->Dict()->Has("SMask"));
    EXPECT_EQ(opaque->XObject()->Data(), std::string("\xFF\x00\x00\xFF\x00\x00", 6));  // B, G, R became R, G, B
    const TPDFImage* allOpaqueAlpha = AddSoftMaskedImage(d.doc(), images, Picture(1, 1, 0, 0, 0, 255));
    ASSERT_NE(allOpaqueAlpha, nullptr);
    EXPECT_FALSE(allOpaqueAlpha->XObject()->Dict()->Has("SMask"));

    imaging::Bitmap keyed = Picture(2, 2, 0, 0, 0, 200);
    keyed.alphaRow(1)[1] = 0;
    const TPDFImage* masked = AddSoftMaskedImage(d.doc(), images, keyed);
    ASSERT_NE(masked, nullptr);
    const TPDFStream* mask = masked->XObject()->Dict()->GetStream("SMask");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Dict()->GetNameValue("ColorSpace"), "DeviceGray");
    EXPECT_EQ(mask->Dict()->GetInteger("BitsPerComponent", 0), 8);
    EXPECT_EQ(mask->Dict()->GetInteger("Width", 0), 2);
    EXPECT_EQ(mask->Dict()->GetInteger("Height", 0), 2);
    EXPECT_EQ(mask->Data(), std::string("\xC8\xC8\xC8\x00", 4));
    EXPECT_EQ(AddSoftMaskedImage(d.doc(), images, imaging::Bitmap()), nullptr);
}

TEST(SoftMaskedImage, AnEqualPictureIsStoredOnceAndADifferentMaskIsNot)
{
    OpenDocument d(2);
    TPDFImageList images;
    TSoftMaskedImageCache cache;
    const imaging::Bitmap a = Picture(3, 3, 10, 20, 30, 128);
    imaging::Bitmap b = a;
    b.alphaRow(0)[0] = 127;   // same colours, one mask value apart
    TPDFImage* first = AddSoftMaskedImage(d.doc(), images, a, &cache);
    ASSERT_EQ(d.engine.SelectPage(2), 1);
    TPDFImage* again = AddSoftMaskedImage(d.doc(), images, a, &cache);
    TPDFImage* other = AddSoftMaskedImage(d.doc(), images, b, &cache);
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(again->XObject(), first->XObject());
    EXPECT_NE(other->XObject(), first->XObject());
    EXPECT_EQ(cache.Size(), 2u);
}

TEST(DarkenDrawing, DrawsThroughAGraphicsStateRegisteredUnderAFreeName)
{
    OpenDocument d;
    TPDFDocument& doc = d.doc();
    TPDFDictionary* darken = NewDarkenGraphicsState(doc, 0.5);
    ASSERT_NE(darken, nullptr);
    EXPECT_EQ(darken->GetNameValue("BM"), "Darken");
    EXPECT_EQ(darken->GetNumber("ca", 0), 0.5);
    // The page already uses the preferred name for a state of its own.
    TPDFDictionary* resources = doc.PageTree().PageResources();
    TPDFDictionary* states = doc.Pool().NewDictionary();
    states->Set("VmDarken", doc.Pool().NewDictionary());
    resources->Set("ExtGState", states);
    const std::string name = AddGraphicsStateToPage(doc, *darken, "VmDarken");
    EXPECT_EQ(name, "VmDarken1");
    EXPECT_EQ(AddGraphicsStateToPage(doc, *darken, "VmDarken"), "VmDarken1");  // registered once

    TPDFImageList images;
    TPDFImage* image = AddSoftMaskedImage(doc, images, Picture(1, 1, 0, 0, 0, 100));
    ASSERT_TRUE(image && AddImageToPage(doc, *image));
    TPDFPainter painter(doc);
    const double m[6] = {0, 10, -20, 0, 20, 0};
    ASSERT_TRUE(painter.DrawImageMatrix(*image, m, name));
    const std::string& text = doc.PageTree().ContentText();
    EXPECT_NE(text.find("q\n/VmDarken1 gs\n0 10 -20 0 20 0 cm\n/" + image->ResourceName() + " Do\nQ\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(painter.PageIsIsolated());   // the page's own content cannot leave a matrix behind
}

// A painter kept for a whole document (as overlay stamping keeps it) reads each distinct page
// content once, yet every page still gets as many "Q" as its own content leaves saved.
TEST(OverlayPainter, KeptForManyPagesClosesEachPagesOwnSaves)
{
    const std::string open2 = "q q 1 0 0 1 5 5 cm", closed = "q 2 0 0 2 0 0 cm Q";
    auto stream = [](const std::string& s) { return "<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream"; };
    std::istringstream in(outfix::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 8 0 R] /Count 4 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 7 0 R >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>", stream(open2), stream(closed),
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [6 0 R 7 0 R] >>"},
        "/Root 1 0 R"));
    TBrevane engine;
    ASSERT_EQ(engine.OpenFromStream(in, ""), 1);
    TPDFPainter painter(engine.Document());
    const std::pair<int, const char*> pages[] = {{1, "Q\nQ\nQ\n"}, {2, "Q\n"}, {3, "Q\nQ\nQ\n"}, {4, "Q\nQ\nQ\n"}};
    for (const auto& [page, restore] : pages) {
        ASSERT_EQ(engine.SelectPage(page), 1);
        ASSERT_TRUE(painter.IsolatePageContent());
        const std::string& text = engine.Document().PageTree().ContentText();
        EXPECT_EQ(text.substr(0, text.find_first_not_of("Q\n")), restore) << "page " << page;
    }
}

TEST(FormXObject, NamesItsResourcesAndIsDrawnByOneDo)
{
    OpenDocument d;
    TPDFDocument& doc = d.doc();
    TPDFImageList images;
    TPDFImage* image = AddSoftMaskedImage(doc, images, Picture(2, 1, 9, 9, 9, -1));
    TPDFDictionary* darken = NewDarkenGraphicsState(doc, 0.5);
    ASSERT_TRUE(image && darken);
    const double box[4] = {10, 20, 30.5, 40};
    const std::string content = "q\n/G gs\n20 0 0 20 10 20 cm\n/M Do\nQ\n";
    TPDFStream* form = NewFormXObject(doc, content, box, {{"XObject", "M", image->XObject()}, {"ExtGState", "G", darken}});
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->indirect);
    EXPECT_EQ(form->Data(), content);
    EXPECT_EQ(form->Dict()->GetNameValue("Subtype"), "Form");
    EXPECT_EQ(form->Dict()->GetArray("BBox")->ToText(), "[ 10 20 30.5 40 ]");
    const TPDFDictionary* res = form->Dict()->GetDictionary("Resources");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->GetDictionary("XObject")->GetStream("M"), image->XObject());
    EXPECT_EQ(res->GetDictionary("ExtGState")->GetDictionary("G"), darken);
    // A resource that is no indirect object cannot be named by reference.
    TPDFDictionary* direct = doc.Pool().NewDictionary();
    EXPECT_EQ(NewFormXObject(doc, content, box, {{"ExtGState", "G", direct}}), nullptr);

    // The page names the form in its /XObject resources, beside a name it already uses.
    TPDFDictionary* xobjects = doc.Pool().NewDictionary();
    xobjects->Set("Marks", doc.Pool().NewDictionary());
    doc.PageTree().PageResources()->Set("XObject", xobjects);
    const std::string name = AddResourceToPage(doc, "XObject", *form, "Marks");
    EXPECT_EQ(name, "Marks1");
    EXPECT_EQ(AddResourceToPage(doc, "XObject", *form, "Marks"), "Marks1");
    EXPECT_EQ(AddResourceToPage(doc, "XObject", *direct, "Marks"), "");
    TPDFPainter painter(doc);
    ASSERT_TRUE(painter.DrawXObject(name));
    const std::string& text = doc.PageTree().ContentText();
    EXPECT_EQ(text.substr(text.size() - 11), "/Marks1 Do\n") << text;
    EXPECT_TRUE(painter.PageIsIsolated());
}
