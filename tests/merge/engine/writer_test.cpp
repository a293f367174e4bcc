// The writer's exact layout: a small merge compared byte for byte, value texts, and the
// numbers that must survive a merge exactly.
#include "merge_fixtures.h"

#include "QuillaParser.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quilla;
using namespace mergetest;

namespace quilla {
// The writer's value-text functions are declared here in namespace quilla so the tests can call
// them directly; these signatures must match the definitions exactly or the test fails to link.
std::string NumberText(const TQuillaNumericObject& n);
std::string NameText(std::string_view name);
std::string StringText(const TQuillaStringObject& s);
} // namespace quilla

namespace {

// Source one: an incremental update replaces its page's content.
std::string UpdatedFile()
{
    // In the first section, object 4 holds the "old" text; object 4 is defined again after that
    // section ends.
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 595.28 841.89 ] /Resources << /Font << /F1 5 0 R >> >>"
                " /Contents 4 0 R >>");
    b.Stream(4, "", "BT /F1 12 Tf (old) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    // This redefinition of object 4 sits in a second, incremental section, so a reader taking the
    // newest definition sees this text. The escaped parentheses keep the string balanced.
    b.Stream(4, "", "BT /F1 12 Tf 72 700 Td (Hello \\(new\\)) Tj ET");
    return b.Section("/Root 1 0 R /Info 6 0 R");
}

// Source two: a nested page tree, an indirect /Length, keys differing only in letter case.
std::string NestedFile()
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // /MediaBox lives only on the root node. The pages below inherit it.
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 2 /MediaBox [ 0 0 300 300 ] >>");
    // The intermediate node carries /Resources for both of its pages, and its /Count of 2 matches
    // the root's.
    b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] /Count 2 /Resources 6 0 R >>");
    b.Object(4, "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>");
    b.Object(5, "<< /Type /Page /Parent 3 0 R /Contents 7 0 R /Annots [ 9 0 R ] >>");
    // /CA and /ca differ only in letter case, and PDF names are case-sensitive, so these are two
    // separate keys.
    b.Object(6, "<< /ExtGState << /G0 << /CA 0.2 /ca 0.5 >> >> >>");
    // The length is indirect through object 8. The body "/G0 gs 0 0 m 100 100 l S" is exactly 24
    // bytes, the value object 8 holds.
    b.Object(7, "<< /Length 8 0 R >>\nstream\n/G0 gs 0 0 m 100 100 l S\nendstream");
    b.Object(8, "24");
    // The annotation's text uses the escapes \n, \( and \), which the writer has to reproduce.
    b.Object(9, "<< /Type /Annot /Subtype /Text /Rect [ 1 2 3 4 ] /Contents (Note\\nwith \\(parens\\)) /P 5 0 R >>");
    return b.Section();
}

TEST(QuillaWriter, SmallMergeIsWrittenByteForByte)
{
    // The result is compared with a stored file, so any change to the writer's layout fails this
    // test, down to one space or line break.
    std::string written = Merge({UpdatedFile(), NestedFile()}, cmNone);
    std::string expected = testsupport::readFile(std::string(VM_MERGE_TEST_DATA) + "/two-sources-merged.pdf");
    EXPECT_EQ(written, expected);
    // Writing twice gives the same bytes: the document is not changed by writing.
    auto d = NewDestination(cmNone);
    std::ostringstream a, b;
    // FinishDocument is called once, before both saves. Saving must then leave the document as it
    // was, so two saves give the same bytes.
    d->FinishDocument();
    d->SaveToStream(a);
    d->SaveToStream(b);
    EXPECT_EQ(a.str(), b.str());
}

