// Damaged and inconsistent files: each case is written inline, opened, changed where the fault
// showed, saved and opened again; the pages' own drawing must still be there.
#include "DocumentWriter.h"
#include "Filters.h"
#include "TestSupport.h"
#include "XmpPacket.h"
#include "document_fixtures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

using namespace pdfedit;
using docfixture::buildPdf;
using docfixture::stream;
using testsupport::readFile;

namespace {

// Objects written in the order given (not by number), with a classic table and a trailer;
// an item numbered 0 is written as it stands (comments between objects).
std::string inFileOrder(const std::vector<std::pair<int, std::string>>& objects, const std::string& trailerKeys) {
    // Every offset recorded below is a byte position in this string, so offsets count from the
    // "%PDF-1.4" header; anything a caller puts in front of the result shifts every real object
    // away from its listed offset.
    std::string out = "%PDF-1.4\n";
    std::map<int, std::size_t> offsets;
    int highest = 0;
    for (const auto& [num, body] : objects) {
        if (num == 0) {
            out += body;
            continue;
        }
        // The offset is taken before the "N 0 obj" line is appended, so each table entry points at
        // that object's header line.
        offsets[num] = out.size();
        highest = std::max(highest, num);
        out += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table covers every number from 0 to the highest given. A number with no object, such as
    // 5 when only 4 and 6 were given, becomes a free entry.
    out += "xref\n0 " + std::to_string(highest + 1) + "\n";
    char line[32];
    for (int i = 0; i <= highest; ++i) {
        auto it = offsets.find(i);
        // Each entry is exactly 20 bytes: ten digits, a space, five digits, a space, the flag, a
        // space and a newline. Object 0 is free with generation 65535, and other absent numbers
        // are free with generation 0.
        if (it == offsets.end()) std::snprintf(line, sizeof line, "%010d %05d f \n", 0, i == 0 ? 65535 : 0);
        else std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second, 0);
        out += line;
    }
    // /Size is one more than the highest number. trailerKeys are pasted in as given, so the caller
    // must supply /Root.
    out += "trailer\n<< /Size " + std::to_string(highest + 1) + " " + trailerKeys + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions returning
// void. A failed save is still reported, and the test goes on with whatever was written.
std::string saved(TPDFDocument& doc) {
    std::ostringstream out;
    EXPECT_TRUE(SaveToStream(doc, out).ok);
    return out.str();
}

// The decoded text of every content stream of page n, joined.
std::string pageContent(TPDFDocument& doc, int n) {
    // Pages are counted from 1. A missing page yields a marker text, so a later find() of real
    // content fails instead of dereferencing null.
    TPDFDictionary* page = doc.PageTree().FindPage(n);
    if (!page) return "(no page)";
    TPDFObject* c = page->Get("Contents");
    std::string text;
    // /Contents may be one stream or an array. Array items are resolved, non-streams are skipped,
    // and a space keeps operators from adjacent streams apart.
    if (c && c->AsStream()) text = c->AsStream()->DecodedData();
    if (c && c->AsArray())
        for (std::size_t i = 0; i < c->AsArray()->Count(); ++i)
            if (TPDFObject* s = c->AsArray()->ItemResolved(i); s && s->AsStream()) text += s->AsStream()->DecodedData() + " ";
    return text;
}

// Every test page gets the same 200 by 100 MediaBox. extra is placed inside the page dictionary,
// for /Resources and the like.
std::string page(int contents, int parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [ 0 0 200 100 ] /Contents " +
           std::to_string(contents) + " 0 R " + extra + " >>";
}

TEST(Repair, JunkBeforeTheHeaderLosesNoObject) {
    // Content streams first, catalog later: offsets count from the header, 20 bytes in.
    // Twenty bytes before the catalog and the page root stand no digits, so a lenient
    // header match finds those two at their listed offsets; the pages and their content
    // streams are not there.
    const std::string digits = "% 0 0 0 0 0 0 0 0 0\n", letters = "% no digits at all here\n";
    // The digits comment is 20 bytes ("%" plus nine " 0" plus newline) and the letters comment is
    // 24 bytes. Objects are listed out of number order, so the content streams 4 and 5 sit before
    // the catalog.
    const std::string pdf = inFileOrder({{4, stream("", "BT (one) Tj ET")},
                                         {0, digits},
                                         {5, stream("", "BT (two) Tj ET")},
                                         {0, letters},
                                         {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {0, letters},
                                         {2, "<< /Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 2 >>"},
                                         {0, digits},
                                         {3, page(4, 2)},
                                         {0, digits},
                                         {6, page(5, 2)}},
                                        "/Root 1 0 R");
    TPDFDocument doc;
    // 19 'J' plus a newline put 20 bytes before the header, so an object listed at offset X really
    // starts at X + 20.
    ASSERT_EQ(doc.LoadFromData(std::string(19, 'J') + "\n" + pdf, ""), lrOpened);
    ASSERT_EQ(doc.PageTree().CountPages(), 2);
    // Every listed object is loaded explicitly, not just those reached through the page tree, so
    // each must be found despite the shift.
    for (TPDFIndObj* e : doc.Objects()) {
        doc.LoadEntry(*e);
        EXPECT_FALSE(e->missing) << "object " << e->number;
    }
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    EXPECT_NE(pageContent(again, 1).find("BT (one) Tj ET"), std::string::npos);
    EXPECT_NE(pageContent(again, 2).find("BT (two) Tj ET"), std::string::npos);
}

TEST(Repair, StampAndDeletionFollowTheLeavesWhenACountIsWrong) {
    // Node 3 holds pages 1 and 2 but says /Count 1.
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 12 0 R ] /Count 3 >>";
    o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [ 10 0 R 11 0 R ] /Count 1 >>";
    o[10] = page(20, 3);
    o[11] = page(21, 3);
    o[12] = page(22, 2);
    for (int i = 0; i < 3; ++i) o[20 + i] = stream("", "BT (page " + std::to_string(i + 1) + ") Tj ET");
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), lrOpened);
    // With a count-based descent, the root would send page 2 past node 3 (which claims 1 page) to
    // object 12. Following the leaves, page 2 is object 11.
    ASSERT_TRUE(doc.PageTree().SelectTreePage(2));
    // The rectangle fill is appended to the selected page's content text, and StoreContent writes
    // it back into the document before the deletion.
    doc.PageTree().ContentText() += "0 0 10 10 re f";
    doc.PageTree().StoreContent();
    // One page is deleted from page 3 on, and the call returns the pages left. That is 2, the same
    // as the five-page test below, where deleting at 2 leaves 4.
    EXPECT_EQ(doc.DeletePageRange(3, 1), 2);  // keep pages 1 and 2

    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    ASSERT_EQ(again.PageTree().CountPages(), 2);
    EXPECT_NE(pageContent(again, 1).find("(page 1)"), std::string::npos);
    const std::string second = pageContent(again, 2);
    EXPECT_NE(second.find("(page 2)"), std::string::npos);
    // The stamp must be on object 11's page, the page that is second by its leaves.
    EXPECT_NE(second.find("0 0 10 10 re f"), std::string::npos);
}

