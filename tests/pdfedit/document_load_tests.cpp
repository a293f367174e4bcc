// Opening documents: header and version rules, junk before the header, catalog and page
// tree root discovery, the linearization dictionary, XMP properties, and results 1 and 2.
#include "document_fixtures.h"
#include "XmpPacket.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace pdfedit;
using docfixture::buildPdf;
using docfixture::stream;

namespace {

std::map<int, std::string> onePage() {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 100 ] /Contents 4 0 R >>";
    o[4] = stream("", "0 0 m 10 10 l S");
    return o;
}

// Each case only swaps the header line passed to buildPdf; the objects stay those of onePage, so
// every case should still load one page and only the version read from the header differs.
TEST(DocumentLoad, HeaderAndVersionRules) {
    struct Case {
        const char* name;
        std::string header;
        std::uint8_t result;
        const char* version;
    };
    const Case cases[] = {
        {"plain 1.7", "%PDF-1.7\n", 0, "1.7"},
        {"version run stops at the first other character", "%PDF-1.4abc\n", 0, "1.4"},
        {"version cut at ten characters", "%PDF-1.234567890123\n", 0, "1.23456789"},
        {"PostScript wrapper", "%!PS-Adobe-3.0 PDF-1.3\n", 0, "1.3"},
        // Without a usable header the structure decides, as in common readers.
        {"no version after the header", "%PDF-x\n", 0, "1.4"},
        {"no header at all", "%XYZ-1.4\n", 0, "1.4"},
    };
    for (const auto& c : cases) {
        TPDFDocument doc;
        // The header goes in as buildPdf's third argument, so the table offsets are computed after
        // it and stay correct whatever its length.
        EXPECT_EQ(doc.LoadFromData(buildPdf(onePage(), "", c.header), ""), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(doc.version, c.version) << c.name;
            EXPECT_EQ(doc.PageTree().CountPages(), 1) << c.name;
        } else {
            // A failed open leaves an empty document.
            EXPECT_EQ(doc.Trailer(), nullptr) << c.name;
            EXPECT_EQ(doc.ObjectListCount(), 0u) << c.name;
            EXPECT_EQ(doc.PageTree().CountPages(), 0) << c.name;
        }
    }
}

// The lengths 14, 300 and 2000 lie on both sides of the 1024-byte test below, so only the 2000
// case checks that the held source was cut to begin at "%PDF-".
TEST(DocumentLoad, JunkBeforeTheHeaderIsCutAndOffsetsCountFromTheHeader) {
    const std::string pdf = buildPdf(onePage(), "", "%PDF-1.6\n");
    for (std::size_t junk : {14u, 300u, 2000u}) {
        TPDFDocument doc;
        // The junk is added after buildPdf computed its offsets, so every table entry and
        // startxref is short by `junk` bytes against the whole buffer; a result of 0 means the
        // reader counts offsets from the header, not from byte 0.
        ASSERT_EQ(doc.LoadFromData(std::string(junk, 'j') + pdf, ""), 0) << junk;
        EXPECT_EQ(doc.version, "1.6") << junk;
        // Beyond the header window the first attempt fails and the junk is cut.
        if (junk > 1024) {
            EXPECT_EQ(doc.Source().substr(0, 5), "%PDF-") << junk;
        }
        ASSERT_EQ(doc.PageTree().CountPages(), 1) << junk;
        // The 200 comes from page 3's own /MediaBox [ 0 0 200 100 ], so this also shows that page
        // 3 was read from the right place.
        EXPECT_DOUBLE_EQ(doc.PageTree().PageWidth(), 200) << junk;
        // The content stream was found at its header-relative offset.
        EXPECT_EQ(doc.PageTree().ContentStreams().front()->DecodedData(), "0 0 m 10 10 l S") << junk;
    }
}

// The stream is left at byte 20 before the call; a result of 0 with one page means the load reads
// the data from its beginning and not from the current position.
TEST(DocumentLoad, StreamOverloadReadsFromTheStart) {
    std::istringstream in(buildPdf(onePage()));
    in.seekg(20);
    TPDFDocument doc;
    EXPECT_EQ(doc.LoadFromData(in, ""), 0);
    EXPECT_EQ(doc.PageTree().CountPages(), 1);
}

// Each input stops before a usable page tree: no bytes, plain text, a header with no objects, a
// catalog without /Pages, and /Pages that resolves to an array. All must give 2 and leave zero
// pages.
TEST(DocumentLoad, BytesThatAreNotAPdfGiveResult2) {
    const std::string cases[] = {
        "",
        "hello, this is plain text and not a PDF at all\n",
        "%PDF-1.4\n%%EOF\n",                                                         // header only
        buildPdf({{1, "<< /Type /Catalog >>"}}),                                     // no /Pages
        buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "[ 1 2 3 ]"}}),      // /Pages not a dictionary
    };
    for (const auto& bytes : cases) {
        TPDFDocument doc;
        // substr(0, 40) only shortens the failure message; the empty case gives an empty label.
        EXPECT_EQ(doc.LoadFromData(bytes, ""), 2) << bytes.substr(0, 40);
        EXPECT_EQ(doc.PageTree().CountPages(), 0);
    }
}

