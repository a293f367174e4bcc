// The engine pieces of burn-in: the clip that keeps a page's content out of the patches.
#include "CMapFile.h"
#include "BurnIn.h"
#include "ContentClip.h"
#include "ContentRewriter.h"
#include "DocumentWriter.h"
#include "PageTree.h"
#include "TestSupport.h"
#include "output_fixtures.h"
#include "FontMetrics.h"
#include "Flate.h"
#include "GlyphBoxes.h"
#include "ObjectStore.h"
#include "PdfDocument.h"
#include "PdfStructure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

using namespace pdfedit;

namespace {

bool Holds(const TUserRect& r, double x, double y) { return x > r.x0 && x < r.x1 && y > r.y0 && y < r.y1; }

// One SubtractRects case: the area to cut, the holes cut out of it, and how many rectangles the
// result must have.
struct SubtractCase {
    const char* what;
    TUserRect area;
    std::vector<TUserRect> holes;
    std::size_t pieces;   // rectangles expected after merging neighbours
};

} // namespace

class SubtractRectsTest : public ::testing::TestWithParam<SubtractCase> {};

// Every point of the area lies in exactly one piece or in a hole, never in both: the pieces are
// disjoint, so neither fill rule can put an overlap of the holes back.
TEST_P(SubtractRectsTest, PiecesAreDisjointAndCoverWhatTheHolesLeave) {
    const SubtractCase& c = GetParam();
    const std::vector<TUserRect> pieces = SubtractRects(c.area, c.holes);
    // The count checks the merging as well as the covering. One hole in the middle leaves 4
    // pieces, and the same hole given twice still leaves 4. A hole over the left edge, from x -5
    // to 4, leaves the single strip x 4 to 20.
    EXPECT_EQ(pieces.size(), c.pieces) << c.what;
    // Samples a grid in half-unit steps: for the 20 by 10 area that is 40 columns by 20 rows, 800
    // points.
    for (double y = c.area.y0 + 0.25; y < c.area.y1; y += 0.5)
        for (double x = c.area.x0 + 0.25; x < c.area.x1; x += 0.5) {
            int inPieces = 0;
            for (const TUserRect& p : pieces) inPieces += Holds(p, x, y);
            bool inHole = false;
            for (const TUserRect& h : c.holes) inHole = inHole || Holds(h, x, y);
            // A point in a hole must be in no piece, and any other point in exactly one; ASSERT
            // stops at the first bad point instead of reporting hundreds.
            ASSERT_EQ(inPieces, inHole ? 0 : 1) << c.what << " at " << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SubtractRectsTest,
    ::testing::Values(SubtractCase{"no holes", {0, 0, 20, 10}, {}, 1},
                      SubtractCase{"hole in the middle", {0, 0, 20, 10}, {{5, 3, 8, 6}}, 4},
                      SubtractCase{"overlapping holes", {0, 0, 20, 10}, {{2, 2, 10, 8}, {6, 4, 14, 9}}, 8},
                      SubtractCase{"hole reaching over the edge", {0, 0, 20, 10}, {{-5, -5, 4, 20}}, 1},
                      SubtractCase{"holes covering all", {0, 0, 20, 10}, {{0, 0, 12, 10}, {10, -1, 21, 11}}, 0},
                      SubtractCase{"hole outside", {0, 0, 20, 10}, {{30, 0, 40, 10}}, 1},
                      SubtractCase{"same hole twice", {0, 0, 20, 10}, {{5, 3, 8, 6}, {5, 3, 8, 6}}, 4},
                      SubtractCase{"empty hole", {0, 0, 20, 10}, {{5, 3, 5, 6}}, 1}));

// Touching holes act as one covered region: {8,1,15,4} crosses the seam at x 10 and stays covered.
// {8,1,15,6} reaches y 6, where the second hole has already stopped at y 5. A zero-size box is a
// point and is judged like any other box.
TEST(ContentClip, InsideUnionNeedsTheWholeBoxCovered) {
    const std::vector<TUserRect> holes = {{0, 0, 10, 10}, {10, 0, 20, 5}};
    EXPECT_TRUE(InsideUnion({2, 2, 8, 8}, holes));
    EXPECT_TRUE(InsideUnion({8, 1, 15, 4}, holes)) << "across two holes that touch";
    EXPECT_FALSE(InsideUnion({8, 1, 15, 6}, holes)) << "a corner sticks out";
    EXPECT_TRUE(InsideUnion({3, 3, 3, 3}, holes)) << "a point inside";
    EXPECT_FALSE(InsideUnion({30, 3, 30, 3}, holes)) << "a point outside";
}

// Each piece becomes "x y width height re", so {1.5, 2, 3, 4.25} is written with width 1.5 and
// height 2.25; "W n" makes the pieces the clip without painting. With no pieces a zero-size
// rectangle is still written, so the clip hides everything instead of being absent.
TEST(ContentClip, OperatorsClipToThePiecesOrToNothing) {
    EXPECT_EQ(ClipOperators({{0, 0, 20, 10}, {1.5, 2, 3, 4.25}}), "0 0 20 10 re\n1.5 2 1.5 2.25 re\nW n\n");
    EXPECT_EQ(ClipOperators({}), "0 0 0 0 re\nW n\n");
}

// Glyph boxes: font kind, text state and matrices give the box on the page and the TJ number
// that stands for a removed glyph.
namespace {

// One font, one shown code, a text state and two matrices, with the page box and TJ number they
// must yield.
struct GlyphCase {
    const char* what;
    const char* font;          // the font dictionary
    std::string bytes;         // the shown code
    TTextState state;
    TMatrix tm, ctm;
    TUserRect box;             // expected
    double adjustment;         // expected TJ number
};

// Builds a text state from size, character spacing, word spacing, horizontal scale as a fraction
// (1 unscaled, 0.5 halves) and rise; the defaults add no spacing or rise.
TTextState State(double size, double tc = 0, double tw = 0, double scale = 1, double rise = 0)
{
    TTextState s;
    s.size = size;
    s.charSpacing = tc;
    s.wordSpacing = tw;
    s.scale = scale;
    s.rise = rise;
    return s;
}

// Widths start at code 32: the first entry, 250, is the space and the last, 500, falls on code 65.
// So "A" is 5 wide at size 10, and its box runs from the descent -2 to the ascent 7.
const char* const kSimple = "<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 32 /Widths [250 0 0 0 0 0 0 0 0 0 0 0 "
                            "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 500] /FontDescriptor << /Ascent 700 /Descent -200 >> >>";
// The box comes from /FontBBox through the 0.01 font matrix: width 50 and bbox y -10..80 become 5
// and -1..8 at size 10.
const char* const kType3 = "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -10 50 80] "
                           "/FirstChar 65 /LastChar 65 /Widths [50] /CharProcs << >> /Encoding << /Differences [65 /a] >> >>";
// Two-byte codes with CID widths from /W; ascent 880 and descent -120 give y -1.2..8.8 at size 10.
const char* const kIdentityH = "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [<< "
                               "/Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /W [1 [600] 32 [600]] "
                               "/FontDescriptor << /Ascent 880 /Descent -120 >> >>] >>";
// The same kind of font written vertically: CID 1 is 600 wide, and its box is centred on the
// origin and hangs below it.
const char* const kIdentityV = "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-V /DescendantFonts [<< "
                               "/Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /W [1 [600]] "
                               "/FontDescriptor << /Ascent 880 /Descent -120 >> >>] >>";
// A predefined CMap whose one-byte code for "A" reaches CID 846, the only CID given a width in /W.
const char* const kGbk = "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /GBK-EUC-H /DescendantFonts [<< "
                         "/Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /W [846 [500]] "
                         "/FontDescriptor << /Ascent 880 /Descent -120 >> >>] >>";
// No /Widths at all, so the metrics must come from the standard font's name.
const char* const kTimes = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>";

} // namespace

class GlyphBoxTest : public ::testing::TestWithParam<GlyphCase> {};

// For each case: measure the one glyph, check its box on the page and the TJ number that replaces
// it, then check that this number moves the text matrix as the glyph did.
TEST_P(GlyphBoxTest, BoxAndAdjustment) {
    const GlyphCase& c = GetParam();
    TPDFDocument doc;
    // The parsed dictionary lives in doc's pool, so doc must outlive font and metrics.
    TPDFObject* font = doc.Pool().ParseObject(c.font);
    ASSERT_TRUE(font && font->AsDictionary()) << c.what;
    const TFontMetrics metrics(font->AsDictionary(), "F1");
    ASSERT_TRUE(metrics.Measurable()) << c.what;
    const std::vector<TGlyphMetrics> glyphs = metrics.Glyphs(c.bytes);
    // Every case shows exactly one code, so the bytes must be read as a single glyph, the two-byte
    // ones included.
    ASSERT_EQ(glyphs.size(), 1u) << c.what;
    const TUserRect box = GlyphBox(glyphs[0], c.state, c.tm, c.ctm);
    EXPECT_NEAR(box.x0, c.box.x0, 1e-9) << c.what;
    EXPECT_NEAR(box.y0, c.box.y0, 1e-9) << c.what;
    EXPECT_NEAR(box.x1, c.box.x1, 1e-9) << c.what;
    EXPECT_NEAR(box.y1, c.box.y1, 1e-9) << c.what;
    // Traced: the simple font at size 10 advances 5, which as a TJ number is -5 / 10 * 1000 =
    // -500. With character spacing 1 and scale 0.5, the advance is (5 + 1) * 0.5 = 3. That gives
    // -3 / (10 * 0.5) * 1000 = -600, while the box narrows to 2.5.
    const double adjustment = RemovedGlyphAdjustment(glyphs[0], c.state);
    EXPECT_NEAR(adjustment, c.adjustment, 1e-9) << c.what;
    // The number moves the text matrix exactly as the glyph did.
    const TMatrix byGlyph = AdvanceTextMatrix(c.tm, glyphs[0], c.state);
    // AdjustTextMatrix must know about vertical writing, where a positive number moves down: the
    // Identity-V glyph's 10-unit drop gives +1000.
    const TMatrix byNumber = AdjustTextMatrix(c.tm, adjustment, metrics.Vertical(), c.state);
    // All six entries are compared, so scale and translation must both agree.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(byGlyph[i], byNumber[i], 1e-9) << c.what << " matrix entry " << i;
}

// The rise 3 lifts y -2..7 to 1..10; the doubling text matrix then moves the box to x 100..110 and
// y 202..220. The turned CTM maps (x, y) to (-y, x), so x 0..5, y -2..7 becomes x -7..2, y 0..5.
// On Identity-H the two-byte code 32 gets no word spacing and stays -600. GBK's one-byte 32 does
// get it: advance 10 plus 2 gives -1200.
INSTANTIATE_TEST_SUITE_P(
    Fonts, GlyphBoxTest,
    ::testing::Values(
        GlyphCase{"simple font", kSimple, "A", State(10), kIdentityMatrix, kIdentityMatrix, {0, -2, 5, 7}, -500},
        GlyphCase{"character spacing and scaling", kSimple, "A", State(10, 1, 0, 0.5), kIdentityMatrix, kIdentityMatrix,
                  {0, -2, 2.5, 7}, -600},
        GlyphCase{"word spacing on code 32", kSimple, " ", State(10, 0, 2), kIdentityMatrix, kIdentityMatrix,
                  {0, -2, 2.5, 7}, -450},
        GlyphCase{"rise and text matrix", kSimple, "A", State(10, 0, 0, 1, 3), {2, 0, 0, 2, 100, 200}, kIdentityMatrix,
                  {100, 202, 110, 220}, -500},
        GlyphCase{"turned CTM", kSimple, "A", State(10), kIdentityMatrix, {0, 1, -1, 0, 0, 0}, {-7, 0, 2, 5}, -500},
        GlyphCase{"Type 3 through its font matrix", kType3, "A", State(10), kIdentityMatrix, kIdentityMatrix,
                  {0, -1, 5, 8}, -500},
        GlyphCase{"Identity-H, two-byte 32 takes no word spacing", kIdentityH, std::string("\0\x20", 2),
                  State(10, 0, 5), kIdentityMatrix, kIdentityMatrix, {0, -1.2, 6, 8.8}, -600},
        GlyphCase{"Identity-V hangs below its origin", kIdentityV, std::string("\0\x01", 2), State(10), kIdentityMatrix,
                  kIdentityMatrix, {-3, -10, 3, 0}, 1000},
        GlyphCase{"predefined CMap, one-byte code", kGbk, "A", State(10), kIdentityMatrix, kIdentityMatrix,
                  {0, -1.2, 5, 8.8}, -500},
        GlyphCase{"predefined CMap, one-byte 32 takes word spacing", kGbk, " ", State(10, 0, 2), kIdentityMatrix,
                  kIdentityMatrix, {0, -1.2, 10, 8.8}, -1200},
        GlyphCase{"standard font without widths", kTimes, "A", State(10), kIdentityMatrix, kIdentityMatrix,
                  {0, -2.81, 7.22, 10.53}, -722}));

// Each font lacks something a measurable case has: a standard name that is not known, with no
// widths; a CMap name that is not known; a Type 0 without descendants; a Type 3 with a skewed
// matrix and no /FontBBox; a Type 3 with neither.
TEST(FontMetrics, FontsWithoutWhatTheyNeedAreNotMeasurable) {
    TPDFDocument doc;
    const char* const fonts[] = {
        "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /NoSuchCMap-H /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >>",
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0.001 0 0.001 0 0] /FirstChar 0 /Widths [1] >>",
        "<< /Type /Font /Subtype /Type3 /FirstChar 0 /Widths [1] >>",
    };
    for (const char* text : fonts) {
        TPDFObject* font = doc.Pool().ParseObject(text);
        ASSERT_TRUE(font && font->AsDictionary()) << text;
        const TFontMetrics m(font->AsDictionary(), "F9");
        EXPECT_FALSE(m.Measurable()) << text;
        // An unmeasurable font yields no glyphs at all rather than guessed ones.
        EXPECT_TRUE(m.Glyphs("AB").empty()) << text;
    }
    // The name still comes from /BaseFont, which is how unmeasured fonts are reported.
    EXPECT_EQ(TFontMetrics(doc.Pool().ParseObject(fonts[0])->AsDictionary(), "F9").Name(), "NoSuchFont");
}

