// Loading classic PDF files: syntax, incremental updates, the page tree, and every way a
// file is refused with "The file is damaged.".
#include "merge_fixtures.h"

#include <gtest/gtest.h>

using namespace quilla;
using namespace mergetest;

namespace {

// Every refusal checked here must produce this one message, whatever its cause.
const std::string kDamaged = "The file is damaged.";

// The trailer's /Prev names the offset of its own cross-reference table. As the first section, it
// gets no /Prev from the builder, so this self-reference is the only /Prev.
std::string WithPrevLoop()
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    std::size_t self = b.Data().size();
    return b.Section("/Root 1 0 R /Prev " + std::to_string(self));
}

// A 1.5 file whose startxref points at an XRef stream object instead of an "xref" table; the
// stream holds no entries.
std::string WithXrefStream()
{
    std::string body = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                       "2 0 obj\n<< /Type /Pages /Kids [ ] /Count 0 >>\nendobj\n";
    std::size_t at = body.size();
    body += "3 0 obj\n<< /Type /XRef /Size 4 /W [1 2 1] /Root 1 0 R /Length 0 >>\nstream\n\nendstream\nendobj\n";
    return body + "startxref\n" + std::to_string(at) + "\n%%EOF\n";
}

// The page tree lists a page dictionary inline in /Kids instead of by reference.
std::string DirectKid()
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ << /Type /Page >> ] /Count 1 >>");
    return b.Section();
}

// The root counts two pages, but its second kid names an object the file lacks: the tree
// holds a page this reader cannot see.
std::string CountedMissingKid()
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Object 8 is never written, so only one leaf can be found against /Count 2.
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R 8 0 R ] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R >>");
    return b.Section();
}

// Each case is named so a failing expectation reports which one it was.
struct DamagedCase {
    const char* name;
    std::string bytes;
};

TEST(QuillaReader, RefusesWhatItCannotReadWithOneMessage)
{
    std::string simple = SimpleFile({"/MediaBox [0 0 10 10]"});
    // Cuts the file just before its final %%EOF marker.
    std::string noEof = simple.substr(0, simple.rfind("%%EOF"));
    // Swaps the eight bytes of "%PDF-1.4" for a version line without digits.
    std::string badVersion = "%PDF-x.y" + simple.substr(8);
    // 100,000 nested arrays inside one page entry, which must still give the damaged message.
    std::string deep = SimpleFile({"/Deep " + std::string(100000, '[') + std::string(100000, ']')});
    // Several cases edit bytes at an offset found in a second SimpleFile build that shares the
    // same leading bytes. For example, "/Kids loop" turns page 3 into a /Pages node whose only kid
    // is the tree root, and the last case makes subsection 3 claim 99999999 entries.
    const DamagedCase cases[] = {
        {"empty input", ""},
        {"not a PDF", "hello world"},
        {"bad version line", badVersion},
        {"no end marker", noEof},
        {"cross-reference stream", WithXrefStream()},
        {"/Prev chain that loops", WithPrevLoop()},
        {"hybrid trailer", SimpleFile({""}, {}, "") .replace(SimpleFile({""}).rfind("/Root"), 5, "/XRefStm 9 /Root")},
        {"object stream a page uses", SimpleFile({"/Resources << /XObject << /X 9 0 R >> >>"},
                                                 {{9, "STREAM /Type /ObjStm /N 0 /First 0|"}})},
        {"/Kids loop", SimpleFile({"/Kids [ 2 0 R ]"}).replace(SimpleFile({""}).find("/Type /Page "), 12, "/Type /Pages")},
        {"/Count disagrees with the leaves", SimpleFile({"", ""}).replace(SimpleFile({"", ""}).find("/Count 2"), 8, "/Count 3")},
        {"missing catalog", SimpleFile({""}).replace(SimpleFile({""}).rfind("/Root 1"), 7, "/Root 8")},
        {"direct kid", DirectKid()},
        {"/Count counts a kid that is missing", CountedMissingKid()},
        {"unterminated string", SimpleFile({"/T (abc"})},
        {"nesting too deep", deep},
        {"subsection larger than the file", SimpleFile({""}).replace(SimpleFile({""}).find("3 1\n"), 4, "3 99999999\n")},
    };
    // The message must be exactly kDamaged, not just any error.
    for (auto& c : cases)
        EXPECT_EQ(LoadError(c.bytes), kDamaged) << c.name;
}