// Object 1 is now a string, so the trailer's /Root names no catalog. The expected result is still
// 2, although object 2 is still a /Pages node in the file.
TEST(DocumentLoad, MissingCatalogGetsANewOneButNoPagesMeansResult2) {
    std::map<int, std::string> o = onePage();
    o[1] = "(not a catalog)";
    TPDFDocument doc;
    EXPECT_EQ(doc.LoadFromData(buildPdf(o), ""), 2);
}

// The catalog's /Pages names object 5, which is typed /Page; the load must still succeed, with
// object 2, the /Pages dictionary, as the pages root and page 3 as the only page.
TEST(DocumentLoad, PagesOfTheWrongTypeFallBackToTheLastPagesObject) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 5 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R >>";
    o[5] = "<< /Type /Page /Parent 2 0 R >>";  // the catalog points at a page
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), 0);
    EXPECT_EQ(doc.PagesRoot()->objNumber, 2);
    EXPECT_EQ(doc.PageTree().CountPages(), 1);
}

// This file has no xref table and no startxref, so it can only be read by scanning; object 9 is
// written before the others so that the linearization dictionary comes first.
TEST(DocumentLoad, LinearizationDictionaryIsEmptied) {
    std::map<int, std::string> o = onePage();
    o[9] = "<< /Linearized 1 /L 1234 /H [ 1 2 ] /O 3 /E 100 /N 1 /T 1000 >>";
    // The linearization dictionary must be the first object of the file: a hand-made
    // layout without a table, read through the repair path.
    std::string body = "%PDF-1.5\n9 0 obj\n" + o[9] + "\nendobj\n";
    for (int n = 1; n <= 4; ++n) body += std::to_string(n) + " 0 obj\n" + o[n] + "\nendobj\n";
    body += "trailer\n<< /Size 10 /Root 1 0 R >>\n%%EOF\n";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(body, ""), 0);
    EXPECT_TRUE(doc.linearized);
    TPDFDictionary* lin = doc.LookupIndirect(9)->AsDictionary();
    ASSERT_NE(lin, nullptr);
    // After the load the /Linearized dictionary has no entries left, but `linearized` stays true
    // as a record of what was found.
    EXPECT_EQ(lin->Count(), 0u);

    // Control: the same page without a linearization dictionary leaves the flag false.
    TPDFDocument plain;
    ASSERT_EQ(plain.LoadFromData(buildPdf(onePage()), ""), 0);
    EXPECT_FALSE(plain.linearized);
}

// The properties are spread over three rdf:Description blocks, both as elements and as attributes.
// Expected: title takes the x-default entry of the Alt over the "de" one, creator takes the first
// Seq item, subject joins the Bag items with ", ", and Producer is read from an attribute.
TEST(DocumentLoad, XmpPropertiesAreRead) {
    const std::string packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Titel</rdf:li><rdf:li xml:lang=\"x-default\">Title</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
        "<dc:subject><rdf:Bag><rdf:li>one</rdf:li><rdf:li>two</rdf:li></rdf:Bag></dc:subject>"
        "</rdf:Description>"
        "<rdf:Description rdf:about=\"\" xmlns:p=\"http://ns.adobe.com/pdf/1.3/\" p:Producer=\"Prod 1\">"
        "<p:Keywords>k1 k2</p:Keywords></rdf:Description>"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
        "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" pdfaid:conformance=\"B\">"
        "<xmp:CreateDate>2020-01-02T03:04:05Z</xmp:CreateDate><xmp:ModifyDate>2021-01-01T00:00:00Z</xmp:ModifyDate>"
        "<xmp:CreatorTool>Tool</xmp:CreatorTool></rdf:Description>"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    std::map<int, std::string> o = onePage();
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>";
    o[5] = stream("/Type /Metadata /SubType /XML", packet);  // the misspelt key is accepted too
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), 0);
    const XmpProperties& p = doc.Xmp().Properties();
    EXPECT_TRUE(doc.Xmp().Loaded());
    EXPECT_EQ(p.title, "Title");
    EXPECT_EQ(p.creator, "Ann");
    EXPECT_EQ(p.subject, "one, two");
    EXPECT_EQ(p.producer, "Prod 1");
    EXPECT_EQ(p.keywords, "k1 k2");
    EXPECT_EQ(p.createDate, "2020-01-02T03:04:05Z");
    EXPECT_EQ(p.modifyDate, "2021-01-01T00:00:00Z");
    EXPECT_EQ(p.creatorTool, "Tool");
    EXPECT_EQ(p.pdfaPart, "1");
    EXPECT_EQ(p.pdfaConformance, "B");
    // The processing instructions are kept in the held document.
    EXPECT_EQ(std::string(doc.Xmp().Document().first_child().name()), "xpacket");
}