TEST(CMapFile, EmbeddedMapSplitsCodesAndMapsCids) {
    // The codespace is one byte from 00 to 7F and two bytes from 8140 to FEFE. "A" maps to CID 7,
    // and the range from 8140 counts up from CID 100.
    const auto map = ParseCMap("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /WMode 1 def\n"
                               "2 begincodespacerange <00> <7F> <8140> <FEFE> endcodespacerange\n"
                               "1 begincidchar <41> 7 endcidchar\n"
                               "1 begincidrange <8140> <817F> 100 endcidrange endcmap");
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->vertical);
    // CodeLength reads only the first code of the string: "A" fits the one-byte range, so the
    // result is 1 even though a two-byte code follows.
    EXPECT_EQ(map->CodeLength("A\x81\x40"), 1);
    EXPECT_EQ(map->CodeLength("\x81\x40"), 2);
    EXPECT_EQ(map->CodeLength("\xFF"), 1) << "no range fits: one byte, so the string goes on";
    EXPECT_EQ(map->Cid(0x41, 1), 7u);
    // 0x8142 is two past the range start, so 100 + 2 = 102; an unmapped code such as 0x42 gives
    // CID 0.
    EXPECT_EQ(map->Cid(0x8142, 2), 102u);
    EXPECT_EQ(map->Cid(0x42, 1), 0u);
    EXPECT_FALSE(ParseCMap("begincmap endcmap")) << "no codespace";
    // A predefined map through usecmap: the base's codespace and CIDs, vertical by its own WMode.
    const auto v = ParseCMap("/GBK-EUC-H usecmap /WMode 1 def");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->vertical);
    EXPECT_EQ(v->CodeLength("\x81\x40"), 2);
    // CID 846 for "A" is the value the GBK glyph case relies on.
    EXPECT_EQ(v->Cid(0x41, 1), 846u);
}