// A cross-reference stream (uncompressed, /W [1 4 2]) over the given entries.
std::string xrefStream(int number, const std::vector<std::vector<long>>& entries, const std::string& keys) {
    // Each entry is 7 bytes, matching /W [1 4 2]: the type in one byte, field 2 in four bytes
    // big-endian, and field 3 in two. For example, an offset of 300 becomes 00 00 01 2C.
    std::string data;
    for (const auto& e : entries) {
        data += static_cast<char>(e[0]);
        for (int shift = 24; shift >= 0; shift -= 8) data += static_cast<char>((e[1] >> shift) & 0xFF);
        data += static_cast<char>((e[2] >> 8) & 0xFF);
        data += static_cast<char>(e[2] & 0xFF);
    }
    // There is no /Index or /Filter, so the entries must run from object 0 upward without gaps,
    // and the data is stored raw. /Size is the entry count.
    return std::to_string(number) + " 0 obj\n<< /Type /XRef /W [ 1 4 2 ] /Size " + std::to_string(entries.size()) + " " +
           keys + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

TEST(Repair, StaleCompressedEntryDropsNeitherItsContainerNorItself) {
    // The table says font 5 lies in "object stream" 4, which is the page's content stream.
    std::string pdf = "%PDF-1.5\n";
    std::map<int, std::size_t> at;
    auto add = [&](int n, const std::string& body) {
        at[n] = pdf.size();
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    };
    add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    add(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    add(3, page(4, 2, "/Resources << /Font << /F1 5 0 R >> >>"));
    add(4, stream("", "BT /F1 9 Tf (kept) Tj ET"));
    add(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // xs is taken before the stream is appended. It is the offset of "6 0 obj", used both for
    // entry 6 and for startxref.
    const std::size_t xs = pdf.size();
    // The entry for 5 is type 2 (in object stream 4, index 0). Object 4 is a plain content stream
    // without /Type /ObjStm, yet both it and font 5 must survive.
    pdf += xrefStream(6,
                      {{0, 0, 65535}, {1, static_cast<long>(at[1]), 0}, {1, static_cast<long>(at[2]), 0},
                       {1, static_cast<long>(at[3]), 0}, {1, static_cast<long>(at[4]), 0}, {2, 4, 0}, {1, static_cast<long>(xs), 0}},
                      "/Root 1 0 R");
    // No trailer dictionary is written; the xref stream's own dictionary carries /Root.
    pdf += "startxref\n" + std::to_string(xs) + "\n%%EOF\n";

    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(pdf, ""), lrOpened);
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    EXPECT_NE(pageContent(again, 1).find("(kept) Tj"), std::string::npos);
    TPDFObject* font = again.LookupIndirect(5);
    ASSERT_NE(font, nullptr);
    ASSERT_NE(font->AsDictionary(), nullptr);
    EXPECT_EQ(font->AsDictionary()->GetNameValue("BaseFont"), "Helvetica");
}

TEST(Repair, NewObjectsNeverTakeANumberAReferenceUses) {
    // The page refers to image 9, which the file lacks (a viewer draws nothing for it).
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = page(4, 2, "/Resources << /XObject << /Gone 9 0 R >> >>");
    o[4] = stream("", "BT (text) Tj ET");
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), lrOpened);
    // Selecting page 1 added an engine content stream: numbered above 9.
    EXPECT_EQ(doc.LookupIndirect(9), nullptr);
    // The file's objects run 1 to 4, but the dangling reference to 9 raises the floor, so the
    // engine stream takes 10 and not 5.
    EXPECT_EQ(doc.HighestListNumber(), 10);
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    TPDFObject* gone = again.LookupIndirect(9);
    // After saving, 9 may be absent or null; either way, nothing new has taken the number.
    EXPECT_TRUE(!gone || gone->IsNull());
    EXPECT_NE(pageContent(again, 1).find("(text) Tj"), std::string::npos);
}

