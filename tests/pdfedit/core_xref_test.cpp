// Cross-reference reading, repairs, the rebuild by scanning and lazy object loading, on
// small files written inline.
#include "Filters.h"
#include "ObjectStore.h"
#include "core_fixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace pdfedit;
using corefixture::OnePage;
using corefixture::PdfText;

namespace {

// Returns the store even when the read result differs from expectOk, so callers can still inspect
// it after the failed expectation.
std::unique_ptr<TPDFObjectStore> Open(const std::string& bytes, bool expectOk = true) {
    auto s = std::make_unique<TPDFObjectStore>();
    s->SetSource(bytes);
    EXPECT_EQ(s->ReadCrossReferences(), expectOk);
    return s;
}

// Returns the raw, undecoded stream bytes, or a marker text when the object is absent or not a
// stream, so a mismatch shows in the assertion message.
std::string ContentOf(TPDFObjectStore& s, int number) {
    TPDFObject* o = s.LookupIndirect(number);
    return o && o->AsStream() ? std::string(o->AsStream()->Data()) : std::string("<not a stream>");
}

// Loads every entry, without stopping at the first failure, and reports whether any entry ended up
// missing.
bool AllObjectsLoad(TPDFObjectStore& s) {
    bool ok = true;
    for (TPDFIndObj* e : s.Objects()) {
        s.LoadEntry(*e);
        if (e->missing) ok = false;
    }
    return ok;
}

// The ten-digit zero-padded offset used in table entries; with a fixed width, a later overwrite
// leaves every other offset in place.
std::string Pad10(size_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%010zu", v);
    return b;
}

// ------------------------------------------------------------------ classic tables

TEST(XrefClassic, CleanFileLoadsLazily) {
    // Finish writes /Size 5 (highest number 4, plus one). Reading the table parses no object;
    // resolving /Root loads object 1 only, and page 3 waits for its own lookup. /Info points at
    // object 9, which has no entry.
    PdfText p;
    OnePage(p);
    p.Finish("/Root 1 0 R/Info 9 0 R");
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    ASSERT_EQ(s->Objects().size(), 4u);
    for (TPDFIndObj* e : s->Objects()) EXPECT_FALSE(e->loaded);   // nothing parsed yet
    EXPECT_EQ(s->Trailer()->GetInteger("Size", 0), 5);
    EXPECT_EQ(s->Trailer()->GetDictionary("Root")->TypeName(), "Catalog");
    EXPECT_TRUE(s->FindIndirect(1)->loaded);
    EXPECT_FALSE(s->FindIndirect(3)->loaded);
    EXPECT_EQ(ContentOf(*s, 4), "BT /F1 12 Tf (Hi) Tj ET");
    TPDFObject* page = s->LookupIndirect(3);
    EXPECT_TRUE(page->indirect);
    EXPECT_EQ(page->objNumber, 3);
    EXPECT_FALSE(page->IsChanged());
    EXPECT_EQ(s->LookupIndirect(9), nullptr);        // no entry: none
    EXPECT_EQ(s->FindIndirect(9), nullptr);
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// An entry holds 18 characters before its line end, so these endings give entries of 19, 20, 20
// and 21 bytes; each must be read without a rebuild.
TEST(XrefClassic, EntriesOfNineteenTwentyAndTwentyOneBytes) {
    for (std::string eol : {"\n", " \n", " \r\n", "\r\n"}) {
        PdfText p;
        OnePage(p);
        size_t at = p.text.size();
        p.Raw("xref\n0 5\n0000000000 65535 f" + eol);
        for (int n = 1; n <= 4; ++n) p.Raw(Pad10(p.offsets[n]) + " 00000 n" + eol);
        p.Raw("trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
        auto s = Open(p.text);
        EXPECT_FALSE(s->WasRebuilt());
        EXPECT_TRUE(AllObjectsLoad(*s)) << eol.size();
    }
}

// The header claims the first number is 1, but the first entry is the free head (65535 f). The
// reader counts it as entry 0, so objects 1 to 4 get the right offsets.
TEST(XrefClassic, SubsectionClaimingStartOneWithFreeHead) {
    PdfText p;
    OnePage(p);
    size_t at = p.text.size();
    p.Raw("xref\n1 5\n" + PdfText::Entry(0, 65535, 'f'));
    for (int n = 1; n <= 4; ++n) p.Raw(PdfText::Entry(p.offsets[n], 0, 'n'));
    p.Raw("trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(s->FindIndirect(n)->sourceOffset, static_cast<int64_t>(p.offsets[n]));
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// "2 4" directly follows the one-entry section for 0, yet lists objects 1 to 4. The reader shifts
// the section back by one, so no object 5 appears.
TEST(XrefClassic, TableNumberedOneTooHighIsShiftedBack) {
    PdfText p;
    OnePage(p);
    size_t at = p.text.size();
    p.Raw("xref\n0 1\n" + PdfText::Entry(0, 65535, 'f') + "2 4\n");
    for (int n = 1; n <= 4; ++n) p.Raw(PdfText::Entry(p.offsets[n], 0, 'n'));
    p.Raw("trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    EXPECT_EQ(s->FindIndirect(1)->sourceOffset, static_cast<int64_t>(p.offsets[1]));
    EXPECT_EQ(s->FindIndirect(5), nullptr);
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// Six in-use entries all at offset 0 make the table unusable; the scan finds all six objects.
TEST(XrefClassic, AllZeroOffsetsAreRebuiltByScanning) {
    PdfText p;
    OnePage(p);
    p.Obj(5, "(five)");
    p.Obj(6, "(six)");
    size_t at = p.text.size();
    p.Raw("xref\n0 7\n" + PdfText::Entry(0, 65535, 'f'));
    for (int n = 1; n <= 6; ++n) p.Raw(PdfText::Entry(0, 0, 'n'));
    p.Raw("trailer\n<</Size 7/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_EQ(s->Objects().size(), 6u);
    EXPECT_TRUE(AllObjectsLoad(*s));
    EXPECT_EQ(s->LookupIndirect(6)->AsString()->value, "six");
}

// Five such entries keep the table, so the rebuild needs more than five; each object is then found
// by its header.
TEST(XrefClassic, FiveZeroOffsetsAreNotYetATableFault) {
    PdfText p;
    OnePage(p);
    p.Obj(5, "(five)");
    size_t at = p.text.size();
    p.Raw("xref\n0 6\n" + PdfText::Entry(0, 65535, 'f'));
    for (int n = 1; n <= 5; ++n) p.Raw(PdfText::Entry(0, 0, 'n'));
    p.Raw("trailer\n<</Size 6/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    // Not at offset 0: found by its header elsewhere in the file, never turned into null.
    EXPECT_EQ(s->LookupIndirect(1)->AsDictionary()->TypeName(), "Catalog");
    EXPECT_FALSE(s->FindIndirect(1)->missing);
    EXPECT_EQ(s->LookupIndirect(5)->AsString()->value, "five");
}

// Two sections whose /Prev links point at each other (A -> B -> A).
TEST(XrefClassic, PrevCycleOfTwoSectionsIsRebuilt) {
    // The first trailer's /Prev is known only after the second section is written, so its ten
    // characters are overwritten afterwards with t2. The two sections then point at each other,
    // and the rebuild keeps only the later object 4.
    PdfText p;
    OnePage(p, "old content");
    size_t t1 = p.text.size();
    p.Raw(p.Table(5) + "trailer\n<</Size 5/Root 1 0 R/Prev PREV_T2___>>\n");
    p.Obj(4, "<</Length 11>>\nstream\nnew content\nendstream");
    size_t t2 = p.text.size();
    p.Raw("xref\n4 1\n" + PdfText::Entry(p.offsets[4], 0, 'n') + "trailer\n<</Size 5/Root 1 0 R/Prev " +
          Pad10(t1) + ">>\nstartxref\n" + std::to_string(t2) + "\n%%EOF\n");
    p.text.replace(p.text.find("PREV_T2___"), 10, Pad10(t2));     // same width: offsets stay
    auto s = Open(p.text);
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_TRUE(AllObjectsLoad(*s));
    EXPECT_EQ(ContentOf(*s, 4), "new content");       // the later definition wins
    int fours = 0;
    for (TPDFIndObj* e : s->Objects()) fours += e->number == 4;
    EXPECT_EQ(fours, 1);                               // the earlier one left the list
    EXPECT_EQ(s->Trailer()->GetDictionary("Root")->TypeName(), "Catalog");
}

// A /Prev equal to its own section's offset is a cycle of one section and also forces the rebuild.
TEST(XrefClassic, PrevPointingAtItselfIsRebuilt) {
    PdfText p;
    OnePage(p);
    size_t at = p.text.size();
    p.Raw(p.Table(5) + "trailer\n<</Size 5/Root 1 0 R/Prev " + std::to_string(at) + ">>\nstartxref\n" +
          std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// The newer section marks 7 as free with generation 1, yet the object still loads from the older
// section without a rebuild. The trailer the store keeps has no /Prev.
TEST(XrefClassic, FreedObjectStillLoadsFromOlderSection) {
    PdfText p;
    OnePage(p);
    p.Obj(7, "(seven)");
    size_t t1 = p.Finish("/Root 1 0 R", 8);
    size_t t2 = p.text.size();
    p.Raw("xref\n0 1\n" + PdfText::Entry(0, 65535, 'f') + "7 1\n" + PdfText::Entry(0, 1, 'f') +
          "trailer\n<</Size 8/Root 1 0 R/Prev " + std::to_string(t1) + ">>\nstartxref\n" + std::to_string(t2) +
          "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    ASSERT_NE(s->LookupIndirect(7), nullptr);
    EXPECT_EQ(s->LookupIndirect(7)->AsString()->value, "seven");
    EXPECT_FALSE(s->Trailer()->Has("Prev"));
}

// Object 4 comes from the newer section; /Info exists only in the newer trailer, which is the one
// kept.
TEST(XrefClassic, NewerSectionWinsOverOlder) {
    PdfText p;
    OnePage(p, "first");
    size_t t1 = p.Finish("/Root 1 0 R");
    p.Obj(4, "<</Length 6>>\nstream\nsecond\nendstream");
    size_t t2 = p.text.size();
    p.Raw("xref\n4 1\n" + PdfText::Entry(p.offsets[4], 0, 'n') + "trailer\n<</Size 5/Root 1 0 R/Prev " +
          std::to_string(t1) + "/Info 3 0 R>>\nstartxref\n" + std::to_string(t2) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_EQ(ContentOf(*s, 4), "second");
    EXPECT_TRUE(s->Trailer()->Has("Info"));          // the newest trailer is the document's
}

// tail varies only what follows the offset line, so the table and its offset are the same in every
// case.
struct EndCase {
    const char* name;
    std::string tail;     // what follows "startxref\n<offset>\n"
};

class XrefEnd : public ::testing::TestWithParam<EndCase> {};

// Whatever follows the offset, the newest section must be found at the table's offset without a
// rebuild.
TEST_P(XrefEnd, NewestSectionIsFound) {
    PdfText p;
    OnePage(p);
    size_t at = p.text.size();
    p.Raw(p.Table(5) + "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n" + GetParam().tail);
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    EXPECT_EQ(s->NewestSectionOffset(), static_cast<int64_t>(at));
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// Tails cover a missing or cut "%%EOF", 3000 bytes of junk with an object header after it, a
// comment line and no marker at all.
INSTANTIATE_TEST_SUITE_P(
    Ends, XrefEnd,
    ::testing::Values(EndCase{"Normal", "%%EOF\n"}, EndCase{"NoLineEnd", "%%EOF"},
                      EndCase{"TruncatedMarker", "%%EO"}, EndCase{"TruncatedMarkerShort", "%%E"},
                      EndCase{"TrailingGarbage", "%%EOF\n" + std::string(3000, 'x') + "\n1 0 obj junk\n"},
                      EndCase{"CommentAfterOffset", "% note\n%%EOF\n"},
                      EndCase{"NoMarkerAtAll", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// startxref points at 60 line ends before "xref"; the reader skips them without a rebuild.
TEST(XrefClassic, StartxrefPointingAtPaddingBeforeTheTable) {
    PdfText p;
    OnePage(p);
    size_t pad = p.text.size();
    p.Raw(std::string(60, '\n'));
    p.Raw(p.Table(5) + "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(pad) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// The first 8 characters, "xref\n0 5", become a count of 999999999. The reader bounds the count by
// the bytes present, so every object still loads.
TEST(XrefClassic, HugeSubsectionCountIsCheckedAgainstTheBytes) {
    PdfText p;
    OnePage(p);
    size_t at = p.text.size();
    std::string table = p.Table(5);
    table.replace(0, 8, "xref\n0 999999999");
    p.Raw(table + "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// The first in-use entry gets type 'x', which is neither 'n' nor 'f', so the whole table is
// replaced by the scan.
TEST(XrefClassic, BrokenEntryMakesTheTableRebuilt) {
    PdfText p;
    OnePage(p);
    size_t at = p.text.size();
    std::string table = p.Table(5);
    table[table.find(" n ") + 1] = 'x';
    p.Raw(table + "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// ------------------------------------------------------------------ rebuild by scanning

TEST(Rebuild, NoTrailerAnywhereFails) {
    // No trailer keyword anywhere, an empty input or non-PDF text make ReadCrossReferences return
    // false.
    Open("%PDF-1.4\n1 0 obj\n<</Type/Catalog>>\nendobj\n", false);
    Open("", false);
    Open("hello", false);
}

// The trailer found by the scan holds a nested dictionary; reading must go past its inner ">>", or
// /Root would be lost.
TEST(Rebuild, TrailerWithNestedDictionaryKeepsEveryKey) {
    PdfText p;
    OnePage(p);
    p.Raw("trailer\n<</Size 5/Info<</Title(t)>>/Root 1 0 R>>\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_TRUE(s->Trailer()->Has("Root"));
    EXPECT_TRUE(s->Trailer()->Has("Info"));
}

// "x0 obj" lacks whitespace before the number and "12a 0 obj" has a non-digit, so neither counts
// as a header, while "9 0  obj" with two spaces does. The list comes out in ascending order.
TEST(Rebuild, HeadersNeedWhitespaceAndDigits) {
    PdfText p;
    OnePage(p);
    p.Raw("stream junk x0 obj\n12a 0 obj\nendobj 9 0  obj (nine)\nendobj\n");
    p.Raw("trailer\n<</Size 10/Root 1 0 R>>\n%%EOF\n");
    auto s = Open(p.text);
    std::vector<int> numbers;
    for (TPDFIndObj* e : s->Objects()) numbers.push_back(e->number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4, 9}));
    EXPECT_EQ(s->LookupIndirect(9)->AsString()->value, "nine");
}

// ------------------------------------------------------------------ loading

TEST(Loading, ObjectAFewBytesEarlyIsFound) {
    // The table offset of object 3 is moved a few bytes either way, and loading still finds the
    // header near the stated position.
    for (int shift : {-3, 3, 5, -6}) {
        PdfText p;
        OnePage(p);
        p.offsets[3] += shift;
        p.Finish("/Root 1 0 R");
        auto s = Open(p.text);
        EXPECT_EQ(s->LookupIndirect(3)->AsDictionary()->TypeName(), "Page") << shift;
    }
}

// An offset 12 bytes off is found by its header elsewhere. Entry 2 claims generation 1 while the
// file has "2 0 obj", so 2 loads as null and is marked missing; object 4 is unaffected.
TEST(Loading, ObjectTooFarOffIsFoundByItsHeaderAndWrongGenerationIsMissing) {
    PdfText p;
    OnePage(p);
    p.offsets[3] += 12;
    size_t at = p.text.size();
    std::string table = p.Table(5);
    std::string e2 = PdfText::Entry(p.offsets[2], 0, 'n');
    table.replace(table.find(e2), e2.size(), PdfText::Entry(p.offsets[2], 1, 'n'));
    p.Raw(table + "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_EQ(s->LookupIndirect(3)->AsDictionary()->TypeName(), "Page");
    EXPECT_FALSE(s->FindIndirect(3)->missing);
    EXPECT_TRUE(s->LookupIndirect(2)->IsNull());
    EXPECT_TRUE(s->FindIndirect(2)->missing);
    EXPECT_FALSE(s->LookupIndirect(4)->IsNull());
}

// One damaged-stream variant of object 4, whose 12 data bytes are hex text.
struct StreamCase {
    const char* name;
    std::string lengthEntry;     // dictionary text for /Length
    std::string between;         // bytes between data and the end keyword
    std::string keyword;         // what stands where "endstream" belongs
    std::string expect;
    bool repaired;               // a repair line is recorded
};

class StreamLength : public ::testing::TestWithParam<StreamCase> {};

// Object 5 holds the number 6 and object 6 refers to itself, for the reference rows. After
// loading, /Length is a direct number equal to the real data size; the object is not marked
// changed, and exactly one warning is recorded when a repair was needed. Without /Length the data
// ends at the last line end before the keyword, so " \n" leaves its space in the data, while "\n
// \t" leaves nothing.
TEST_P(StreamLength, DataAndLengthAreRight) {
    const StreamCase& c = GetParam();
    PdfText p;
    p.Obj(1, "<</Type/Catalog>>");
    p.Obj(4, "<<" + c.lengthEntry + "/Filter/ASCIIHexDecode>>\nstream\n414243444546" + c.between + c.keyword);
    p.Obj(5, "6");
    p.Obj(6, "6 0 R");
    p.Finish("/Root 1 0 R");
    auto s = Open(p.text);
    TPDFStream* st = s->LookupIndirect(4)->AsStream();
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->Data(), c.expect);
    EXPECT_EQ(st->Dict()->Get("Length", false)->ToText(), std::to_string(c.expect.size()));
    EXPECT_FALSE(st->IsChanged());
    EXPECT_EQ(s->Warnings().size(), c.repaired ? 1u : 0u);
}

// A /Length that ends where a word starting with "end" stands is trusted even when the keyword
// is damaged (searching on for "endstream" would meet "endobj" first and drop the stream), unless
// an intact "endstream" stands inside those bytes: then /Length overshot (TooLong reaches the
// next object's "endobj").
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamLength,
    ::testing::Values(StreamCase{"Exact", "/Length 12", "\n", "endstream", "414243444546", false},
                      StreamCase{"ExactCrLf", "/Length 12", "\r\n", "endstream", "414243444546", false},
                      StreamCase{"ExactNoEol", "/Length 12", "", "endstream", "414243444546", false},
                      StreamCase{"ExactPadded", "/Length 12", "\n   \0\t", "endstream", "414243444546", false},
                      StreamCase{"DamagedKeyword", "/Length 12", "\n", "endstre\xA7m", "414243444546", true},
                      StreamCase{"ShortKeyword", "/Length 12", "", "endstrea", "414243444546", true},
                      StreamCase{"KeywordMissing", "/Length 12", "\n", "", "414243444546", true},
                      StreamCase{"TooShort", "/Length 5", "\n", "endstream", "414243444546", true},
                      StreamCase{"TooLong", "/Length 40", "\r\n", "endstream", "414243444546", true},
                      StreamCase{"BeyondFile", "/Length 999999", "\n", "endstream", "414243444546", true},
                      StreamCase{"Negative", "/Length -3", "\n", "endstream", "414243444546", true},
                      StreamCase{"Missing", "", "\n \t", "endstream", "414243444546", true},
                      StreamCase{"MissingPadBeforeEol", "", " \n", "endstream", "414243444546 ", true},
                      StreamCase{"Reference", "/Length 5 0 R", "\n", "endstream", "414243444546", true},   // 6
                      StreamCase{"WrongReference", "/Length 6 0 R", "\n", "endstream", "414243444546", true},
                      StreamCase{"SelfReference", "/Length 4 0 R", "\n", "endstream", "414243444546", true},
                      StreamCase{"DanglingReference", "/Length 77 0 R", "\n", "endstream", "414243444546", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Object 2 never reaches "endstream" before "endobj", and object 3 has no line end after "stream".
// Both keep only their dictionaries, and each loses its stream with a warning, in load order.
TEST(Loading, StreamThatCannotBeCutIsDroppedAsARecordedRepair) {
    PdfText p;
    p.Obj(1, "<</Type/Catalog>>");
    p.Obj(2, "<</Length 99>>\nstream\nxx");                  // no "endstream" before "endobj"
    p.Obj(3, "<</Length 2>>\nstream  junk\nxx\nendstream");   // no line end after "stream"
    p.Finish("/Root 1 0 R");
    auto s = Open(p.text);
    for (int n : {2, 3}) EXPECT_NE(s->LookupIndirect(n)->AsDictionary(), nullptr) << n;
    ASSERT_EQ(s->Warnings().size(), 2u);
    EXPECT_NE(s->Warnings()[0].find("dropped"), std::string::npos) << s->Warnings()[0];
    EXPECT_NE(s->Warnings()[1].find("dropped"), std::string::npos) << s->Warnings()[1];
}

// "stream" appears only after "endobj", or as part of another word, so neither object becomes a
// stream.
TEST(Loading, DictionaryWithoutStreamStaysDictionary) {
    PdfText p;
    p.Obj(1, "<</Type/Catalog>>");
    p.Obj(2, "<</A 1>>\nendobj junk stream\nsomething\nendstream");
    p.Obj(3, "<</B 2>> stream-less");
    p.Finish("/Root 1 0 R");
    auto s = Open(p.text);
    EXPECT_NE(s->LookupIndirect(2)->AsDictionary(), nullptr);
    EXPECT_NE(s->LookupIndirect(3)->AsDictionary(), nullptr);
}

// 19998 streams whose /Length runs past the file end; the probe every 997 objects checks that each
// was cut back to a dictionary.
TEST(Loading, ManyStreamsWithoutEndstreamStayLinear) {
    // Every stream is damaged the same way; repairs use one keyword index, not a rescan each.
    PdfText p;
    p.Obj(1, "<</Type/Catalog>>");
    for (int n = 2; n < 20000; ++n) p.Obj(n, "<</Length 999999999>>\nstream\nxx");
    p.Finish("/Root 1 0 R");
    auto s = Open(p.text);
    for (int n = 2; n < 20000; n += 997) EXPECT_NE(s->LookupIndirect(n)->AsDictionary(), nullptr) << n;
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// 100000 nested arrays still load as an array, not as null.
TEST(Loading, DeeplyNestedObjectIsBrokenInputNotACrash) {
    PdfText p;
    p.Obj(1, "<</Type/Catalog/Deep 2 0 R>>");
    p.Obj(2, std::string(100000, '[') + std::string(100000, ']'));
    p.Finish("/Root 1 0 R");
    auto s = Open(p.text);
    TPDFObject* deep = s->LookupIndirect(2);
    ASSERT_NE(deep, nullptr);
    EXPECT_NE(deep->AsArray(), nullptr);
}

// /Size is 9 but the highest listed number is 4: the new object takes 5 and /Size becomes 6, so
// the list and not /Size decides. The pool hook does the same for the next object, 6, and appends
// it to the list.
TEST(Loading, AddIndirectObjectTakesNextNumberAndSize) {
    PdfText p;
    OnePage(p);
    p.Finish("/Root 1 0 R", 9);
    auto s = Open(p.text);
    TPDFDictionary* d = s->Pool().NewDictionary();
    TPDFIndObj* e = s->AddIndirectObject(d);
    EXPECT_EQ(e->number, 5);
    EXPECT_EQ(e->generation, 0);
    EXPECT_TRUE(d->indirect);
    EXPECT_EQ(d->objNumber, 5);
    EXPECT_EQ(s->Trailer()->GetInteger("Size", 0), 6);
    EXPECT_EQ(s->LookupIndirect(5), d);
    auto [num, gen] = s->Pool().OnNewIndirect(s->Pool().NewNull());
    EXPECT_EQ(num, 6);
    EXPECT_EQ(gen, 0);
    EXPECT_EQ(s->Trailer()->GetInteger("Size", 0), 7);
    EXPECT_EQ(s->Objects().back()->number, 6);
    // An object that is held by its entry survives Release.
    d->Release();
    EXPECT_EQ(s->LookupIndirect(5), d);
    // Removing entry 6 lowers the highest listed number back to 5.
    s->RemoveIndirectObject(s->FindIndirect(6));
    EXPECT_EQ(s->FindIndirect(6), nullptr);
    EXPECT_EQ(s->HighestListNumber(), 5);
}

// With no source read, the store creates a trailer for the first object, which takes number 1 and
// sets /Size 2.
TEST(Loading, EmptyStoreCreatesTrailerForFirstObject) {
    TPDFObjectStore s;
    TPDFIndObj* e = s.AddIndirectObject(s.Pool().NewDictionary());
    EXPECT_EQ(e->number, 1);
    ASSERT_NE(s.Trailer(), nullptr);
    EXPECT_EQ(s.Trailer()->GetInteger("Size", 0), 2);
}

// ------------------------------------------------------------------ cross-reference streams

// (number, offset) pairs then the member texts.
std::string ObjStmBody(const std::vector<std::pair<int, std::string>>& members, const std::string& extra = "") {
    // Each member adds "number offset" to the header, with the offset counted from the start of
    // the data. For members (1,"(a)") and (2,"(b)"), the header is "1 0 2 4 ", the data is
    // "(a)\n(b)\n" and /First is 8.
    std::string header, data;
    for (auto& [num, text] : members) {
        header += std::to_string(num) + " " + std::to_string(data.size()) + " ";
        data += text + "\n";
    }
    std::string all = header + data;
    std::string z = filters::FlateEncode(all);
    return "<</Type/ObjStm/N " + std::to_string(members.size()) + "/First " + std::to_string(header.size()) +
           "/Filter/FlateDecode/Length " + std::to_string(z.size()) + extra + ">>\nstream\n" + z + "\nendstream";
}

// One row: type 0 is free, 1 is in use at offset f2 with generation f3, and 2 is member f3 of
// object stream f2.
struct XEntry {
    int type;
    size_t f2;
    int f3;
};

// A cross-reference stream with /W [1 2 1], rows PNG-Up-predicted, Flate compressed.
std::string XrefStreamBody(const std::vector<XEntry>& entries, const std::string& dictKeys) {
    // Each row starts with byte 2, the PNG Up filter, and stores each byte minus the byte above
    // it, modulo 256; the row before the first is zero. f2 keeps only 16 bits, which these small
    // offsets fit, and the 4 columns match /W 1+2+1.
    std::string rows;
    unsigned char prev[4] = {0, 0, 0, 0};
    for (const XEntry& e : entries) {
        unsigned char cur[4] = {static_cast<unsigned char>(e.type), static_cast<unsigned char>(e.f2 >> 8),
                                static_cast<unsigned char>(e.f2), static_cast<unsigned char>(e.f3)};
        rows += static_cast<char>(2);
        for (int i = 0; i < 4; ++i) rows += static_cast<char>(cur[i] - prev[i]);
        std::copy(cur, cur + 4, prev);
    }
    std::string z = filters::FlateEncode(rows);
    return "<</Type/XRef/W[1 2 1]" + dictKeys + "/Filter/FlateDecode/DecodeParms<</Predictor 12/Columns 4>>/Length " +
           std::to_string(z.size()) + ">>\nstream\n" + z + "\nendstream";
}

// Catalog 1, pages 2 and page 3 live in object stream 5; content 4 and the xref stream 6 are direct.
std::string XrefStreamFile(bool nestedObjStm = false, bool breakStartxref = false) {
    // at is taken before object 6 is written, so it is both the xref stream's own offset and the
    // startxref value. With nestedObjStm, object 5 is listed as member 3 of itself; with
    // breakStartxref, startxref points 1000 bytes off.
    PdfText p("%PDF-1.5\n");
    p.Obj(4, "<</Length 2>>\nstream\nq \nendstream");
    p.Obj(5, ObjStmBody({{1, "<</Type/Catalog/Pages 2 0 R>>"},
                         {2, "<</Type/Pages/Kids[3 0 R]/Count 1>>"},
                         {3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>"}}));
    size_t at = p.text.size();
    std::vector<XEntry> entries = {{0, 0, 255}, {2, 5, 0}, {2, 5, 1}, {2, 5, 2}, {1, p.offsets[4], 0},
                                   nestedObjStm ? XEntry{2, 5, 3} : XEntry{1, p.offsets[5], 0}, {1, at, 0}};
    p.Obj(6, XrefStreamBody(entries, "/Size 7/Root 1 0 R/Index[0 7]"));
    p.Raw("startxref\n" + std::to_string(breakStartxref ? at + 1000 : at) + "\n%%EOF\n");
    return p.text;
}

// Members of stream 5 are marked compressed with objStmNumber 5 and load through the Root, Pages
// and page chain.
TEST(XrefStream, CompressedObjectsLoadFromTheirObjectStream) {
    auto s = Open(XrefStreamFile());
    EXPECT_FALSE(s->WasRebuilt());
    EXPECT_TRUE(AllObjectsLoad(*s));
    EXPECT_TRUE(s->FindIndirect(2)->compressed);
    EXPECT_EQ(s->FindIndirect(2)->objStmNumber, 5);
    EXPECT_EQ(s->Trailer()->GetDictionary("Root")->GetDictionary("Pages")->GetInteger("Count", 0), 1);
    EXPECT_EQ(s->LookupIndirect(3)->AsDictionary()->TypeName(), "Page");
    // The stream keys leave the trailer; the others stay.
    for (const char* k : {"Type", "W", "Index", "Length", "Filter", "Prev"}) EXPECT_FALSE(s->Trailer()->Has(k)) << k;
    EXPECT_TRUE(s->Trailer()->Has("DecodeParms"));
    EXPECT_TRUE(s->Trailer()->Has("Size"));
    // Objects from object streams come first in the list.
    EXPECT_TRUE(s->Objects().front()->compressed);
}

// Object 5 names itself as its container, so member 1 cannot be reached: it loads as null and is
// marked missing instead of looping.
TEST(XrefStream, ObjectStreamInsideObjectStreamIsBrokenNotALoop) {
    auto s = Open(XrefStreamFile(true));
    TPDFObject* cat = s->LookupIndirect(1);
    ASSERT_NE(cat, nullptr);
    EXPECT_TRUE(cat->IsNull());
    EXPECT_TRUE(s->FindIndirect(1)->missing);
}

// With startxref off, the scan takes /Root from the xref stream's dictionary and still indexes the
// members of stream 5 as compressed.
TEST(XrefStream, RebuildKeepsCompressedObjectsAndFindsTheTrailer) {
    auto s = Open(XrefStreamFile(false, true));
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_TRUE(s->Trailer()->Has("Root"));
    ASSERT_NE(s->FindIndirect(2), nullptr);
    EXPECT_TRUE(s->FindIndirect(2)->compressed);
    EXPECT_TRUE(AllObjectsLoad(*s));
    EXPECT_EQ(s->Trailer()->GetDictionary("Root")->TypeName(), "Catalog");
}

// A 9-byte field is wider than 8 bytes, so the section fails and the scan rebuilds the table.
TEST(XrefStream, WidthsAboveEightBytesFailTheSection) {
    std::string f = XrefStreamFile();
    f.replace(f.find("/W[1 2 1]"), 9, "/W[1 9 1]");
    auto s = Open(f);
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_TRUE(AllObjectsLoad(*s));
}

// Hybrid file: the classic table lists the direct objects, /XRefStm the compressed ones; the
// newest section is an empty "xref 0 0" update.
TEST(XrefStream, HybridFileWithEmptyNewestSection) {
    // The classic table marks 2 and 3 free and lists 1, 4, 5 and 6; the xref stream at xs covers
    // only 2 and 3 through /Index [2 2]. The newest section has no entries and reaches both
    // through /Prev and /XRefStm.
    PdfText p("%PDF-1.5\n");
    p.Obj(1, "<</Type/Catalog/Pages 2 0 R>>");
    p.Obj(4, "<</Length 2>>\nstream\nq \nendstream");
    p.Obj(5, ObjStmBody({{2, "<</Type/Pages/Kids[3 0 R]/Count 1>>"}, {3, "<</Type/Page/Parent 2 0 R/Contents 4 0 R>>"}}));
    size_t xs = p.text.size();
    p.Obj(6, XrefStreamBody({{2, 5, 0}, {2, 5, 1}}, "/Size 7/Index[2 2]"));
    size_t t1 = p.text.size();
    p.Raw("xref\n0 7\n" + PdfText::Entry(0, 65535, 'f') + PdfText::Entry(p.offsets[1], 0, 'n') +
          PdfText::Entry(0, 0, 'f') + PdfText::Entry(0, 0, 'f') + PdfText::Entry(p.offsets[4], 0, 'n') +
          PdfText::Entry(p.offsets[5], 0, 'n') + PdfText::Entry(xs, 0, 'n') + "trailer\n<</Size 7/Root 1 0 R/XRefStm " +
          std::to_string(xs) + ">>\nstartxref\n" + std::to_string(t1) + "\n%%EOF\n");
    size_t t2 = p.text.size();
    p.Raw("xref\n0 0\ntrailer\n<</Size 7/Root 1 0 R/Prev " + std::to_string(t1) + "/XRefStm " + std::to_string(xs) +
          ">>\nstartxref\n" + std::to_string(t2) + "\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_FALSE(s->WasRebuilt());
    EXPECT_TRUE(AllObjectsLoad(*s));
    EXPECT_TRUE(s->FindIndirect(3)->compressed);
    EXPECT_EQ(s->LookupIndirect(3)->AsDictionary()->TypeName(), "Page");

    // Damaged startxref: the rebuild scans, finds the trailer keyword and still indexes the
    // members of object stream 5.
    std::string broken = p.text;
    // The digits after the last startxref become "1", an offset inside the header line, so the
    // table is rebuilt by scanning.
    broken.replace(broken.rfind("startxref\n") + 10, std::to_string(t2).size(), "1");
    auto r = Open(broken);
    EXPECT_TRUE(r->WasRebuilt());
    ASSERT_NE(r->FindIndirect(3), nullptr);
    EXPECT_TRUE(AllObjectsLoad(*r));
}

TEST(XrefStream, RebuildPrefersLaterObjectStreamsAndDirectObjects) {
    // Both object streams define 2, and the later one in the file wins; direct object 3 wins over
    // member 3 of stream 5. No object 1 exists, so /Root stays unresolved.
    PdfText p("%PDF-1.5\n");
    p.Obj(5, ObjStmBody({{2, "(old two)"}, {3, "(old three)"}}));
    p.Obj(7, ObjStmBody({{2, "(new two)"}}));
    p.Obj(3, "(direct three)");
    p.Raw("trailer\n<</Size 8/Root 1 0 R>>\n%%EOF\n");
    auto s = Open(p.text);
    EXPECT_TRUE(s->WasRebuilt());
    EXPECT_EQ(s->LookupIndirect(2)->AsString()->value, "new two");
    EXPECT_EQ(s->LookupIndirect(3)->AsString()->value, "direct three");
}

// A store whose decrypt hook only records the calls, as a security handler would see them.
class HookStore : public TPDFObjectStore {
public:
    // Entry numbers in the order the hook saw them.
    std::vector<int> calls;
    // While false, the hook records calls but leaves entries undecrypted.
    bool ready = false;

protected:
    void DecryptEntry(TPDFIndObj& entry) override {
        calls.push_back(entry.number);
        if (ready) entry.decrypted = true;
    }
};

// The rebuild loads stream 5 while reading, without calling the hook, and does not cache its
// parsed members. Once ready, looking up member 2 calls the hook only for container 5, twice,
// never for 2, yet 2 ends up marked decrypted and the member cache is filled.
TEST(XrefStream, ObjectsLoadedWhileReadingSkipTheDecryptHook) {
    HookStore s;
    s.SetSource(XrefStreamFile(false, true));     // rebuilt: object stream 5 is loaded while reading
    ASSERT_TRUE(s.ReadCrossReferences());
    EXPECT_TRUE(s.FindIndirect(5)->loaded);
    EXPECT_TRUE(s.calls.empty());
    EXPECT_FALSE(s.FindIndirect(5)->decrypted);
    EXPECT_EQ(s.LookupIndirect(5)->AsStream()->objectStream(), nullptr);   // not cached before decryption
    s.ready = true;
    ASSERT_NE(s.LookupIndirect(2), nullptr);      // the container goes through the hook first
    EXPECT_EQ(s.calls, (std::vector<int>{5, 5}));
    EXPECT_TRUE(s.FindIndirect(2)->decrypted);    // members never go through the hook
    EXPECT_NE(s.LookupIndirect(5)->AsStream()->objectStream(), nullptr);
}

// The header of stream 5 maps each index to an object number; an index whose number differs, or
// one past the end (99), loads as null.
TEST(XrefStream, MemberWhoseNumberDisagreesWithTheHeaderIsNull) {
    std::string f = XrefStreamFile();
    auto s = Open(f);
    // Entry 3 names index 2 of the object stream; point object 2 at index 2 instead of 1.
    TPDFIndObj* e = s->FindIndirect(2);
    e->objStmIndex = 2;
    EXPECT_TRUE(s->LookupIndirect(2)->IsNull());
    e = s->FindIndirect(3);
    e->objStmIndex = 99;
    EXPECT_TRUE(s->LookupIndirect(3)->IsNull());
}

} // namespace