// Burning pages of small documents, read back by an independent reader (mutool trace lists every
// glyph it draws with its origin).
namespace {

// The patch in page space, x 100 to 200 and y 600 to 700, inside the 400 by 800 pages built below.
constexpr TUserRect kPatch{100, 600, 200, 700};

// One glyph as the reader reports it: the glyph name and its origin.
struct DrawnGlyph {
    std::string glyph;
    double x, y;
};

std::vector<DrawnGlyph> Glyphs(const std::string& pdf, int page)
{
    // Each call writes into a fresh temporary directory, so calls share no files.
    const std::filesystem::path file = testsupport::makeTempDir("burntrace") / "in.pdf";
    testsupport::writeFile(file, pdf);
    // Only the page asked for is traced; stderr is dropped, and the output goes into the message
    // when the exit code is not 0.
    const auto r = testsupport::runTool("mutool trace " + testsupport::shellQuote(file.string()) + " " + std::to_string(page) + " 2>/dev/null", 60);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<DrawnGlyph> out;
    // Each "<g " element is one drawn glyph; searching again from at + 1 walks them in order.
    for (std::size_t at = r.output.find("<g "); at != std::string::npos; at = r.output.find("<g ", at + 1)) {
        const std::size_t end = r.output.find("/>", at);
        const std::string g = r.output.substr(at, end - at);
        auto attr = [&](const char* name) {
            // The pattern includes the leading space and =", so one name cannot match inside
            // another. v skips those 3 characters plus the name, landing just after x=" for "x". A
            // missing attribute gives "", which atof reads as 0.
            const std::size_t p = g.find(std::string(" ") + name + "=\"");
            if (p == std::string::npos) return std::string();
            const std::size_t v = p + std::strlen(name) + 3;
            return g.substr(v, g.find('"', v) - v);
        };
        out.push_back({attr("glyph"), std::atof(attr("x").c_str()), std::atof(attr("y").c_str())});
    }
    return out;
}

// A match needs the same glyph name and an origin within 0.01 in both directions.
bool Has(const std::vector<DrawnGlyph>& list, const DrawnGlyph& g)
{
    for (const DrawnGlyph& h : list)
        if (h.glyph == g.glyph && std::abs(h.x - g.x) < 0.01 && std::abs(h.y - g.y) < 0.01) return true;
    return false;
}

// A document whose pages show `contents` (one per page) with the font objects given (the first is
// object 5 and named /F1, the next /F2, ...), and further objects after them.
std::string FontDocument(const std::vector<std::string>& contents, const std::vector<std::string>& fonts,
                         const std::vector<std::string>& more = {}, const std::string& xobjects = "")
{
    const int pages = static_cast<int>(contents.size());
    // Object numbers are: 1 catalog, 2 page tree, 3 shared resources, 4 an unused font, fonts from
    // 5, then `more`, then a page and its content per page. With one font and one form, the form
    // is object 6 (hence callers' "6 0 R"), the first page 7 and its content 8.
    const int firstPage = 5 + static_cast<int>(fonts.size() + more.size());
    // Objects 2 to 4 are filled in below; the page tree in slot 1 is written last, once the kids
    // are known.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "", ""};
    std::string kids, fontNames;
    for (std::size_t i = 0; i < fonts.size(); ++i) fontNames += "/F" + std::to_string(i + 1) + " " + std::to_string(5 + i) + " 0 R ";
    // Every page points at resources object 3, so all pages share the same /Font and /XObject
    // entries.
    const std::string resources = "<< /Font << " + fontNames + ">> " + xobjects + " >>";
    objects[2] = resources;
    objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";   // unused
    for (const std::string& f : fonts) objects.push_back(f);
    for (const std::string& m : more) objects.push_back(m);
    for (int p = 0; p < pages; ++p) {
        const int page = firstPage + 2 * p;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Resources 3 0 R /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        // /Length is the plain content size, since the stream has no filter.
        objects.push_back("<< /Length " + std::to_string(contents[static_cast<std::size_t>(p)].size()) + " >>\nstream\n" +
                          contents[static_cast<std::size_t>(p)] + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    // Vector index i becomes object i + 1.
    return outfix::BuildPdf(objects, "/Root 1 0 R");
}

// What one burn gives: the saved file, the count of glyphs removed, and the names of fonts that
// could not be measured.
struct Burnt {
    std::string pdf;
    long removed = 0;
    std::set<std::string> unmeasured;
};

// Pages count from 1. EXPECT is used rather than ASSERT, because gtest's ASSERT macros cannot be
// used in a function that returns a value.
Burnt BurnPage(const std::string& pdf, int page, const std::vector<TUserRect>& patches)
{
    TPDFDocument doc;
    EXPECT_EQ(doc.LoadFromData(pdf, ""), lrOpened);
    EXPECT_TRUE(doc.PageTree().SelectTreePage(page));
    TBurnIn burn(doc);
    EXPECT_TRUE(burn.BurnCurrentPage(patches));
    std::ostringstream out;
    // The document is saved to a string so that the reader and qpdf can inspect the edited file.
    EXPECT_TRUE(SaveToStream(doc, out).ok);
    return {out.str(), burn.RemovedGlyphs(), burn.UnmeasuredFonts()};
}

// Lines of `text` (16 glyphs of 10 points from x = 50, the middle ten over the patch when the line
// is): Tj at y 680, T* and ' at 632, " at 608 (all three over the patch), then below it " at 584
// continued by a TJ, and T* and ' at 536: the lines after the removals must stay in place.
std::string Lines(const std::string& text)
{
    // Each glyph is 500 / 1000 * 20 = 10 wide. The first " sets word spacing 2 and character
    // spacing 1, and the second, with 0 0, resets both. So the TJ and the last line advance as the
    // first line did.
    return "BT /F1 20 Tf 24 TL 50 680 Td " + text + " Tj T* " + text + " ' 2 1 " + text + " \" 0 0 " + text +
           " \" [" + text + " -100 " + text + "] TJ T* " + text + " ' ET";
}

// A font, the content that shows it as /F1, and the objects it needs in `more`, numbered from 6.
struct FontKindCase {
    const char* what;
    std::string font;
    std::string content;
    std::vector<std::string> more;
};

// Sixteen letters, codes 65 to 80, matching /FirstChar and /LastChar of the fonts with widths.
const std::string kAbc = "(ABCDEFGHIJKLMNOP)";
// Widths16(500) gives sixteen "500 " entries, one per code from 65 to 80.
std::string Widths16(int w)
{
    std::string s;
    for (int i = 0; i < 16; ++i) s += std::to_string(w) + " ";
    return s;
}

} // namespace

class BurnFontKinds : public ::testing::TestWithParam<FontKindCase> {};

// The glyphs over the patch leave; every other glyph is drawn where it was, also on the lines
// placed by T*, ' and " after a removal.
TEST_P(BurnFontKinds, GlyphsOverThePatchLeaveTheOthersStay) {
    const FontKindCase& c = GetParam();
    // One page, with the case's font as object 5, named /F1.
    const std::string source = FontDocument({c.content}, {c.font}, c.more);
    const Burnt burnt = BurnPage(source, 1, {kPatch});
    // Every font kind here must be measurable; an unmeasured one would keep its text.
    EXPECT_TRUE(burnt.unmeasured.empty()) << c.what;
    const std::vector<DrawnGlyph> before = Glyphs(source, 1), after = Glyphs(burnt.pdf, 1);
    // At least 20 glyphs before the burn show that the reader saw the lines at all.
    ASSERT_GE(before.size(), 20u) << c.what;
    // Nothing drawn after the burn may be new or moved: every remaining glyph must match one from
    // before.
    for (const DrawnGlyph& g : after) EXPECT_TRUE(Has(before, g)) << c.what << ": " << g.glyph << " at " << g.x << ", " << g.y << " moved";
    long gone = 0;
    for (const DrawnGlyph& g : before) {
        // A glyph that vanished must have its origin inside the patch; only the left edge gets
        // 0.01 of slack.
        const bool originOutside = g.x < kPatch.x0 - 0.01 || g.x > kPatch.x1 || g.y < kPatch.y0 || g.y > kPatch.y1;
        if (Has(after, g)) continue;
        ++gone;
        EXPECT_FALSE(originOutside) << c.what << ": " << g.glyph << " at " << g.x << ", " << g.y << " went missing";
    }
    // At least 8 glyphs must go, and the reader's count of vanished glyphs must equal the engine's
    // own count.
    EXPECT_GE(gone, 8) << c.what;
    EXPECT_EQ(gone, burnt.removed) << c.what;
    const std::filesystem::path file = testsupport::makeTempDir("burnqpdf") / "out.pdf";
    testsupport::writeFile(file, burnt.pdf);
    // qpdf --check must accept the rewritten file.
    const auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(file.string()), 60);
    EXPECT_EQ(check.exitCode, 0) << c.what << ": " << check.output;
}

// The Identity-V content stacks glyphs down from y 720 in columns at x 150 and 180, inside the
// patch's width; the second column is shown by a TJ with a 500 gap. A third column at x 300 lies
// outside the patch and must stay whole. All 16 Type 3 codes map to the one procedure /g in object
// 6, whose /Length 32 is its exact byte count. Courier has no /Widths, so its 20 letters are
// measured by the standard metrics.
INSTANTIATE_TEST_SUITE_P(
    Fonts, BurnFontKinds,
    ::testing::Values(
        FontKindCase{"Type 1 with widths",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 80 /Widths [" +
                         Widths16(500) + "] /FontDescriptor << /Ascent 700 /Descent -200 /FontBBox [0 -200 1000 700] >> >>",
                     Lines(kAbc), {}},
        FontKindCase{"TrueType with widths",
                     "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FirstChar 65 /LastChar 80 /Widths [" +
                         Widths16(500) + "] /FontDescriptor << /Ascent 700 /Descent -200 /FontBBox [0 -200 1000 700] >> >>",
                     Lines(kAbc), {}},
        FontKindCase{"standard font without widths", "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
                     Lines("(ABCDEFGHIJKLMNOPQRST)"), {}},
        FontKindCase{"Type 3", "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -20 50 70] "
                               "/FirstChar 65 /LastChar 80 /Widths [" + Widths16(50) + "] /Encoding << /Differences [65 "
                               "/g /g /g /g /g /g /g /g /g /g /g /g /g /g /g /g] >> /CharProcs << /g 6 0 R >> /Resources << >> >>",
                     Lines(kAbc), {"<< /Length 32 >>\nstream\n50 0 0 0 40 60 d1 0 0 40 60 re f\nendstream"}},
        FontKindCase{"Type 0, Identity-H",
                     "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
                     Lines("<0041004200430044004500460047004800490050005100520053005400550056>"),
                     {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /CIDSystemInfo << /Registry (Adobe) /Ordering "
                      "(Identity) /Supplement 0 >> /DW 500 /FontDescriptor << /Type /FontDescriptor /FontName /Cid /Flags 4 "
                      "/Ascent 700 /Descent -200 /FontBBox [0 -200 1000 700] >> >>"}},
        FontKindCase{"Type 0, predefined CMap with one- and two-byte codes",
                     "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /GBK-EUC-H /DescendantFonts [6 0 R] >>",
                     Lines("<4142B0A1B0A243B0A3B0A44445B0A5B0A6B0A7464748B0A8>"),
                     {"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light /CIDSystemInfo << /Registry (Adobe) "
                      "/Ordering (GB1) /Supplement 2 >> /DW 500 /FontDescriptor << /Type /FontDescriptor /FontName "
                      "/STSong-Light /Flags 4 /Ascent 700 /Descent -200 /FontBBox [0 -200 1000 700] >> >>"}},
        FontKindCase{"Type 0, Identity-V",
                     "<< /Type /Font /Subtype /Type0 /BaseFont /Cid /Encoding /Identity-V /DescendantFonts [6 0 R] >>",
                     "BT /F1 20 Tf 150 720 Td <00410042004300440045004600470048> Tj 30 0 Td [<0041004200430044> 500 "
                     "<0045004600470048>] TJ ET BT /F1 20 Tf 300 720 Td <0041004200430044> Tj ET",
                     {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cid /CIDSystemInfo << /Registry (Adobe) /Ordering "
                      "(Identity) /Supplement 0 >> /DW 1000 /FontDescriptor << /Type /FontDescriptor /FontName /Cid /Flags 4 "
                      "/Ascent 880 /Descent -120 /FontBBox [0 -120 1000 880] >> >>"}}));

namespace {
// Widths of 500 for codes 65 to 80, so each glyph is 10 wide at size 20.
const std::string kHelvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 80 /Widths [" +
                               Widths16(500) + "] /FontDescriptor << /Ascent 700 /Descent -200 >> >>";

// Counts the glyphs whose baseline lies within 0.01 of y.
int CountAt(const std::vector<DrawnGlyph>& glyphs, double y)
{
    int n = 0;
    for (const DrawnGlyph& g : glyphs) n += std::abs(g.y - y) < 0.01;
    return n;
}
} // namespace

// Invisible text (an OCR layer) under a patch is text too and leaves; text that only adds to the
// clip (Tr 7) stays, or the clip would change.
TEST(BurnIn, InvisibleTextLeavesClippingTextStays) {
    // 3 Tr shows the line at y 650 without drawing it. 7 Tr adds the line at y 620 to the clip,
    // and the full-page fill is then painted through that clip. q and Q keep the clip from
    // reaching later content.
    const std::string source = FontDocument(
        {"BT 3 Tr /F1 20 Tf 110 650 Td (ABCDEFGH) Tj ET q BT 7 Tr /F1 20 Tf 110 620 Td (ABCDEFGH) Tj ET 0 0 400 800 re f Q"},
        {kHelvetica});
    const Burnt burnt = BurnPage(source, 1, {kPatch});
    const std::vector<DrawnGlyph> before = Glyphs(source, 1), after = Glyphs(burnt.pdf, 1);
    EXPECT_EQ(CountAt(before, 650), 8);
    EXPECT_EQ(CountAt(after, 650), 0) << "invisible text under the patch";
    EXPECT_EQ(CountAt(before, 620), 8);
    EXPECT_EQ(CountAt(after, 620), 8) << "clipping text";
    // Only the invisible line counts as removed.
    EXPECT_EQ(burnt.removed, 8);
}

// A font that cannot be measured keeps its text (the clip still hides it) and is named.
TEST(BurnIn, UnmeasurableFontKeepsItsTextAndIsNamed) {
    // /F1 is the unknown font Mystery with no widths, and /F2 is Helvetica. Both lines start at x
    // 110 inside the patch, the second 30 lower at y 620.
    const std::string source = FontDocument({"BT /F1 20 Tf 110 650 Td (ABCD) Tj 0 -30 Td /F2 20 Tf (ABCD) Tj ET"},
                                            {"<< /Type /Font /Subtype /Type1 /BaseFont /Mystery >>", kHelvetica});
    const Burnt burnt = BurnPage(source, 1, {kPatch});
    // The set holds the /BaseFont name, not the resource name /F1.
    EXPECT_EQ(burnt.unmeasured, (std::set<std::string>{"Mystery"}));
    const std::vector<DrawnGlyph> after = Glyphs(burnt.pdf, 1);
    EXPECT_EQ(CountAt(after, 650), 4) << "the unmeasured font's text stays";
    EXPECT_EQ(CountAt(after, 620), 0) << "the next line is placed by Td: its glyphs are known again";
}

// A form XObject shown by two pages, with text over the patch on page 1 only: page 1 draws an
// edited copy, page 2 and the form itself stay as they were.
TEST(BurnIn, SharedFormIsCopiedBeforeItIsEdited) {
    // Two lines of the form: y 650 inside the patch and y 550 below it.
    const std::string formContent = "BT /F1 20 Tf 110 650 Td (ABCDEFGH) Tj 0 -100 Td (ABCDEFGH) Tj ET";
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 400 800] /Resources << /Font << /F1 5 0 R >> >> "
                             "/Length " + std::to_string(formContent.size()) + " >>\nstream\n" + formContent + "\nendstream";
    // Both pages draw object 6 through the shared resources object 3.
    const std::string source = FontDocument({"/Fm0 Do", "/Fm0 Do"}, {kHelvetica}, {form}, "/XObject << /Fm0 6 0 R >>");
    // Only page 1 is burnt.
    const Burnt burnt = BurnPage(source, 1, {kPatch});
    EXPECT_EQ(burnt.removed, 8);
    const std::vector<DrawnGlyph> page1 = Glyphs(burnt.pdf, 1), page2 = Glyphs(burnt.pdf, 2);
    EXPECT_EQ(CountAt(page1, 650), 0);
    EXPECT_EQ(CountAt(page1, 550), 8) << "the form's text outside the patch";
    EXPECT_EQ(CountAt(page2, 650), 8) << "the other page shows the form as it was";
    EXPECT_EQ(CountAt(page2, 550), 8);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(burnt.pdf, ""), lrOpened);
    // Page 2 must still reach the original form through its resources, with the form's content
    // unchanged.
    ASSERT_TRUE(doc.PageTree().SelectTreePage(2));
    const TPDFDictionary* xobjects = doc.PageTree().PageResources()->GetDictionary("XObject");
    const TPDFStream* original = xobjects ? xobjects->GetStream("Fm0") : nullptr;
    ASSERT_TRUE(original);
    EXPECT_EQ(original->DecodedData(), formContent);
}

// A form drawn twice on the page, once over the patch and once beside it (moved by cm): only the
// drawing over the patch uses the edited copy.
TEST(BurnIn, FormUsedOutsideThePatchTooKeepsThatUse) {
    const std::string formContent = "BT /F1 20 Tf 110 650 Td (ABCDEFGH) Tj ET";
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 400 800] /Resources << /Font << /F1 5 0 R >> >> "
                             "/Length " + std::to_string(formContent.size()) + " >>\nstream\n" + formContent + "\nendstream";
    // The second drawing is moved down 300 by cm, to y 350, outside the patch.
    const std::string source = FontDocument({"/Fm0 Do q 1 0 0 1 0 -300 cm /Fm0 Do Q"}, {kHelvetica}, {form},
                                            "/XObject << /Fm0 6 0 R >>");
    const Burnt burnt = BurnPage(source, 1, {kPatch});
    // The reader gives glyph origins before the CTM: both drawings list their glyphs at y 650.
    EXPECT_EQ(Glyphs(source, 1).size(), 16u);
    // Only the moved drawing's 8 glyphs remain.
    EXPECT_EQ(Glyphs(burnt.pdf, 1).size(), 8u);
    EXPECT_EQ(burnt.removed, 8);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(burnt.pdf, ""), lrOpened);
    ASSERT_TRUE(doc.PageTree().SelectTreePage(1));
    std::string content;
    for (const TPDFStream* s : doc.PageTree().ContentStreams()) content += s->DecodedData();
    // The first Do now draws /BrevaneBurn, the edited copy, while the Do inside q ... Q keeps
    // /Fm0.
    EXPECT_NE(content.find("/BrevaneBurn Do q 1 0 0 1 0 -300 cm /Fm0 Do Q"), std::string::npos) << content;
}

