// The document writer: the file layout byte for byte, the table, the trailer, Info and XMP.
#include "Brevane.h"
#include "Clock.h"
#include "DocumentWriter.h"
#include "InfoDict.h"
#include "ObjectStore.h"
#include "PdfDocument.h"
#include "TestSupport.h"
#include "TextEncoding.h"
#include "XmpPacket.h"
#include "output_fixtures.h"
#include "RenderCompare.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

using namespace pdfedit;
namespace fs = std::filesystem;

namespace {

// Offset 480 minutes gives the +08'00' suffix expected in the saved /ModDate.
const LocalTime kFixedTime{2026, 3, 7, 9, 15, 2, 480};

// One classic cross-reference table as parsed from a saved file.
struct Table {
    // Byte offset of the "xref" keyword, taken from the startxref value.
    std::size_t xrefOffset = 0;
    // Entry count read from the single "0 N" subsection header.
    std::size_t count = 0;
    std::vector<std::string> lines;   // each 20 bytes
    std::string trailer;              // from "trailer\n" to "startxref"
};

// Reads the file's one table by its startxref; fails the test when the layout is off.
Table ReadTable(const std::string& file)
{
    // The file must end with startxref, its offset and %%EOF, and that offset must point at
    // "xref\n0 ". Each entry is then sliced as exactly 20 bytes.
    Table t;
    std::smatch m;
    // The trailing $ anchors the match at the very end, so any bytes after the final %%EOF newline
    // fail the layout check.
    EXPECT_TRUE(std::regex_search(file, m, std::regex("startxref\n(\\d+)\n%%EOF\n$")));
    // On no match the table stays empty with count 0, so later checks on it fail instead of
    // reading garbage offsets.
    if (m.empty())
        return t;
    t.xrefOffset = std::stoul(m[1].str());
    // The 7 bytes "xref\n0 " require one subsection starting at object 0.
    EXPECT_EQ(file.compare(t.xrefOffset, 7, "xref\n0 "), 0);
    std::size_t p = t.xrefOffset + 7;
    const std::size_t eol = file.find('\n', p);
    t.count = std::stoul(file.substr(p, eol - p));
    p = eol + 1;
    for (std::size_t i = 0; i < t.count; ++i, p += 20)
        t.lines.push_back(file.substr(p, 20));
    // The trailer text runs from just after the last entry up to, not including, startxref.
    const std::size_t end = file.find("startxref\n", p);
    t.trailer = file.substr(p, end - p);
    return t;
}

// SaveDocumentToFile returns 1 on success. The file is written to a fresh temporary folder and
// read back whole.
std::string SaveBytes(TBrevane& b, const std::string& name)
{
    const fs::path p = testsupport::makeTempDir("w") / name;
    EXPECT_EQ(b.SaveDocumentToFile(p.string()), 1);
    return testsupport::readFile(p);
}

} // namespace