TEST(QuillaWriter, MergedFileReadsBackWithEveryPage)
{
    std::string written = Merge({UpdatedFile(), NestedFile()});
    auto doc = Load(written);
    // One page comes from the updated file and two from the nested file.
    ASSERT_EQ(doc->PagesCount(), 3);
    // The case-differing graphics-state keys both survive.
    auto* res = doc->ResolveDictionary(doc->PageTable()[1].Page->Find("Resources"));
    auto* gs = AsDictionary(AsDictionary(res->Find("ExtGState"))->Find("G0"));
    EXPECT_FLOAT_EQ(AsNumber(gs->Find("CA"))->RealValue, 0.2f);
    EXPECT_FLOAT_EQ(AsNumber(gs->Find("ca"))->RealValue, 0.5f);
    // Both pages of the nested file share one content stream (then the state block).
    auto contents = [&](int k) { return AsArray(doc->PageTable()[static_cast<std::size_t>(k)].Page->Find("Contents")); };
    ASSERT_TRUE(contents(1) && contents(2));
    // Each page's /Contents has become a two-item array: the shared stream, then the state block.
    ASSERT_EQ(contents(1)->Count(), 2u);
    ASSERT_EQ(contents(2)->Count(), 2u);
    // Both pages' first items point at the same object number, so the shared stream is written
    // once, not once per page.
    EXPECT_EQ(AsLink(contents(1)->ItemAt(0))->TargetNumber, AsLink(contents(2)->ItemAt(0))->TargetNumber);
}

TEST(QuillaWriter, ValueTexts)
{
    struct Num {
        std::unique_ptr<TQuillaNumericObject> value;
        const char* text;
    };
    // -0.0 is written as "0" and 3.0 as "3", with no trailing point. 1e20 is written in plain
    // decimal, never with an exponent. 16777217 is 2^24+1, the first integer a 32-bit float cannot
    // hold, so its exact text shows the integer kept full precision.
    Num numbers[] = {
        {TQuillaNumericObject::Real(-0.5), "-0.5"},
        {TQuillaNumericObject::Real(3.0), "3"},
        {TQuillaNumericObject::Real(-0.0), "0"},
        {TQuillaNumericObject::Real(1e20), "100000000000000000000"},
        {TQuillaNumericObject::Integer(16777217), "16777217"},
        {TQuillaNumericObject::Integer(-33558530), "-33558530"},
    };
    for (auto& n : numbers)
        EXPECT_EQ(NumberText(*n.value), n.text);
    // A '#' followed by two hex digits is kept as an escape that is already there. A lone '#', as
    // in "x#", is itself written as #23.
    EXPECT_EQ(NameText("A#20B"), "/A#20B");
    // The leading and trailing spaces are dropped. The inner space becomes #20.
    EXPECT_EQ(NameText(" a b "), "/a#20b");
    EXPECT_EQ(NameText("x#"), "/x#23");
    // Parentheses, backslash, \r, \n, \t, \b and \f each get a backslash escape. The control byte
    // \x01 goes out unchanged.
    EXPECT_EQ(StringText(TQuillaStringObject("a(b)\\\r\n\t\b\f\x01", false)), "(a\\(b\\)\\\\\\r\\n\\t\\b\\f\x01)");
    // With the hex flag set, the text is written between angle brackets just as given.
    EXPECT_EQ(StringText(TQuillaStringObject("FEFF", true)), "<FEFF>");
}

// Numbers as a file gives them come out with every digit, in plain decimal form.
TEST(QuillaWriter, NumbersAreWrittenAsTheyWereRead)
{
    const struct {
        const char* read;
        const char* written;
    } cases[] = {
        {"0.00012345", "0.00012345"}, {"595.28", "595.28"}, {"1E-5", "0.00001"},
        {"-0.0025", "-0.0025"},       {"123456789012345", "123456789012345"},
        {"0.123456789", "0.123456789"}, {"+5", "5"}, {"-.5", "-0.5"}, {"5.", "5"},
        {"123456789012345.678", "123456789012345.67"}, {"99999999999999999999", "100000000000000000000"},
        {"1e-400", "0"},
    };
    std::string items;
    std::string expected;
    int k = 0;
    // Each case goes through TQuillaParser::ParseValue and then NumberText. For example,
    // "123456789012345.678" has 21 digits and comes out with 17, "99999999999999999999" rounds up
    // to 10^20, and "1e-400" underflows to 0.
    for (auto& c : cases) {
        TQuillaParser p(c.read);
        TQuillaObjectPtr value = p.ParseValue();
        auto* n = AsNumber(value.get());
        ASSERT_NE(n, nullptr) << c.read;
        EXPECT_EQ(NumberText(*n), c.written) << c.read;
        // The first seven cases are gathered into one array text, from "0.00012345 595.28 1E-5 "
        // through "+5 ".
        if (k++ < 7) {  // short enough for one line of an array
            items += std::string(c.read) + " ";
            expected += std::string(c.written) + " ";
        }
    }
    // The same numbers through a whole merge.
    std::string written = Merge({SimpleFile({"/MediaBox [0 0 9 9] /Matrix [ " + items + "]"})});
    EXPECT_NE(written.find("/Matrix [ " + expected + "]"), std::string::npos);
    // Text that is no number leaves the file unread.
    for (const char* bad : {"1E", "1.2.3", "--5", "1e+", "E5"})
        EXPECT_EQ(LoadError(SimpleFile({"/N [ " + std::string(bad) + " ]"})), "The file is damaged.") << bad;
}