TEST(Repair, DirectOutlinesAreKeptOnDeletion) {
    std::map<int, std::string> o = docfixture::fivePages();
    o.erase(20);
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines << /Type /Outlines /First 21 0 R /Last 23 0 R /Count 3 >> >>";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), lrOpened);
    // Deleting page 2 of five leaves four.
    ASSERT_EQ(doc.DeletePageRange(2, 1), 4);
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    // Passing false returns the entry as stored. The saved catalog must hold /Outlines as a
    // reference, not as the inline dictionary of the source.
    TPDFObject* outlinesRef = again.Catalog()->Get("Outlines", false);
    ASSERT_NE(outlinesRef, nullptr);
    ASSERT_NE(outlinesRef->AsReference(), nullptr);
    TPDFDictionary* outlines = again.Catalog()->GetDictionary("Outlines");
    ASSERT_NE(outlines, nullptr);
    ASSERT_TRUE(outlines->Has("First"));
    // The items are found through the links (the copy numbers its objects anew).
    TPDFDictionary* first = outlines->GetDictionary("First");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetString("Title"), nullptr);
    EXPECT_EQ(first->GetString("Title")->value, "to 2");
    // The first item survives the deletion; only its destination is removed.
    EXPECT_FALSE(first->Has("Dest"));  // pointed at the deleted page
    TPDFDictionary* second = first->GetDictionary("Next");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Has("Dest"));
    // Former page 3 is now page 2.
    EXPECT_NE(pageContent(again, 2).find("(page 3)"), std::string::npos);
}