// The rewriting itself: only the showing operators with removed glyphs change, every other byte
// (comments, inline image data, spacing) stays; odd content is read without harm. (No leading is
// set, so ' and " stay on the line; the D after the TJ number starts at the patch's edge.)
TEST(ContentRewriter, ChangesOnlyTheShowingOperatorsItEdits) {
    TPDFDocument doc;
    TPDFObject* resources = doc.Pool().ParseObject("<< /Font << /F1 " + kHelvetica + " >> >>");
    ASSERT_TRUE(resources && resources->AsDictionary());
    // The context carries the document and the patches; after the run it also holds the count of
    // removed glyphs.
    TBurnContext context;
    context.doc = &doc;
    context.patches = {kPatch};
    // The inline image's binary data, 0xFF and 0, must pass through untouched.
    const std::string image = std::string("BI /W 2 /H 1 /CS /G /BPC 8 ID ") + '\xFF' + '\0' + " EI";
    // The comment contains "(AB) Tj", which must not be taken as an operator.
    const std::string content = "% a comment (AB) Tj\nq " + image + " Q BT /F1 20 Tf 110 650 Td (AB) Tj\n"
                                "(A) ' 0 -20 Td 2 0 (AB) \" [(ABC) -2000 (D)] TJ 100 0 Td (AB) Tj ET";
    const std::optional<std::string> edited = RewriteContent(context, content, resources->AsDictionary());
    ASSERT_TRUE(edited);
    // Traced from x 110 at y 650: AB (at 110 and 120) becomes -1000, since 20 units at size 20 is
    // 1000 thousandths. ' becomes T* and a one-glyph TJ of -500. After the Td to y 630, " splits
    // into its spacing operators, T* and a TJ. In the TJ, ABC at 130, 140 and 150 goes, and its
    // -1500 joins the -2000 as -3500. D lands at 200, stays, and is written in hex. The line after
    // 100 0 Td starts at x 210 and is untouched. Removed: 2 + 1 + 2 + 3 = 8.
    EXPECT_EQ(*edited, "% a comment (AB) Tj\nq " + image + " Q BT /F1 20 Tf 110 650 Td [-1000] TJ\n"
                       "T* [-500] TJ 0 -20 Td 2 Tw 0 Tc T* [-1000] TJ [-3500<44>] TJ 100 0 Td (AB) Tj ET");
    EXPECT_EQ(context.removed, 8);

    // Nothing under the patch: nothing to write.
    TBurnContext elsewhere;
    elsewhere.doc = &doc;
    elsewhere.patches = {{300, 0, 310, 10}};
    // With nothing removed, RewriteContent returns no string, so the stream is kept as it is.
    EXPECT_FALSE(RewriteContent(elsewhere, content, resources->AsDictionary()));

    // The inputs: an unfinished string, unbalanced brackets, Q without q, operators short of
    // operands, an unknown font, size 0, an unfinished inline image, Do on a missing name or a
    // font, and a dictionary operand. Each must give no edit.
    const char* const odd[] = {"BT /F1 20 Tf 110 650 Td (AB", "] ] TJ [ [ [", "Q Q Q 1 2 cm Tm", "BT /F9 20 Tf 110 650 Td (A) Tj ET",
                               "BT /F1 0 Tf 110 650 Td (A) Tj ET", "BI /W 1 ID", "/Fm0 Do /F1 Do", "<< /A [ >> TJ"};
    for (const char* text : odd) {
        TBurnContext c;
        c.doc = &doc;
        c.patches = {kPatch};
        EXPECT_FALSE(RewriteContent(c, text, resources->AsDictionary())) << text;
    }
}