TEST(DocumentWriter, LayoutTableAndTrailer)
{
    // Fixing the clock makes the /ModDate written on save predictable for the check at the end.
    engine_clock::ScopedFixedClock fixed(kFixedTime, 1);
    // Objects 1..4 and 6; number 5 is free in the source table. Version 1.7 and a /Prev-free trailer.
    const std::string src = outfix::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                              "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                              "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream",
                                              "",
                                              "(a lone string)"},
                                             "/Root 1 0 R /Info 6 0 R /XRefStm 999", "1.7");
    TBrevane b;
    // The empty string passed with the data is used here for every unencrypted source.
    ASSERT_EQ(b.OpenFromData(src, ""), 1);
    const std::string out = SaveBytes(b, "a.pdf");

    // The header is 15 bytes: "%PDF-1.7\n" (9), then a comment line of "%", four binary bytes and
    // a newline (6). The source version is kept.
    EXPECT_EQ(out.compare(0, 15, "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"), 0);
    // Object 1 must begin at byte 15, right after the header, so objects are written in list order
    // from the first.
    EXPECT_EQ(out.compare(15, 14, "1 0 obj\n<<\n/Ty"), 0) << "objects in list order, from the first";
    const Table t = ReadTable(out);
    // Sources objects 1-6 (5 free), the engine stream of page 1, the /Info text (6 holds a string,
    // so a new Info dictionary is made), the /Metadata stream.
    ASSERT_EQ(t.count, t.lines.size());
    EXPECT_GE(t.count, 9u);
    // Entry 0 is the free-list head with generation 65535.
    EXPECT_EQ(t.lines[0], "0000000000 65535 f \n");
    // Number 5 had no object in the source, so its entry is free with generation 0.
    EXPECT_EQ(t.lines[5], "0000000000 00000 f \n") << "a number without an object is free";
    for (std::size_t i = 1; i < t.count; ++i) {
        const std::string& line = t.lines[i];
        ASSERT_EQ(line.size(), 20u);
        ASSERT_TRUE(std::regex_match(line, std::regex("\\d{10} \\d{5} [nf] \n"))) << line;
        // Index 17 is the type letter: 10 offset digits, a space, 5 generation digits and a space
        // come first.
        if (line[17] == 'n') {
            const std::size_t off = std::stoul(line.substr(0, 10));
            // An in-use offset must land on "i 0 obj". The compared length is the digits of i plus
            // the 6 bytes of " 0 obj", so entry 6 checks 7 bytes.
            EXPECT_EQ(out.compare(off, std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0) << i;
        }
    }
    // /Size must be the first trailer key and equal the entry count.
    EXPECT_EQ(t.trailer.rfind("trailer\n<<\n/Size " + std::to_string(t.count) + "\n", 0), 0u) << t.trailer;
    // The copy has one table, so neither a /Prev link nor the source's /XRefStm survives.
    EXPECT_EQ(t.trailer.find("/Prev"), std::string::npos);
    EXPECT_EQ(t.trailer.find("/XRefStm"), std::string::npos);
    EXPECT_NE(t.trailer.find("/Root 1 0 R"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 6), "%%EOF\n");
    EXPECT_NE(out.find("endobj\nxref\n"), std::string::npos) << "the table follows the last object";

    // The saved file opens again with the same page and the new /ModDate.
    TBrevane again;
    // Reopening the copy checks that the table and the new Info dictionary are usable by this
    // reader.
    ASSERT_EQ(again.OpenFromData(out, ""), 1);
    EXPECT_EQ(again.DocumentPageCount(), 1);
    TPDFDictionary* info = again.Document().Trailer()->GetDictionary("Info");
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->GetString("ModDate"));
    EXPECT_EQ(info->GetString("ModDate")->value, "D:20260307091502+08'00'");
}

TEST(DocumentWriter, ObjectStreamsAndCrossReferenceStreamsBecomeFreeRecords)
{
    const std::string src = testsupport::readFile(testsupport::corpusFile("qpdf-object-stream.pdf"));
    TPDFDocument source;
    ASSERT_EQ(source.LoadFromData(src, ""), lrOpened);
    std::set<std::int32_t> containers, members, xrefStreams;
    // Compressed entries name their container object stream; the containers and their members are
    // collected separately.
    for (TPDFIndObj* e : source.Objects()) {
        if (e->compressed) {
            containers.insert(e->objStmNumber);
            members.insert(e->number);
        }
    }
    for (TPDFIndObj* e : source.Objects()) {
        // Every entry is loaded so that cross-reference streams, which are not compressed, can be
        // found by their /Type.
        TPDFObject* o = source.LoadEntry(*e);
        if (o && o->AsStream() && o->AsStream()->Dict()->TypeName() == "XRef")
            xrefStreams.insert(e->number);
    }
    ASSERT_FALSE(containers.empty());
    ASSERT_FALSE(xrefStreams.empty()) << "the fixture ends with a cross-reference stream";

    TBrevane b;
    ASSERT_EQ(b.OpenFromData(src, ""), 1);
    const std::string out = SaveBytes(b, "o.pdf");
    const Table t = ReadTable(out);
    // at() throws on a number beyond the written table, turning a short table into a test error
    // instead of an out-of-range read.
    for (std::int32_t n : containers)
        EXPECT_EQ(t.lines.at(static_cast<std::size_t>(n)), "0000000000 00000 f \n") << "object stream " << n;
    for (std::int32_t n : xrefStreams)
        EXPECT_EQ(t.lines.at(static_cast<std::size_t>(n)), "0000000000 00000 f \n") << "xref stream " << n;
    for (std::int32_t n : members)
        EXPECT_EQ(t.lines.at(static_cast<std::size_t>(n))[17], 'n') << "member " << n << " written as a plain object";
    EXPECT_EQ(out.find("/ObjStm"), std::string::npos);
    // The trailing newline limits the match to the name /XRef written at the end of a line.
    EXPECT_EQ(out.find("/XRef\n"), std::string::npos);
    EXPECT_EQ(t.count, t.lines.size());
    EXPECT_NE(t.trailer.find("/Size " + std::to_string(t.count) + "\n"), std::string::npos);
}