TEST(Repair, LoopedTreeIsSavedAsAFlatTreeOfThePagesFound) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    // Node 2 lists 3 and 4; 3 lists 2 back, and 4 lists 3 again. Each node must be entered once,
    // so page 10 is found once even though node 3 is reached twice.
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 3 /Resources << /Font << /F1 9 0 R >> >> >>";
    o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [ 10 0 R 2 0 R ] /Count 2 /MediaBox [ 0 0 300 300 ] >>";
    o[4] = "<< /Type /Pages /Parent 2 0 R /Kids [ 11 0 R 3 0 R ] /Count 1 >>";
    o[9] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    o[10] = "<< /Type /Page /Parent 3 0 R /Contents 20 0 R >>";
    o[11] = page(21, 4);
    o[20] = stream("", "BT /F1 9 Tf (first) Tj ET");
    o[21] = stream("", "BT (second) Tj ET");
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), lrOpened);
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    ASSERT_EQ(again.PageTree().CountPages(), 2);
    // The saved tree is flat: the root lists the two leaves directly, and the intermediate nodes
    // are gone.
    EXPECT_EQ(again.PagesRoot()->Get("Kids")->ToText(), "[ 10 0 R 11 0 R ]");
    EXPECT_EQ(again.PagesRoot()->GetInteger("Count", 0), 2);
    // Page 1 keeps what it inherited from the nodes it hung under.
    TPDFDictionary* first = again.PageTree().FindPage(1);
    // Page 10 has no MediaBox of its own. Node 3's box is copied into it, since node 3 no longer
    // exists to inherit from.
    EXPECT_EQ(first->Get("MediaBox")->ToText(), "[ 0 0 300 300 ]");
    // The font comes from root 2's /Resources. Passing false shows the entry stored as a reference
    // to 9.
    EXPECT_EQ(first->GetDictionary("Resources")->GetDictionary("Font")->Get("F1", false)->ToText(), "9 0 R");
    EXPECT_NE(pageContent(again, 1).find("(first) Tj"), std::string::npos);
    EXPECT_NE(pageContent(again, 2).find("(second) Tj"), std::string::npos);
}

} // namespace

namespace {

// A single page (3) with content stream 4, leaving numbers from 5 up free for a test's own
// objects.
std::map<int, std::string> onePageWith(const std::string& pageExtra) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = page(4, 2, pageExtra);
    o[4] = stream("", "BT (only) Tj ET");
    return o;
}

// Replaces the number after the last "startxref" with a wrong one.
std::string withWrongStartxref(std::string pdf) {
    // rfind targets the last startxref, so in a file with appended updates only the newest pointer
    // is damaged.
    const std::size_t at = pdf.rfind("startxref");
    std::size_t digits = pdf.find_first_of("0123456789", at);
    const std::size_t end = pdf.find_first_not_of("0123456789", digits);
    // The small offset 7 is where the loader would look for the table; the tests expect it to find
    // none there and rebuild, checked with WasRebuilt.
    return pdf.replace(digits, end - digits, "7");
}

TEST(Hostile, RebuildTakesRootAndIdentifierFromWhicheverTrailerHasThem) {
    // The newest trailer (an update that changed nothing) has neither /Root nor /ID.
    std::string pdf = withWrongStartxref(buildPdf(onePageWith(""), "/ID [ <0102> <0102> ]"));
    // An appended trailer with no xref section and no /Root or /ID. The rebuild must take both
    // from the older trailer that buildPdf wrote.
    pdf += "trailer\n<< /Size 5 >>\nstartxref\n7\n%%EOF\n";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(pdf, ""), lrOpened);
    EXPECT_TRUE(doc.WasRebuilt());
    ASSERT_EQ(doc.PageTree().CountPages(), 1);
    EXPECT_EQ(doc.Trailer()->Get("ID")->ToText(), "[ <0102> <0102> ]");
}