TEST(DocumentLoad, XmpThatDoesNotParseLeavesPropertiesEmpty) {
    std::map<int, std::string> o = onePage();
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>";
    o[5] = stream("/Type /Metadata /Subtype /XML", "<x:xmpmeta><unclosed>");
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), 0);
    // Bad XML only sets ParseFailed; the open still returns 0, so broken metadata never stops the
    // document from loading.
    EXPECT_TRUE(doc.Xmp().ParseFailed());
    EXPECT_TRUE(doc.Xmp().Properties().title.empty());

    // A stream that is not marked as XML metadata is not read.
    o[5] = stream("/Type /Metadata", "<a/>");
    TPDFDocument other;
    ASSERT_EQ(other.LoadFromData(buildPdf(o), ""), 0);
    // Loaded and ParseFailed both false separate "not read at all" from "read and failed to parse"
    // in the case above.
    EXPECT_FALSE(other.Xmp().Loaded());
    EXPECT_FALSE(other.Xmp().ParseFailed());
}

// A default-constructed document has no pages, version "1.4", no encryption and a scale of 1.0,
// before any load.
TEST(DocumentLoad, OpenSelectsPageOneAndNewDocumentsAreEmpty) {
    TPDFDocument fresh;
    EXPECT_EQ(fresh.PageTree().CountPages(), 0);
    EXPECT_EQ(fresh.version, "1.4");
    EXPECT_EQ(fresh.SecurityState(), ssNotEncrypted);
    EXPECT_DOUBLE_EQ(fresh.scale, 1.0);

    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(onePage()), ""), 0);
    EXPECT_EQ(doc.PageTree().CurrentPageNumber(), 1);
    // The open selected page 1, which turned its single /Contents reference into an array and
    // appended object 5, the next number after the highest object 4, as the engine stream for
    // drawing.
    TPDFArray* contents = doc.PageTree().CurrentPage()->GetArray("Contents");
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->ToText(), "[ 4 0 R 5 0 R ]");
    // A second load on the same object starts from scratch.
    EXPECT_EQ(doc.LoadFromData(std::string("junk"), ""), 2);
    EXPECT_EQ(doc.PageTree().CountPages(), 0);
    EXPECT_EQ(doc.LoadFromData(buildPdf(onePage()), ""), 0);
    EXPECT_EQ(doc.PageTree().CountPages(), 1);
}

} // namespace

namespace {

// Every case adds /ID so that only the encryption entry differs. An /Encrypt that resolves to
// nothing, to null, or to a bare name is ignored and the file opens as not encrypted. Strings /O
// and /U that are too short, or /V, /R and /Length far out of range, give result 1 with security
// state 0.
TEST(DocumentLoad, DamagedEncryptionDictionariesGiveResult1OrAreIgnored) {
    struct Case {
        const char* name;
        std::string trailerExtra;
        std::map<int, std::string> extra;
        std::uint8_t result;
        int security;
    };
    const Case cases[] = {
        // An /Encrypt that leads nowhere: the file is read as not encrypted.
        {"reference to a missing object", "/Encrypt 9 0 R /ID [ <00> <00> ]", {}, 0, ssNotEncrypted},
        {"reference to a null object", "/Encrypt 9 0 R /ID [ <00> <00> ]", {{9, "null"}}, 0, ssNotEncrypted},
        {"short /O and /U", "/Encrypt 9 0 R /ID [ <00> <00> ]",
         {{9, "<< /Filter /Standard /V 2 /R 3 /Length 128 /O (o) /U (u) /P -4 >>"}}, 1, 0},
        {"absurd numbers", "/Encrypt << /Filter /Standard /V 1e300 /R -7 /Length 99999999 >>", {}, 1, 0},
        {"not a dictionary or reference", "/Encrypt /Standard", {}, 0, ssNotEncrypted},
    };
    for (const auto& c : cases) {
        std::map<int, std::string> o = onePage();
        for (const auto& [n, body] : c.extra) o[n] = body;
        TPDFDocument doc;
        EXPECT_EQ(doc.LoadFromData(buildPdf(o, c.trailerExtra), ""), c.result) << c.name;
        EXPECT_EQ(doc.SecurityState(), c.security) << c.name;
    }
}

// 3000 nested /Pages nodes, each holding one kid, with the page under the deepest node. The load
// must flatten this into a root whose /Kids names the page directly. DeletePageRange(1, 1) then
// returns 0 because a document's only page is never deleted.
TEST(DocumentLoad, VeryDeepPageTreeIsBrokenInputNotAStackOverflow) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    const int depth = 3000;
    for (int i = 0; i < depth; ++i)
        o[2 + i] = "<< /Type /Pages /Kids [ " + std::to_string(3 + i) + " 0 R ] /Count 1 >>";
    o[2 + depth] = "<< /Type /Page >>";
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(buildPdf(o), ""), 0);
    // Beyond any sane depth: the tree is made flat, and its one page is found.
    EXPECT_EQ(doc.PageTree().CountPages(), 1);
    ASSERT_NE(doc.PageTree().FindPage(1), nullptr);
    EXPECT_EQ(doc.PageTree().FindPage(1)->objNumber, 2 + depth);
    EXPECT_EQ(doc.PagesRoot()->Get("Kids")->ToText(), "[ " + std::to_string(2 + depth) + " 0 R ]");
    EXPECT_EQ(doc.DeletePageRange(1, 1), 0);
}

} // namespace