// An incremental update can leave an object stream and a cross-reference stream that no entry
// of the newest table uses: the copy is written with its own table and carries neither (a
// reader that refuses a stray /ObjStm object would refuse the copy).
TEST(DocumentWriter, ObjectStreamsNoEntryUsesAreNotCopied)
{
    // Object 4 is an object stream holding a stale copy of object 6, and object 5 is a
    // cross-reference stream. The newest table points at the plain "(live)" object 6 and uses
    // neither stream.
    const std::string src = outfix::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
         "<< /Type /ObjStm /N 1 /First 4 /Length 11 >>\nstream\n6 0 (stale)\nendstream",
         "<< /Type /XRef /Size 6 /W [1 1 0] /Length 0 >>\nstream\n\nendstream", "(live)"},
        "/Root 1 0 R");
    TBrevane b;
    ASSERT_EQ(b.OpenFromData(src, ""), 1);
    const std::string out = SaveBytes(b, "stale.pdf");
    const Table t = ReadTable(out);
    EXPECT_EQ(out.find("/ObjStm"), std::string::npos);
    EXPECT_EQ(out.find("/XRef"), std::string::npos);
    // Numbers 4 and 5 become free entries because nothing written refers to them.
    EXPECT_EQ(t.lines.at(4), "0000000000 00000 f \n");
    EXPECT_EQ(t.lines.at(5), "0000000000 00000 f \n");
    // Object 6 is written from the plain copy the table points at, not from the stream copy.
    EXPECT_NE(out.find("6 0 obj\n(live)"), std::string::npos);
}

// The reader resolves a reference by its number alone; a trailer reference with another
// generation (/Root 1 65536 R for object 1 0) is written as the object reached, or no other
// reader finds the catalog in the copy. The correction is a recorded repair.
TEST(DocumentWriter, TrailerReferencesNameTheObjectsTheyReach)
{
    const std::string src = outfix::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /Producer (p) >>"},
        "/Root 1 65536 R /Info 4 7 R");
    TBrevane b;
    ASSERT_EQ(b.OpenFromData(src, ""), 1);
    const std::vector<std::string>& repairs = b.Document().Warnings();
    // One repair warning per mismatched trailer reference, Root first, then Info.
    ASSERT_EQ(repairs.size(), 2u);
    EXPECT_NE(repairs[0].find("/Root 1 65536 R"), std::string::npos) << repairs[0];
    EXPECT_NE(repairs[1].find("/Info 4 7 R"), std::string::npos) << repairs[1];
    const fs::path file = testsupport::makeTempDir("root") / "root.pdf";
    ASSERT_EQ(b.SaveDocumentToFile(file.string()), 1);
    const Table t = ReadTable(testsupport::readFile(file));
    // The trailing newline shows the reference is written with generation 0 and nothing after it.
    EXPECT_NE(t.trailer.find("/Root 1 0 R\n"), std::string::npos) << t.trailer;
    EXPECT_NE(t.trailer.find("/Info 4 0 R\n"), std::string::npos) << t.trailer;

    const std::string q = testsupport::shellQuote(file.string());
    // ASSERT makes a missing tool fail the test rather than skip the external checks.
    for (const char* tool : {"qpdf", "pdfinfo", "mutool"})
        ASSERT_TRUE(testsupport::toolAvailable(tool)) << tool;
    EXPECT_EQ(testsupport::runTool("qpdf --check " + q).exitCode, 0);
    const auto info = testsupport::runTool("pdfinfo " + q);
    EXPECT_EQ(info.exitCode, 0);
    // Producer (p) must be visible to pdfinfo, so the /Info reference resolves in the copy.
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Producer: +p\n"))) << info.output;
    EXPECT_TRUE(std::regex_search(info.output, std::regex("Pages: +1\n"))) << info.output;
    const auto mu = testsupport::runTool("mutool info " + q);
    EXPECT_NE(mu.output.find("Pages: 1"), std::string::npos) << mu.output;
    EXPECT_EQ(mu.output.find("error"), std::string::npos) << mu.output;
}