TEST(Hostile, EncryptedFileWithWrongStartxrefStaysReadable) {
    const std::string source = readFile(testsupport::corpusFile("qpdf-enc-R3_V2.pdf"));
    TPDFDocument clean;
    ASSERT_EQ(clean.LoadFromData(source, ""), lrOpened);
    const std::string content = pageContent(clean, 1);
    ASSERT_NE(content.find("BT"), std::string::npos);
    // The text of the catalog reference is reused so the damaged file's extra trailer points at
    // the same catalog.
    const std::string root = clean.Trailer()->Get("Root", false)->ToText();

    // Wrong startxref, and a later trailer without /Encrypt.
    const std::string damaged = withWrongStartxref(source) + "trailer\n<< /Size 91 /Root " + root + " >>\n%%EOF\n";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(damaged, ""), lrOpened);
    EXPECT_TRUE(doc.WasRebuilt());
    EXPECT_TRUE(doc.IsEncrypted());
    EXPECT_EQ(pageContent(doc, 1), content);
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    EXPECT_TRUE(again.IsEncrypted());
    // Only the start is compared; the saved page may carry more content after the original.
    EXPECT_EQ(pageContent(again, 1).substr(0, content.size()), content);
}

TEST(Hostile, RebuiltEncryptedFileKeepsTheMembersOfItsObjectStreams) {
    const std::string source = readFile(testsupport::corpusFile("qpdf-enc-R3_V2.pdf"));
    TPDFDocument clean;
    ASSERT_EQ(clean.LoadFromData(source, ""), lrOpened);
    // An object stream (200, enciphered with its own key) holding object 201; the file's
    // startxref is wrong, so only a rebuild by scanning finds them.
    const std::string members = "201 0 << /Marker /Found >>";
    // The members are enciphered with object 200's key, generation 0. The header "201 0 " is 6
    // bytes, hence /First 6 and /N 1.
    const std::string data = clean.Security().encrypt(200, 0, members, std::string());
    // The stream is appended after the damaged pointer and is listed in no table, so a scan must
    // find it and decipher it before parsing member 201.
    const std::string damaged = withWrongStartxref(source) + "\n200 0 obj\n<< /Type /ObjStm /N 1 /First 6 /Length " +
                                std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(damaged, ""), lrOpened);
    EXPECT_TRUE(doc.WasRebuilt());
    TPDFObject* member = doc.LookupIndirect(201);
    ASSERT_NE(member, nullptr);
    ASSERT_NE(member->AsDictionary(), nullptr);
    EXPECT_EQ(member->AsDictionary()->GetNameValue("Marker"), "Found");
}

TEST(Hostile, ObjectNumbersAtTheTopOfTheIntRangeAreRefused) {
    // The page refers to 2147483647, the largest int.
    std::string pdf = buildPdf(onePageWith("/Resources << /XObject << /Big 2147483647 0 R >> >>"));
    // An update section that lists object 2147483647 at the catalog's offset.
    const std::size_t catalog = pdf.find("1 0 obj");
    const std::size_t update = pdf.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", catalog);
    // The update lists only that number at the catalog's offset. /Prev points at the first "xref"
    // in the file, the original table.
    pdf += "xref\n2147483647 1\n" + std::string(entry) + "trailer\n<< /Size 5 /Root 1 0 R /Prev " +
           std::to_string(pdf.find("xref")) + " >>\nstartxref\n" + std::to_string(update) + "\n%%EOF\n";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(pdf, ""), lrOpened);
    EXPECT_EQ(doc.FindIndirect(2147483647), nullptr);
    // The engine stream takes a small number above 4. Had the huge number been accepted, the next
    // free number would lie beyond the int range.
    EXPECT_GT(doc.HighestListNumber(), 4);       // the engine stream of page 1
    EXPECT_LT(doc.HighestListNumber(), 100);
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    EXPECT_NE(pageContent(again, 1).find("(only) Tj"), std::string::npos);
}