TEST(QuillaReader, ReadsAllObjectSyntax)
{
    // TAB as white space, comments, numbers without digits on one side, strings with
    // balanced parentheses, octal escapes and line continuations.
    std::string file = SimpleFile(
        {"/MediaBox [0 0 5. -.5] % a comment\n/Rotate\t90 /Odd/Name#20X/T (a(b)c\\101\\\nd\\)) /H <41 42>"
         " /Ff 33558530 /Big 123456789012"});
    auto doc = Load(file);
    ASSERT_EQ(doc->PagesCount(), 1);
    TQuillaDictionaryObject* page = doc->PageTable()[0].Page;
    auto* box = AsArray(page->Find("MediaBox"));
    ASSERT_NE(box, nullptr);
    // "5." and "-.5" parse as reals with digits on one side of the point only.
    EXPECT_FLOAT_EQ(AsNumber(box->ItemAt(2))->RealValue, 5.0f);
    EXPECT_FLOAT_EQ(AsNumber(box->ItemAt(3))->RealValue, -0.5f);
    EXPECT_EQ(AsNumber(page->Find("Rotate"))->IntValue, 90);
    // The #20 escape stays as written in the name's Value.
    EXPECT_EQ(AsName(page->Find("Odd"))->Value, "Name#20X");
    // The inner (b) stays balanced, \101 becomes A, backslash-newline is dropped, and \) is a
    // literal parenthesis.
    EXPECT_EQ(AsString(page->Find("T"))->Value, "a(b)cAd)");
    EXPECT_TRUE(AsString(page->Find("H"))->IsHex);
    // Hex strings keep their source text, spaces included, and IsHex marks them.
    EXPECT_EQ(AsString(page->Find("H"))->Value, "41 42");
    EXPECT_TRUE(AsNumber(page->Find("Ff"))->IsInteger);
    EXPECT_EQ(AsNumber(page->Find("Ff"))->IntValue, 33558530);
    // A value past 32 bits keeps full 64-bit precision.
    EXPECT_EQ(AsNumber(page->Find("Big"))->IntValue, 123456789012LL);
}

TEST(QuillaReader, LargeDictionaryKeepsOneEntryPerKey)
{
    // 200,000 keys (parsed through an index, not a quadratic search); a repeated key
    // replaces the earlier value in its place.
    std::string entries;
    for (int k = 0; k < 200000; ++k)
        entries += "/K" + std::to_string(k) + " " + std::to_string(k) + " ";
    // Each /Kn holds n, so K17 ending as -1 shows this trailing duplicate replaced the earlier
    // value at index 17.
    entries += "/K17 -1";
    auto doc = Load(SimpleFile({"/Big << " + entries + " >>"}));
    auto* big = AsDictionary(doc->PageTable()[0].Page->Find("Big"));
    // The duplicate added no entry.
    ASSERT_EQ(big->Count(), 200000u);
    EXPECT_EQ(big->KeyAt(17), "K17");
    EXPECT_EQ(AsNumber(big->ValueAt(17))->IntValue, -1);
}

TEST(QuillaReader, NewestObjectsOfIncrementalUpdatesWin)
{
    PdfBuilder b("%PDF-1.7\n");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Tag (old) >>");
    // First section. The objects below form an update whose trailer gets /Prev.
    b.Section();
    // Objects 2 and 3 are redefined and object 4 is new, so two pages with the new tags must
    // appear.
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Tag (new) >>");
    b.Object(4, "<< /Type /Page /Parent 2 0 R /Tag (added) >>");
    auto doc = Load(b.Section());
    // Version holds the minor digit of the header, 7 for %PDF-1.7.
    EXPECT_EQ(doc->Version, 7);
    ASSERT_EQ(doc->PagesCount(), 2);
    EXPECT_EQ(AsString(doc->PageTable()[0].Page->Find("Tag"))->Value, "new");
    EXPECT_EQ(AsString(doc->PageTable()[1].Page->Find("Tag"))->Value, "added");
    EXPECT_EQ(doc->NextObjectNumber(), 5);  // the flattened page-tree root is new
}