TEST(DocumentWriter, SameDocumentSavedTwiceGivesTheSameBytes)
{
    // With the clock and the random source fixed, dates, image names, the new /ID of a source
    // without one and AES initialisation vectors repeat.
    for (const char* file : {"pdfsamples-pdflatex-4-pages.pdf", "qpdf-V4-aes.pdf", "pypdf-encrypted_doc_no_id.pdf"}) {
        const std::string src = testsupport::readFile(testsupport::corpusFile(file));
        std::string saved[2];
        // Each pass builds a fresh instance under the same fixed time and seed 99. Both saves must
        // therefore draw identical random bytes for names, IDs and vectors.
        for (std::string& s : saved) {
            engine_clock::ScopedFixedClock fixed(kFixedTime, 99);
            TBrevane b;
            b.CloseDocument(b.SelectedDocument());
            ASSERT_EQ(b.OpenFromData(src, ""), 1) << file;
            b.SetDrawingOrigin(1);
            ASSERT_EQ(b.SelectPage(1), 1);
            // The image is drawn on page 1 so that generated image names and, for the AES file,
            // newly encrypted content enter the compared bytes.
            ASSERT_NE(b.AddImageStream(outfix::TwoByTwoBmp(), 0), 0);
            ASSERT_EQ(b.DrawSelectedImage(10, 10, 20, 20), 1);
            s = SaveBytes(b, "d.pdf");
        }
        EXPECT_EQ(saved[0].size(), saved[1].size()) << file;
        // EXPECT_TRUE on the comparison avoids printing both whole files when they differ.
        EXPECT_TRUE(saved[0] == saved[1]) << file;
    }
}