TEST(QuillaWriter, LinksToObjectsLeftOutAreWrittenAsNull)
{
    auto d = NewDestination(cmNone);
    TQuillaDictionaryObject* kept = d->NewIndirectDictionary();
    TQuillaDictionaryObject* dropped = d->NewIndirectDictionary();
    // One link goes to an object that is deleted next, and the other goes to object 999, which
    // does not exist. Both must come out as null.
    kept->SetItem("Gone", dropped);
    kept->SetItem("Never", std::make_unique<TQuillaLink>(999, 0));
    d->MarkDeleted(dropped, false);
    d->Catalog()->SetItem("Extra", kept);
    d->FinishDocument();
    std::ostringstream out;
    d->SaveToStream(out);
    std::string text = out.str();
    EXPECT_NE(text.find("/Gone null \n/Never null \n"), std::string::npos);
    // 7 objects written: catalog, information, page tree, page, its content, its state block, kept.
    EXPECT_NE(text.find("xref\r\n0 8\r\n0000000000 65535 f\r\n"), std::string::npos);
    EXPECT_NE(text.find("trailer\r\n<<\r\n/Size 8\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n"),
              std::string::npos);
}

TEST(QuillaWriter, LargeIntegersSurviveAMerge)
{
    // A 16,777,219-byte stream, a /Prev at offset 16,777,217 and a form flag above 2^24.
    const std::size_t bigSize = 16777219;
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 9 9 ] /Annots [ 5 0 R ] /PieceInfo << /D 4 0 R >> >>");
    b.Object(5, "<< /Type /Annot /Subtype /Widget /Rect [ 0 0 1 1 ] /FT /Btn /Ff 33558530 >>");
    const std::size_t prevAt = 16777217;
    // The 2 bytes taken away are the '%' and the '\n' around the padding. The whole comment line
    // puts the first section's cross-reference at byte 16777217, so the second trailer's /Prev
    // must carry that number.
    const std::size_t padding = prevAt - b.Data().size() - 2;
    b.Data().append(1, '%').append(padding, 'p').append(1, '\n');
    ASSERT_EQ(b.Data().size(), prevAt);
    b.Section();
    b.Stream(4, "", std::string(bigSize, 'x'));
    b.Object(6, "<< /Producer (update) >>");
    std::string file = b.Section("/Root 1 0 R /Info 6 0 R");
    // The check confirms that the builder's /Prev really holds an offset above 2^24 before the
    // merge is tested.
    ASSERT_NE(file.find("/Prev 16777217"), std::string::npos);

    auto doc = Load(Merge({file}));
    ASSERT_EQ(doc->PagesCount(), 1);
    TQuillaDictionaryObject* page = doc->PageTable()[0].Page;
    // Object 4 exists only in the second section and is reached only through /PieceInfo /D.
    auto* big = AsStream(doc->Resolve(AsDictionary(page->Find("PieceInfo"))->Find("D")));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Data.Size(), bigSize);
    // Both the stream's size and its /Length are 16777219, which is above 2^24.
    EXPECT_EQ(AsNumber(big->Dictionary->Find("Length"))->IntValue, static_cast<std::int64_t>(bigSize));
    auto* widget = doc->ResolveDictionary(AsArray(page->Find("Annots"))->ItemAt(0));
    EXPECT_EQ(AsNumber(widget->Find("Ff"))->IntValue, 33558530);
}

} // namespace