TEST(QuillaReader, EncryptedFileLoadsNothingAndRaisesNothing)
{
    std::string file = SimpleFile({""}, {{5, "<< /Filter /Standard /V 1 /R 2 >>"}});
    // Adds /Encrypt to the trailer, naming the dictionary in object 5.
    file.replace(file.rfind("/Root 1 0 R"), 11, "/Root 1 0 R /Encrypt 5 0 R");
    TQuilla doc;
    // LoadFromBytes returns 0 without throwing. The document stays empty, with IsEncrypted set.
    EXPECT_EQ(doc.LoadFromBytes(file), 0);
    EXPECT_TRUE(doc.IsEncrypted());
    EXPECT_TRUE(doc.ObjectList().empty());
}

TEST(QuillaReader, FlattensNestedTreeAndHandsDownInheritedAttributes)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // The root carries MediaBox and Resources for every leaf. Node 3 adds Rotate and CropBox for
    // pages 4 and 5 only.
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 3 /MediaBox [0 0 300 400] /Resources 9 0 R >>");
    b.Object(3, "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] /Count 2 /Rotate 90 /CropBox [1 1 9 9] >>");
    b.Object(4, "<< /Type /Page /Parent 3 0 R /Tag 1 >>");
    b.Object(5, "<< /Type /Page /Parent 3 0 R /Tag 2 /Rotate 0 /MediaBox [0 0 50 50] >>");
    b.Object(6, "<< /Type /Page /Parent 2 0 R /Tag 3 >>");
    b.Object(9, "<< /Font << >> >>");
    auto doc = Load(b.Section());
    ASSERT_EQ(doc->PagesCount(), 3);
    auto tag = [&](int i) { return AsNumber(doc->PageTable()[i].Page->Find("Tag"))->IntValue; };
    EXPECT_EQ(tag(0), 1);
    EXPECT_EQ(tag(1), 2);
    EXPECT_EQ(tag(2), 3);
    TQuillaDictionaryObject* p1 = doc->PageTable()[0].Page;
    // Page 4 inherits /Rotate 90 from node 3 and the 300 by 400 MediaBox from the root.
    EXPECT_EQ(AsNumber(p1->Find("Rotate"))->IntValue, 90);
    EXPECT_EQ(AsNumber(AsArray(p1->Find("MediaBox"))->ItemAt(3))->IntValue, 400);
    EXPECT_NE(p1->Find("CropBox"), nullptr);
    // The inherited /Resources stays a link to object 9 rather than becoming a copy.
    EXPECT_EQ(AsLink(p1->Find("Resources"))->TargetNumber, 9);
    TQuillaDictionaryObject* p2 = doc->PageTable()[1].Page;
    EXPECT_EQ(AsNumber(p2->Find("Rotate"))->IntValue, 0);  // its own value wins
    EXPECT_EQ(AsNumber(AsArray(p2->Find("MediaBox"))->ItemAt(3))->IntValue, 50);
    // Page 6 sits directly under the root, so no /Rotate reaches it.
    EXPECT_EQ(doc->PageTable()[2].Page->Find("Rotate"), nullptr);
    // Every page's /Parent is the one new root, as its last key.
    for (auto& e : doc->PageTable()) {
        EXPECT_EQ(e.Page->KeyAt(e.Page->Count() - 1), "Parent");
        EXPECT_EQ(doc->FindObject(*AsLink(e.Page->Find("Parent"))), doc->PagesRoot());
    }
    // The intermediate node 3 is marked deleted once the tree is flattened.
    EXPECT_TRUE(doc->FindObject(TQuillaRef{3, 0})->IsDeleted);
}