// A save that deletes pages numbers its objects anew, and the RC4 and AES object keys follow
// the numbers written: another reader, given the password, decrypts every stream (qpdf --check
// inflates them all) and string (the creation date) of the copy, and the kept pages look as
// they did.
TEST(DocumentWriter, EncryptedCopyWithDeletedPagesIsEncryptedUnderItsNewNumbers)
{
    for (const char* tool : {"qpdf", "pdfinfo", "pdftoppm", "mutool"})
        ASSERT_TRUE(testsupport::toolAvailable(tool)) << tool;
    struct Case {
        const char* file;
        const char* handler;
        bool linearized;
    } cases[] = {{"qpdf-enc-R3_V2.pdf", "R = 3", true}, {"qpdf-V4-aes.pdf", "R = 4", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path source = testsupport::corpusFile(c.file);
        TBrevane b;
        ASSERT_EQ(b.OpenFromData(testsupport::readFile(source), ""), 1);
        // A linearized source's hint stream is found, and the copy leaves it out.
        const std::vector<std::int32_t> lin = b.Document().LinearizationObjects();
        // A linearized source yields two objects; the second is the hint stream.
        ASSERT_EQ(lin.size(), c.linearized ? 2u : 0u);
        std::string hintText = "no hint stream";
        if (c.linearized) {
            const TPDFStream* hint = b.Document().LookupIndirect(lin[1])->AsStream();
            ASSERT_NE(hint, nullptr);
            ASSERT_TRUE(hint->Dict()->Has("S")) << "a hint stream's shared-object table offset";
            // The hint dictionary's "/S n" text identifies it; that text must not appear in the
            // copy.
            hintText = "/S " + hint->Dict()->Get("S")->ToText() + "\n";
        }
        // Deleting 28 pages from page 2 removes pages 2 to 29. The return value 2 is the pages
        // left, since 30 − 28 = 2.
        ASSERT_EQ(b.DeletePageRange(2, 28), 2);  // pages 1 and 30 stay
        const fs::path out = testsupport::makeTempDir("enc") / "kept.pdf";
        ASSERT_EQ(b.SaveDocumentToFile(out.string()), 1);

        const std::string written = testsupport::readFile(out);
        EXPECT_EQ(written.find(hintText), std::string::npos) << hintText;
        const Table t = ReadTable(written);
        ASSERT_GT(t.count, 10u);
        // Every record after 0 is in use, so the renumbered copy leaves no gaps.
        for (std::size_t i = 1; i < t.lines.size(); ++i)
            EXPECT_EQ(t.lines[i][17], 'n') << "record " << i;

        const std::string q = testsupport::shellQuote(out.string());
        const auto shown = testsupport::runTool("qpdf --password= --show-encryption " + q);
        EXPECT_NE(shown.output.find(c.handler), std::string::npos) << shown.output;
        // qpdf inflates every stream during the check, so this call gets a longer time limit.
        const auto check = testsupport::runTool("qpdf --password= --check " + q, 120);
        EXPECT_EQ(check.exitCode, 0) << check.output;
        EXPECT_EQ(testsupport::runTool("qpdf --password= --show-npages " + q).output, "2\n");
        // Extracts the CreationDate line, or "none". Equal lines show the encrypted date string
        // decrypts correctly under its new object number.
        auto created = [](const fs::path& pdf) {
            const std::string info = testsupport::runTool("pdfinfo -upw '' " + testsupport::shellQuote(pdf.string())).output;
            const std::size_t at = info.find("CreationDate:");
            return at == std::string::npos ? std::string("none") : info.substr(at, info.find('\n', at) - at);
        };
        EXPECT_EQ(created(out), created(source));

        testsupport::RenderCompareOptions first;
        first.pages = 1;
        const auto page1 = testsupport::compareRenderedPages(source, out, first);
        EXPECT_EQ(page1.compared, 1);
        EXPECT_TRUE(page1.changed.empty()) << page1.describe();
        // Page 30 of the source is compared with page 2 of the copy, where it lands after the
        // deletion.
        testsupport::RenderCompareOptions last = first;
        last.sourceFirst = 30;
        last.outputFirst = 2;
        const auto page30 = testsupport::compareRenderedPages(source, out, last);
        EXPECT_EQ(page30.compared, 1);
        EXPECT_TRUE(page30.changed.empty()) << page30.describe();
    }
}

TEST(InfoAndXmp, InfoTextsAndTheMetadataPacket)
{
    engine_clock::ScopedFixedClock fixed(kFixedTime, 3);
    auto b = std::make_unique<TBrevane>();
    b->CloseDocument(b->SelectedDocument());
    ASSERT_EQ(b->OpenFromData(outfix::OnePage("/MediaBox [0 0 100 100]"), ""), 1);
    TPDFDocument& doc = b->Document();
    // The CJK title cannot be written in PDFDocEncoding, so it must be stored as UTF-16BE.
    SetInfoEntry(doc, "Title", "\xE6\xB0\xB4\xE5\x8D\xB0 plan");  // CJK: UTF-16BE
    SetInfoEntry(doc, "Author", "Zo\xC3\xAB");                      // Latin-1: PDFDocEncoding
    // Trapped goes into Info but must not appear in the packet.
    SetInfoEntry(doc, "Trapped", "False");                          // not mirrored
    const std::string out = SaveBytes(*b, "i.pdf");

    TPDFDocument back;
    ASSERT_EQ(back.LoadFromData(out, ""), lrOpened);
    TPDFDictionary* info = back.Trailer()->GetDictionary("Info");
    ASSERT_TRUE(info);
    // 16 bytes: the FE FF mark (2), two CJK units (4) and " plan" as five two-byte units (10).
    EXPECT_EQ(info->GetString("Title")->value, std::string("\xFE\xFF\x6C\x34\x53\x70\x00\x20\x00p\x00l\x00" "a\x00n", 16));
    EXPECT_EQ(info->GetString("Author")->value, "Zo\xEB");
    EXPECT_EQ(info->GetString("ModDate")->value, "D:20260307091502+08'00'");

    TPDFStream* meta = back.Catalog()->GetStream("Metadata");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->Dict()->GetNameValue("Type"), "Metadata");
    EXPECT_EQ(meta->Dict()->GetNameValue("Subtype"), "XML");
    // The packet is stored unfiltered, so the packet checks below read its raw text.
    EXPECT_FALSE(meta->Dict()->Has("Filter"));
    const std::string packet(meta->Data());
    EXPECT_EQ(packet.rfind("<?xpacket begin=", 0), 0u);
    // The 1024 bytes of padding sit directly before the writable end marker.
    EXPECT_NE(packet.find(std::string(1023, ' ') + "\n<?xpacket end=\"w\"?>"), std::string::npos);
    EXPECT_NE(packet.find("2026-03-07T09:15:02+08:00"), std::string::npos);
    EXPECT_NE(packet.find("\xE6\xB0\xB4\xE5\x8D\xB0 plan"), std::string::npos);
    EXPECT_NE(packet.find("Zo\xC3\xAB"), std::string::npos);
    EXPECT_EQ(packet.find("Trapped"), std::string::npos);
    // Reading the packet back gives the title as UTF-8, not in its Info encoding.
    EXPECT_EQ(back.Xmp().Properties().title, "\xE6\xB0\xB4\xE5\x8D\xB0 plan");
}