// A form that draws itself ends the walk there.
TEST(BurnIn, FormDrawingItselfEndsTheWalk) {
    // The form's content ends by drawing /Fm0, which its own resources resolve to object 6 again.
    const std::string formContent = "BT /F1 20 Tf 110 650 Td (ABCDEFGH) Tj ET /Fm0 Do";
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 400 800] /Resources << /Font << /F1 5 0 R >> "
                             "/XObject << /Fm0 6 0 R >> >> /Length " + std::to_string(formContent.size()) + " >>\nstream\n" +
                             formContent + "\nendstream";
    const std::string source = FontDocument({"/Fm0 Do"}, {kHelvetica}, {form}, "/XObject << /Fm0 6 0 R >>");
    const Burnt burnt = BurnPage(source, 1, {kPatch});
    // The 8 glyphs are counted once, so the self-reference does not walk the form again.
    EXPECT_EQ(burnt.removed, 8);
}

// A Flate stream damaged part way decodes only to the damage. Rewriting it would drop its tail, so
// a damaged page content or form is left as it is (the clip still hides what lies under the
// patches) and no glyph is counted as removed.
TEST(BurnIn, DamagedStreamIsClippedNotRewritten) {
    // The tail text at y 100 and the path lines come after the patch text, so losing the stream's
    // end would drop content outside the patch.
    const std::string text = "BT /F1 20 Tf 110 650 Td (ABCDEFGH) Tj ET BT /F1 20 Tf 50 100 Td (TAIL) Tj ET\n"
                             "0 0 m 300 300 l S 0 0 m 300 300 l S 0 0 m 300 300 l S 0 0 m 300 300 l S\n";
    std::string damaged = pdfsyntax::Deflate(text, 9);
    damaged.resize(damaged.size() - 12);   // the end of the data and the checksum are gone
    // /Length matches the cut data, so the file itself still parses and only the Flate data is
    // damaged.
    const std::string stream = "<< /Filter /FlateDecode /Length " + std::to_string(damaged.size()) + " >>\nstream\n" +
                               damaged + "\nendstream";
    // The same damaged bytes as the content of a form, object 6, drawn by the page.
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 400 800] /Resources << /Font << /F1 5 0 R >> >> "
                             "/Filter /FlateDecode /Length " + std::to_string(damaged.size()) + " >>\nstream\n" +
                             damaged + "\nendstream";
    // In the page case, object 4 is the damaged stream and object 5 is Helvetica, matching /F1 5 0
    // R.
    struct Case {
        const char* what;
        std::string pdf;
    } cases[] = {
        {"page content",
         outfix::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Resources << /Font << /F1 5 0 R >> >> "
                           "/Contents 4 0 R >>",
                           stream, kHelvetica},
                          "/Root 1 0 R")},
        {"form", FontDocument({"/Fm0 Do"}, {kHelvetica}, {form}, "/XObject << /Fm0 6 0 R >>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Burnt burnt = BurnPage(c.pdf, 1, {kPatch});
        // No glyph counts as removed, since nothing was rewritten.
        EXPECT_EQ(burnt.removed, 0);
        // The exact damaged bytes must appear in the output, so the stream was written back as it
        // was.
        EXPECT_NE(burnt.pdf.find(damaged), std::string::npos) << "the damaged stream is kept byte for byte";
    }
}