TEST(QuillaReader, StreamLengthFromAnotherObjectOrFromTheData)
{
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Object(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Thumb 6 0 R >>");
    // /Length is a reference to object 5, which holds 5, and the stream keyword ends with CR LF.
    b.Object(4, "<< /Length 5 0 R /X 1 >>\nstream\r\nBT ET\nendstream");
    b.Object(5, "5");
    // /Length 999 runs past the data, yet the data read is the bytes before endstream.
    b.Object(6, "<< /Length 999 >>\nstream\nwrong length\nendstream");
    auto doc = Load(b.Section());
    auto* s = AsStream(doc->FindObject(TQuillaRef{4, 0}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Data.View(), "BT ET");
    EXPECT_EQ(s->Dictionary->KeyAt(1), "Length");  // now direct, after the other entries
    EXPECT_EQ(AsNumber(s->Dictionary->Find("Length"))->IntValue, 5);
    EXPECT_EQ(AsStream(doc->FindObject(TQuillaRef{6, 0}))->Data.View(), "wrong length");
}

// A stream whose /Length is right but whose "endstream" keyword is damaged: the data ends
// where /Length says, and the next object's stream is not taken in.
TEST(QuillaReader, ADamagedEndstreamKeywordKeepsTheLength)
{
    // Each spelling damages only the keyword that follows the 14 bytes of data. The count starts
    // right after "stream\n", so the data ends with one newline.
    for (const char* damaged : {"endstrem", "endstreamx", "end", "endobj"}) {
        PdfBuilder b;
        b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        b.Object(2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 >>");
        b.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>");
        b.Object(4, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
        b.Object(5, std::string("<< /Length 14 >>\nstream\n(page one) Tj\n\n") + damaged);
        b.Stream(6, "", "(page two) Tj");
        auto doc = Load(b.Section());
        auto* one = AsStream(doc->FindObject(TQuillaRef{5, 0}));
        ASSERT_NE(one, nullptr) << damaged;
        EXPECT_EQ(one->Data.View(), "(page one) Tj\n") << damaged;
        // Object 6 still reads its own data, so reading object 5 did not run on into it.
        EXPECT_EQ(AsStream(doc->FindObject(TQuillaRef{6, 0}))->Data.View(), "(page two) Tj") << damaged;
    }
}

// Entries of /Kids that are neither pages nor page-tree nodes show no page.
TEST(QuillaReader, KidsThatAreNoPagesAreSkipped)
{
    // An action dictionary used as a kid that is not a page.
    const std::string js = "<< /S /JavaScript /JS (app.alert\\(1\\)) >>";
    PdfBuilder b;
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Of the seven kids, only 3, 10 (under node 8) and 4 are leaves, in that order. Objects 5, 6
    // and 7 and the missing 99 add nothing, which matches /Count 3.
    b.Object(2, "<< /Type /Pages /Kids [ 5 0 R 3 0 R 6 0 R 7 0 R 8 0 R 99 0 R 4 0 R ] /Count 3 >>");
    b.Object(3, "<< /Type /Page /Parent 2 0 R /Tag 1 >>");
    b.Object(4, "<< /Parent 2 0 R /Contents 9 0 R /Tag 3 >>");  // untyped, but a page
    b.Object(5, js);
    b.Object(6, "<< /Count 0 >>");
    b.Object(7, "<< /Type /Pages /Count 0 >>");
    b.Object(8, "<< /Type /Pages /Kids [ 10 0 R ] /Count 1 >>");
    b.Object(9, "42");
    b.Object(10, "<< /Type /Page /Parent 8 0 R /Tag 2 >>");
    auto doc = Load(b.Section());
    ASSERT_EQ(doc->PagesCount(), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(AsNumber(doc->PageTable()[static_cast<std::size_t>(k)].Page->Find("Tag"))->IntValue, k + 1);

    // A page tree root that is an action: a file without pages, not a damaged one.
    PdfBuilder c;
    // /Pages points at the action dictionary, which is also the /OpenAction.
    c.Object(1, "<< /Type /Catalog /Pages 2 0 R /OpenAction 2 0 R >>");
    c.Object(2, js);
    EXPECT_EQ(Load(c.Section())->PagesCount(), 0);
}

// Object and cross-reference streams kept as plain objects refuse a file only when a page
// uses one.
TEST(QuillaReader, UnusedObjectStreamsAreKeptOutOfTheWay)
{
    // Object 8 is an XRef stream and object 9 an object stream, and the page references neither.
    std::string file = SimpleFile({"/MediaBox [0 0 9 9]"},
                                  {{8, "STREAM /Type /XRef /Size 9 /W [ 1 2 1 ]|"},
                                   {9, "STREAM /Type /ObjStm /N 1 /First 4|5 0 << >>"}});
    auto doc = Load(file);
    // Loading succeeds with the one page.
    EXPECT_EQ(doc->PagesCount(), 1);
}

} // namespace