TEST(InfoAndXmp, PacketThatDoesNotParseIsKept)
{
    // The packet is cut off mid-element, so it cannot parse.
    const std::string broken = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF";
    const std::string src = outfix::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
         "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(broken.size()) + " >>\nstream\n" + broken +
             "\nendstream"},
        "/Root 1 0 R");
    TBrevane b;
    ASSERT_EQ(b.OpenFromData(src, ""), 1);
    const std::string out = SaveBytes(b, "k.pdf");
    TPDFDocument back;
    ASSERT_EQ(back.LoadFromData(out, ""), lrOpened);
    TPDFStream* meta = back.Catalog()->GetStream("Metadata");
    ASSERT_TRUE(meta);
    // The unparsable packet is written back byte for byte rather than replaced.
    EXPECT_EQ(meta->Data(), broken);
    EXPECT_TRUE(back.Trailer()->GetDictionary("Info")->Has("ModDate")) << "Info is still updated";
}

// A single object numbered two thousand million is spliced into an otherwise small file.
TEST(DocumentWriter, AbsurdObjectNumberIsRefusedNotAllocated)
{
    // One object numbered two thousand million: the table would need a line for every number below.
    std::string src = outfix::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"},
                                       "/Root 1 0 R /Big 2000000000 0 R");
    // The new object goes where "xref" was, so its offset equals the old xref offset.
    const std::size_t xref = src.find("xref\n");
    const std::string object = "2000000000 0 obj\n(big)\nendobj\n";
    char line[32];
    // The entry line gets that offset as 10 digits, generation 0 and "n", 20 bytes in all.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", xref);
    src.insert(xref, object);
    const std::size_t trailer = src.find("trailer\n");
    // A one-entry subsection for the big number is added after the existing entries.
    src.insert(trailer, std::string("2000000000 1\n") + line);
    const std::size_t sx = src.find("startxref\n") + 10;
    // startxref moves forward by exactly the inserted object's length, since the table now starts
    // that much later.
    src.replace(sx, src.find('\n', sx) - sx, std::to_string(xref + object.size()));

    TBrevane b;
    ASSERT_EQ(b.OpenFromData(src, ""), 1);
    const fs::path out = testsupport::makeTempDir("big") / "big.pdf";
    // The save returns 0 instead of building a table with a line for every number.
    EXPECT_EQ(b.SaveDocumentToFile(out.string()), 0);
    // The output file stays under 1000 bytes, so no table of that size was written.
    EXPECT_LT(fs::file_size(out), 1000u);
    EXPECT_EQ(b.DocumentPageCount(), 1) << "the document stays usable";
}