TEST(Hostile, HugeMetadataIsLeftAsItIs) {
    // The packet decompresses to just over 16 MiB: 16 << 20 = 16,777,216 spaces plus 100 plus
    // markup. The test expects the XMP reader to mark its parse as failed.
    const std::string packet = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" +
                               std::string((16u << 20) + 100, ' ') + "</x:xmpmeta><?xpacket end=\"w\"?>";
    const std::string deflated = filters::FlateEncode(packet);
    std::map<int, std::string> o = onePageWith("");
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>";
    o[5] = "<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /Length " + std::to_string(deflated.size()) +
           " >>\nstream\n" + deflated + "\nendstream";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), lrOpened);
    EXPECT_TRUE(doc.Xmp().ParseFailed());
    EXPECT_FALSE(doc.Xmp().Loaded());
    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    // Data() is the stored bytes. They must equal the original deflated data exactly, so the
    // stream was neither decoded nor re-encoded.
    EXPECT_EQ(std::string(again.Catalog()->GetStream("Metadata")->Data()), deflated);
}

} // namespace

// The damage of a file whose rebuild kept 10 of its 11 pages: a page whose /Type name is damaged.
// qpdf, MuPDF and poppler show such a /Kids item as the page it is used as; so does the engine,
// and writes it with the right /Type. What cannot be kept as a page is recorded as the page it
// costs, never only as "rebuilt".
TEST(Hostile, PageTreeItemsWithAWrongTypeAreKeptAndLossesAreRecorded) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    // The /Kids items are a page, a page with a misspelled type, an action, a node with a
    // misspelled type, a missing object, and a string that is not a reference.
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R 6 0 R 9 0 R (8 0 R) ] /Count 6 >>";
    o[3] = page(10, 2);
    o[4] = "<< /Type /Pagf /Parent 2 0 R /MediaBox [ 0 0 200 100 ] /Contents 11 0 R >>";
    o[5] = "<< /Type /Action /S /JavaScript /JS (app.alert\\(1\\)) >>";
    o[6] = "<< /Type /Pagez /Parent 2 0 R /Kids [ 7 0 R ] /Count 1 >>";
    o[7] = page(12, 6);
    // 9: no such object
    o[10] = stream("", "BT (one) Tj ET");
    o[11] = stream("", "BT (two) Tj ET");
    o[12] = stream("", "BT (three) Tj ET");
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(withWrongStartxref(buildPdf(o)), ""), lrOpened);
    EXPECT_TRUE(doc.WasRebuilt());
    // The four pages are objects 3, 4 and 7, plus a blank page standing in for 9.
    ASSERT_EQ(doc.PageTree().CountPages(), 4);
    EXPECT_NE(pageContent(doc, 2).find("(two)"), std::string::npos);
    EXPECT_NE(pageContent(doc, 3).find("(three)"), std::string::npos);
    // A dropped item uses the number it would have had, without advancing the count. Object 5
    // would be page 3 and is dropped, so object 7 becomes page 3, object 9 page 4, and the string
    // would be page 5.
    const std::vector<std::string> expected = {
        "cross-reference information unusable; rebuilt by scanning",
        "page 2: object 4 0 has /Type /Pagf; taken as a /Page",
        "page 3 dropped: object 5 0 in the page tree is a /Type /Action dictionary, not a page",
        "object 6 0 in the page tree has /Type /Pagez; taken as a /Pages node",
        "page 4 replaced by a blank page: object 9 0 is missing",
        "page 5 dropped: the /Kids of object 2 0 lists (8 0 R), not a reference"};
    EXPECT_EQ(doc.Warnings(), expected);

    TPDFDocument again;
    ASSERT_EQ(again.LoadFromData(saved(doc), ""), lrOpened);
    EXPECT_EQ(again.PageTree().CountPages(), 4);
    EXPECT_NE(pageContent(again, 2).find("(two)"), std::string::npos);
    // The message operand is evaluated only when the check fails, which means the list is
    // non-empty, so front() has an element. The saved tree must raise no warnings at all.
    EXPECT_TRUE(again.Warnings().empty()) << again.Warnings().front();
}
