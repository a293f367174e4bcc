// The writer's exact layout: a small merge compared byte for byte, value texts, and the
// numbers that must survive a merge exactly.
#include "merge_fixtures.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quilla;
using namespace mergetest;

namespace quilla {
std::string NumberText(const TQuillaNumericObject& n);
std::string NameText(std::string_view name);
std::string StringText(const TQuillaStringObject& s);
} // namespace quilla

namespace {

// Source one: an incremental update replaces its page's content.
std::string UpdatedFile()
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 595.28 841.89 ] /Resources << /Font << /F1 5 0 R >> >>"
                " /Contents 4 0 R >>");
    b.Stream(4, "", "BT /F1 12 Tf (old) Tj ET");
    b.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.Section("/Root 1 0 R");
    b.Stream(4, "", "BT /F1 12 Tf 72 700 Td (Hello \\(new\\)) Tj ET");
    return b.Section("/Root 1 0 R /Info 6 0 R");
}

// Source two: a nested page tree, an indirect /Length, keys differing only in letter case.
std::string NestedFile()
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 2 /MediaBox [ 0 0 300 300 ] >>");
    b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] /Count 2 /Resources 6 0 R >>");
    b.Object(4, "<< /Type /Page /Parent 3 0 R /Contents 7 0 R >>");
    b.Object(5, "<< /Type /Page /Parent 3 0 R /Contents 7 0 R /Annots [ 9 0 R ] >>");
    b.Object(6, "<< /ExtGState << /G0 << /CA 0.2 /ca 0.5 >> >> >>");
    b.Object(7, "<< /Length 8 0 R >>\nstream\n/G0 gs 0 0 m 100 100 l S\nendstream");
    b.Object(8, "24");
    b.Object(9, "<< /Type /Annot /Subtype /Text /Rect [ 1 2 3 4 ] /Contents (Note\\nwith \\(parens\\)) /P 5 0 R >>");
    return b.Section();
}

TEST(QuillaWriter, SmallMergeIsWrittenByteForByte)
{
    std::string written = Merge({UpdatedFile(), NestedFile()}, cmNone);
    std::string expected = testsupport::readFile(std::string(VM_MERGE_TEST_DATA) + "/two-sources-merged.pdf");
    EXPECT_EQ(written, expected);
    // Writing twice gives the same bytes: the document is not changed by writing.
    auto d = NewDestination(cmNone);
    std::ostringstream a, b;
    d->FinishDocument();
    d->SaveToStream(a);
    d->SaveToStream(b);
    EXPECT_EQ(a.str(), b.str());
}

TEST(QuillaWriter, MergedFileReadsBackWithEveryPage)
{
    std::string written = Merge({UpdatedFile(), NestedFile()});
    auto doc = Load(written);
    ASSERT_EQ(doc->PagesCount(), 3);
    // The case-differing graphics-state keys both survive.
    auto* res = doc->ResolveDictionary(doc->PageTable()[1].Page->Find("Resources"));
    auto* gs = AsDictionary(AsDictionary(res->Find("ExtGState"))->Find("G0"));
    EXPECT_FLOAT_EQ(AsNumber(gs->Find("CA"))->RealValue, 0.2f);
    EXPECT_FLOAT_EQ(AsNumber(gs->Find("ca"))->RealValue, 0.5f);
    // Both pages of the nested file share one content stream and one resources dictionary.
    EXPECT_EQ(AsLink(doc->PageTable()[1].Page->Find("Contents"))->TargetNumber,
              AsLink(doc->PageTable()[2].Page->Find("Contents"))->TargetNumber);
}

TEST(QuillaWriter, ValueTexts)
{
    struct Num {
        std::unique_ptr<TQuillaNumericObject> value;
        const char* text;
    };
    Num numbers[] = {
        {TQuillaNumericObject::Real(-0.5f), "-0.5"},
        {TQuillaNumericObject::Real(3.0f), "3"},
        {TQuillaNumericObject::Real(0.1f), "0.1"},
        {TQuillaNumericObject::Real(595.28f), "595.2800293"},
        {TQuillaNumericObject::Real(-12.25f), "-12.25"},
        {TQuillaNumericObject::Integer(16777217), "16777217"},
        {TQuillaNumericObject::Integer(-33558530), "-33558530"},
    };
    for (auto& n : numbers)
        EXPECT_EQ(NumberText(*n.value), n.text);
    EXPECT_EQ(NameText("A#20B"), "/A#20B");
    EXPECT_EQ(NameText(" a b "), "/a#20b");
    EXPECT_EQ(NameText("x#"), "/x#23");
    EXPECT_EQ(StringText(TQuillaStringObject("a(b)\\\r\n\t\b\f\x01", false)), "(a\\(b\\)\\\\\\r\\n\\t\\b\\f\x01)");
    EXPECT_EQ(StringText(TQuillaStringObject("FEFF", true)), "<FEFF>");
}

TEST(QuillaWriter, LinksToObjectsLeftOutAreWrittenAsNull)
{
    auto d = NewDestination(cmNone);
    TQuillaDictionaryObject* kept = d->NewIndirectDictionary();
    TQuillaDictionaryObject* dropped = d->NewIndirectDictionary();
    kept->SetItem("Gone", dropped);
    kept->SetItem("Never", std::make_unique<TQuillaLink>(999, 0));
    d->MarkDeleted(dropped, false);
    d->Catalog()->SetItem("Extra", kept);
    d->FinishDocument();
    std::ostringstream out;
    d->SaveToStream(out);
    std::string text = out.str();
    EXPECT_NE(text.find("/Gone null \n/Never null \n"), std::string::npos);
    EXPECT_NE(text.find("xref\r\n0 7\r\n0000000000 65535 f\r\n"), std::string::npos);  // 6 objects written
    EXPECT_NE(text.find("trailer\r\n<<\r\n/Size 7\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\nstartxref\r\n"),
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
    const std::size_t padding = prevAt - b.Data().size() - 2;
    b.Data().append(1, '%').append(padding, 'p').append(1, '\n');
    ASSERT_EQ(b.Data().size(), prevAt);
    b.Section();
    b.Stream(4, "", std::string(bigSize, 'x'));
    b.Object(6, "<< /Producer (update) >>");
    std::string file = b.Section("/Root 1 0 R /Info 6 0 R");
    ASSERT_NE(file.find("/Prev 16777217"), std::string::npos);

    auto doc = Load(Merge({file}));
    ASSERT_EQ(doc->PagesCount(), 1);
    TQuillaDictionaryObject* page = doc->PageTable()[0].Page;
    auto* big = AsStream(doc->Resolve(AsDictionary(page->Find("PieceInfo"))->Find("D")));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Data.Size(), bigSize);
    EXPECT_EQ(AsNumber(big->Dictionary->Find("Length"))->IntValue, static_cast<std::int64_t>(bigSize));
    auto* widget = doc->ResolveDictionary(AsArray(page->Find("Annots"))->ItemAt(0));
    EXPECT_EQ(AsNumber(widget->Find("Ff"))->IntValue, 33558530);
}

} // namespace