TEST(DocumentWriter, UnwritablePathFails)
{
    TBrevane b;
    const fs::path dir = testsupport::makeTempDir("nowrite");
    // Both a path in a folder that does not exist and a folder path itself must fail with 0.
    EXPECT_EQ(b.SaveDocumentToFile((dir / "missing-folder" / "x.pdf").string()), 0);
    EXPECT_EQ(b.SaveDocumentToFile(dir.string()), 0) << "a folder cannot be written as a file";
    // The document is still usable and saves where it can.
    EXPECT_EQ(b.SaveDocumentToFile((dir / "ok.pdf").string()), 1);
    const std::string blank = testsupport::readFile(dir / "ok.pdf");
    EXPECT_EQ(blank.rfind("%PDF-1.4\n", 0), 0u);
    TBrevane again;
    ASSERT_EQ(again.OpenFromData(blank, ""), 1);
    EXPECT_EQ(again.DocumentPageCount(), 1);
    TPDFDictionary* info = again.Document().Trailer()->GetDictionary("Info");
    ASSERT_TRUE(info && info->GetString("Producer"));
    EXPECT_EQ(info->GetString("Producer")->value, kBrevaneProducer);
    TPDFObject* id = again.Document().Trailer()->Get("ID", true);
    ASSERT_TRUE(id);
    // /ID must hold two equal 32-hex-digit strings; the \1 backreference requires the second to
    // repeat the first.
    EXPECT_TRUE(std::regex_match(id->ToText(), std::regex("\\[ <([0-9A-F]{32})> <\\1> \\]"))) << id->ToText();
}

TEST(InfoAndXmp, NewPacketTakesInfoTextsAndAnUnmarkedPacketIsKept)
{
    // No packet at all: the default packet starts from the Info dictionary's texts.
    {
        const std::string src = outfix::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                                  "<< /Title (Old title) /Author <FEFF6C34> >>"},
                                                 "/Root 1 0 R /Info 4 0 R");
        TBrevane b;
        ASSERT_EQ(b.OpenFromData(src, ""), 1);
        const std::string out = SaveBytes(b, "n.pdf");
        TPDFDocument back;
        ASSERT_EQ(back.LoadFromData(out, ""), lrOpened);
        EXPECT_EQ(back.Xmp().Properties().title, "Old title");
        EXPECT_EQ(back.Xmp().Properties().creator, "\xE6\xB0\xB4");
        // The new packet also gets a modify date from the save.
        EXPECT_FALSE(back.Xmp().Properties().modifyDate.empty());
    }
    // A packet in a /Metadata stream without /Type and /Subtype is the document's packet: it is
    // updated, not replaced by a default one.
    {
        const std::string packet =
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
            "<rdf:Description rdf:about=\"\" xmlns:my=\"http://example.org/my/\"><my:Keep>yes</my:Keep>"
            "</rdf:Description></rdf:RDF></x:xmpmeta>";
        const std::string src = outfix::BuildPdf(
            {"<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
             "<< /Length " + std::to_string(packet.size()) + " >>\nstream\n" + packet + "\nendstream"},
            "/Root 1 0 R");
        TBrevane b;
        ASSERT_EQ(b.OpenFromData(src, ""), 1);
        const std::string out = SaveBytes(b, "u.pdf");
        TPDFDocument back;
        ASSERT_EQ(back.LoadFromData(out, ""), lrOpened);
        TPDFStream* meta = back.Catalog()->GetStream("Metadata");
        ASSERT_TRUE(meta);
        const std::string text(meta->Data());
        EXPECT_NE(text.find("<my:Keep>yes</my:Keep>"), std::string::npos) << text;
        EXPECT_NE(text.find("ModifyDate"), std::string::npos);
        // The update also marks the stream with /Subtype XML.
        EXPECT_EQ(meta->Dict()->GetNameValue("Subtype"), "XML");
    }
}
