// The check a document passes before the page renderer sees it: unsound page trees are
// repaired into a flat one listing the pages found, streams and images past their budget
// refuse the document, sound documents pass unchanged.
#include <gtest/gtest.h>

#include <zlib.h>

#include "DocumentCheck.h"
#include "DocumentWriter.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "TestSupport.h"
#include "document_fixtures.h"

using namespace pdfedit;
using docfixture::buildPdf;
using docfixture::stream;
using testsupport::zeroBomb;

namespace {

// Builds a leaf page dictionary whose /Parent is object `parent` and whose MediaBox is fixed at
// 200 x 100. `extra` goes just before the closing >>, which is how callers add /Contents,
// /Resources or /Annots. Because each page carries its own MediaBox, expectFlatTree's MediaBox
// check holds without any inheritance.
std::string page(int parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 200 100] " + extra + " >>";
}

// One page-tree scenario. It holds the objects by number as dictionary text, the outcome
// CheckDocument must report, and the page count it must find. After a repair that count is also
// the length of the flat /Kids array.
struct TreeCase {
    const char* name;
    std::map<int, std::string> objects;
    CheckOutcome outcome;
    int pages;
};

// Sound trees expect coClean. Each malformed tree expects coRepaired with the number of leaf pages
// the walk actually reaches, not the /Count the file declares.
std::vector<TreeCase> treeCases() {
    std::vector<TreeCase> cases;
    cases.push_back({"sound two pages",
                     {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                      {3, page(2)},
                      {4, page(2)}},
                     CheckOutcome::coClean, 2});
    // Node 5 sits between the root and page 3 with a correct /Parent and /Count, so nesting alone
    // is not a fault.
    cases.push_back({"sound two levels",
                     {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [5 0 R 4 0 R] /Count 2 >>"},
                      {5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>"},
                      {3, page(5)},
                      {4, page(2)}},
                     CheckOutcome::coClean, 2});
    // Node 7 lists its own parent 6 as a kid. The walk must stop at that revisit and keep pages 3
    // and 8, so the count is 2 although the root's /Count says 3.
    cases.push_back({"cycle 6 -> 7 -> 6",
                     {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>"},
                      {3, page(2)},
                      {6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>"},
                      {7, "<< /Type /Pages /Parent 6 0 R /Kids [6 0 R] /Count 1 >>"},
                      {8, page(6)}},
                     CheckOutcome::coRepaired, 2});
    // The root claims 2147483647 pages over a single kid. The page count must come from the one
    // leaf found, not from the declared number.
    cases.push_back({"/Count far above the pages",
                     {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>"},
                      {3, page(2)}},
                     CheckOutcome::coRepaired, 1});
    cases.push_back({"/Count missing",
                     {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] >>"}, {3, page(2)}},
                     CheckOutcome::coRepaired, 1});
    // Object 4 is a Font dictionary listed among the kids. It is dropped, so the flat tree keeps
    // only page 3 and the count is 1.
    cases.push_back({"kid that is not a page or node",
                     {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"},
                      {3, page(2)},
                      {4, "<< /Type /Font >>"}},
                     CheckOutcome::coRepaired, 1});
    {
        // Every node lists the next one twice: /Count 2^30 for a 3 KB file. A node met again is
        // not walked again; the page the last node lists twice is two pages.
        TreeCase doubled{"nodes listing the next node twice", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}},
                         CheckOutcome::coRepaired, 2};
        // The nodes are objects 2 to 31, and node n lists n+1 twice. Each claims /Count 1LL << (30
        // - i), so the first claims 2^30 and the last (i = 29) claims 2.
        const int levels = 30;
        for (int i = 0; i < levels; ++i) {
            const int n = 2 + i, next = n + 1;
            doubled.objects[n] = "<< /Type /Pages /Kids [" + std::to_string(next) + " 0 R " + std::to_string(next) +
                                 " 0 R] /Count " + std::to_string(1LL << (levels - i)) + " >>";
        }
        // The page is object 2 + levels = 32, and its parent is object 31, the last node.
        doubled.objects[2 + levels] = page(1 + levels);
        cases.push_back(doubled);
    }
    {
        // 2000 nested nodes: the engine flattens a tree too deep for its walks with the page it holds.
        TreeCase deep{"2000 nested nodes", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}}, CheckOutcome::coRepaired, 1};
        // Nodes 2 to 2001 each list only the next object, and object 2002 is the single page,
        // under node 2001.
        for (int n = 2; n < 2002; ++n)
            deep.objects[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>";
        deep.objects[2002] = page(2001);
        cases.push_back(deep);
    }
    {
        // 40 levels: within the engine's bound, still flattened.
        TreeCase tall{"40 nested nodes", {{1, "<< /Type /Catalog /Pages 2 0 R >>"}}, CheckOutcome::coRepaired, 1};
        // This has the same chain shape as the deep case, with nodes 2 to 41 and the page at 42.
        for (int n = 2; n < 42; ++n)
            tall.objects[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>";
        tall.objects[42] = page(41);
        cases.push_back(tall);
    }
    return cases;
}

// Walks the repaired document's tree: one /Pages node listing every page, each page naming it.
void expectFlatTree(const std::string& bytes, int pages) {
    TPDFDocument doc;
    // An empty password must open the repaired bytes. An ASSERT failing here leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(doc.LoadFromData(bytes, ""), lrOpened);
    TPDFDictionary* root = doc.PagesRoot();
    ASSERT_NE(root, nullptr);
    // A /Count of -1 means the entry is missing, which must not happen after a repair.
    EXPECT_EQ(root->GetInteger("Count", -1), pages);
    TPDFArray* kids = root->GetArray("Kids");
    ASSERT_NE(kids, nullptr);
    // The number of kids must equal the expected pages. Together with the type check below, this
    // proves no intermediate node survives.
    ASSERT_EQ(kids->Count(), std::size_t(pages));
    for (std::size_t i = 0; i < kids->Count(); ++i) {
        TPDFObject* kid = kids->ItemResolved(i);
        ASSERT_TRUE(kid && kid->AsDictionary());
        EXPECT_EQ(kid->AsDictionary()->TypeName(), "Page");
        // This is a pointer comparison: each page's /Parent must resolve to the same dictionary
        // object the document returns as its root.
        EXPECT_EQ(kid->AsDictionary()->GetDictionary("Parent"), root);
        EXPECT_NE(kid->AsDictionary()->GetArray("MediaBox"), nullptr) << "inherited attributes stay with the page";
    }
}

} // namespace

// For every case, the outcome and page count must match. Clean documents carry no repaired bytes.
// Repaired ones carry a detail, a flat tree and the same count.
TEST(DocumentCheck, PageTreesAreRepairedToThePagesFound) {
    for (const TreeCase& c : treeCases()) {
        SCOPED_TRACE(c.name);
        const DocumentCheckResult r = CheckDocument(buildPdf(c.objects));
        ASSERT_EQ(r.outcome, c.outcome) << r.detail;
        EXPECT_EQ(r.pageCount, c.pages);
        if (c.outcome == CheckOutcome::coClean) {
            EXPECT_TRUE(r.repaired.empty());
            continue;
        }
        EXPECT_FALSE(r.detail.empty());
        expectFlatTree(r.repaired, c.pages);
        // Checking the repaired bytes again must find nothing left to repair, so a repair is a
        // fixed point of the check.
        const DocumentCheckResult again = CheckDocument(r.repaired);
        EXPECT_EQ(again.outcome, CheckOutcome::coClean) << again.detail;
        EXPECT_EQ(again.pageCount, c.pages);
    }
}

// The root's /Count of 7 over one page forces a repair. The MediaBox must come down from node 2,
// and /Rotate and /Resources from node 5, onto page 3.
TEST(DocumentCheck, InheritedAttributesMoveOntoThePages) {
    // The page takes /Resources and /Rotate from its parent node; the node goes away.
    const std::string bytes = buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                        {2, "<< /Type /Pages /Kids [5 0 R] /Count 7 /MediaBox [0 0 300 400] >>"},
                                        {5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Rotate 90 "
                                            "/Resources << /Font << /F1 4 0 R >> >> >>"},
                                        {3, "<< /Type /Page /Parent 5 0 R >>"},
                                        {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
    const DocumentCheckResult r = CheckDocument(bytes);
    ASSERT_EQ(r.outcome, CheckOutcome::coRepaired);
    TPDFDocument doc;
    ASSERT_EQ(doc.LoadFromData(r.repaired, ""), lrOpened);
    // The repaired root's first kid is the only page. The chain of calls has no null checks and
    // relies on the ASSERTs above.
    TPDFDictionary* p = doc.PagesRoot()->GetArray("Kids")->ItemResolved(0)->AsDictionary();
    EXPECT_EQ(p->GetInteger("Rotate", 0), 90);
    // NumberAt(3, 0) reads the fourth MediaBox entry, with 0 as the fallback. Here it is the 400
    // inherited from node 2.
    EXPECT_EQ(p->GetArray("MediaBox")->NumberAt(3, 0), 400);
    ASSERT_NE(p->GetDictionary("Resources"), nullptr);
    EXPECT_NE(p->GetDictionary("Resources")->GetDictionary("Font"), nullptr);
}

TEST(DocumentCheck, BudgetsForStreamsImagesAndMetadata) {
    DocumentCheckLimits small;
    small.streamBudget = 1 << 20;
    // The metadata budget is 1 << 18 = 256 KiB. The 2 MiB bomb placed in the catalog's /Metadata
    // is over it, and that case expects the stream to be removed (coRepaired) rather than the
    // document refused.
    small.metadataBudget = 1 << 18;
    // A 100000 x 100000 DeviceRGB image at 8 bits needs 3 x 10^10 bytes, so it is refused from its
    // dictionary alone, with a one-byte body. A 100 x 100 image needs 30000 bytes and passes even
    // though its data is the 2 MiB bomb.
    small.imageBudget = 1 << 20;
    const std::string bomb = zeroBomb(std::size_t(2) << 20);
    // `bomb` is sized 2 << 20 = 2 MiB, over the 1 MiB stream budget. `fine` is 1 << 19 = 512 KiB,
    // so one copy passes, but the split-content case puts three on page 1, 1.5 MiB in all, and
    // expects that sum to be refused.
    const std::string fine = zeroBomb(std::size_t(1) << 19);
    // Builds a one-page document. `pageExtra` goes into page 3, `more` adds objects from number 4
    // up, and `catalogExtra` goes into the catalog. map::insert keeps the existing objects 1 to 3
    // if `more` repeats a key.
    auto doc = [](const std::string& pageExtra, const std::map<int, std::string>& more, const std::string& catalogExtra = "") {
        std::map<int, std::string> o{{1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
                                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                     {3, page(2, pageExtra)}};
        o.insert(more.begin(), more.end());
        return buildPdf(o);
    };
    struct Case {
        const char* name;
        std::string bytes;
        CheckOutcome outcome;
        CheckCause cause;
        // `detail` is a substring that the reported detail must contain. An empty one matches any
        // detail, because find("") returns 0.
        const char* detail;
    } cases[] = {
        {"content within budget", doc("/Contents 4 0 R", {{4, stream("/Filter /FlateDecode", fine)}}),
         CheckOutcome::coClean, CheckCause::ccNone, ""},
        {"content bomb", doc("/Contents 4 0 R", {{4, stream("/Filter /FlateDecode", bomb)}}),
         CheckOutcome::coRefused, CheckCause::ccStreamTooLarge, "object 4 decodes to more than 1 MiB"},
        {"bomb behind another filter",
         doc("/Contents 4 0 R", {{4, stream("/Filter [/ASCIIHexDecode /FlateDecode]", [&] {
                                      // Hex-encodes the bomb as two lowercase digits per byte,
                                      // high nibble first, and ends it with '>' to close
                                      // ASCIIHexDecode. The Flate data is then reached only after
                                      // the first filter has run.
                                      static const char hex[] = "0123456789abcdef";
                                      std::string h;
                                      for (unsigned char c : bomb) (h += hex[c >> 4]) += hex[c & 15];
                                      return h + ">";
                                  }())}}),
         CheckOutcome::coRefused, CheckCause::ccStreamTooLarge, "object 4"},
        {"form bomb", doc("/Resources << /XObject << /Fm 4 0 R >> >>",
                          {{4, stream("/Type /XObject /Subtype /Form /Filter /FlateDecode", bomb)}}),
         CheckOutcome::coRefused, CheckCause::ccStreamTooLarge, "object 4"},
        {"page content split in streams under budget each",
         doc("/Contents [4 0 R 5 0 R 6 0 R]", {{4, stream("/Filter /FlateDecode", fine)},
                                               {5, stream("/Filter /FlateDecode", fine)},
                                               {6, stream("/Filter /FlateDecode", fine)}}),
         CheckOutcome::coRefused, CheckCause::ccStreamTooLarge, "the content of page 1"},
        {"huge image, never decoded",
         doc("/Resources << /XObject << /Im 4 0 R >> >>",
             {{4, stream("/Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /DCTDecode", "x")}}),
         CheckOutcome::coRefused, CheckCause::ccImageTooLarge, "object 4 is an image of 100000 x 100000"},
        {"small image",
         doc("/Resources << /XObject << /Im 4 0 R >> >>",
             {{4, stream("/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceRGB "
                         "/BitsPerComponent 8 /Filter /FlateDecode", bomb)}}),
         CheckOutcome::coClean, CheckCause::ccNone, ""},
        {"metadata bomb is left out", doc("", {{4, stream("/Type /Metadata /Subtype /XML /Filter /FlateDecode", bomb)}},
                                          "/Metadata 4 0 R"),
         CheckOutcome::coRepaired, CheckCause::ccNone, "metadata"},
        {"not a PDF", "just text\n", CheckOutcome::coRefused, CheckCause::ccNotPdf, ""},
    };
    // Each case runs through both the whole check and the staged check under the same limits. Both
    // must give the same outcome, cause and detail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentCheckResult r = CheckDocument(c.bytes, "", small);
        EXPECT_EQ(r.outcome, c.outcome) << r.detail;
        EXPECT_EQ(r.cause, c.cause);
        EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
        // Every fault here is page 1's or the catalog's: the staged check finds it on opening.
        StagedDocumentCheck staged(c.bytes, "", small);
        EXPECT_EQ(staged.Opening().outcome, c.outcome) << staged.Opening().detail;
        EXPECT_EQ(staged.Opening().cause, c.cause);
        EXPECT_NE(staged.Opening().detail.find(c.detail), std::string::npos) << staged.Opening().detail;
        // A repaired document must open, must no longer have /Metadata in its catalog, and must
        // check clean under the same small limits.
        if (r.outcome == CheckOutcome::coRepaired) {
            TPDFDocument repaired;
            ASSERT_EQ(repaired.LoadFromData(r.repaired, ""), lrOpened);
            EXPECT_FALSE(repaired.Catalog()->Has("Metadata"));
            EXPECT_EQ(CheckDocument(r.repaired, "", small).outcome, CheckOutcome::coClean);
        }
    }
}

// The staged check opens a long document after measuring what every page may lead the renderer
// to and page 1; each other page is measured when it is asked for, before it is drawn. A page
// met as a place (a link, a parent) is not measured with the page naming it; a page met in any
// other role is.
TEST(DocumentCheck, StagedCheckMeasuresEachPageBeforeItIsDrawn) {
    DocumentCheckLimits small;
    small.streamBudget = 1 << 20;
    // `bomb` (2 MiB) is over the 1 << 20 stream budget, and `fine` (1 << 10 = 1 KiB) is far under
    // it.
    const std::string bomb = zeroBomb(std::size_t(2) << 20);
    const std::string fine = zeroBomb(std::size_t(1) << 10);
    const std::string bombContent = stream("/Filter /FlateDecode", bomb);
    const std::string fineContent = stream("/Filter /FlateDecode", fine);
    // Pages 3, 4, 5 under node 2; `node6` (a node over pages 7, 8) is added to the root's kids
    // when a case gives it.
    auto doc = [](std::map<int, std::string> pages, const std::string& catalogExtra = "", bool node6 = false) {
        std::map<int, std::string> o{{1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"}};
        // With node6, the root's kids become page 3 and node 6. The document still has three
        // pages, 3, 7 and 8, so /Count is 3 either way.
        o[2] = node6 ? "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>"
                     : "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>";
        o.insert(pages.begin(), pages.end());
        return buildPdf(o);
    };
    // Node 6's /Resources names form 9, which pages 7 and 8 inherit. The inherited-form case
    // therefore expects both pages 2 and 3 to fail.
    const std::string twoUnderNode6 = "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 "
                                      "/Resources << /XObject << /Fm 9 0 R >> >> >>";
    // `pagesPass` has one entry per page index, starting from 0. It is empty when opening already
    // refuses the document, so no page is asked for.
    struct Case {
        const char* name;
        std::string bytes;
        CheckCause opening;            // of the staged check
        std::vector<bool> pagesPass;   // when it opens
        const char* detail;            // of the first refusal
    } cases[] = {
        {"content bomb on page 2",
         doc({{3, page(2, "/Contents 10 0 R")}, {4, page(2, "/Contents 11 0 R")}, {5, page(2, "/Contents 10 0 R")},
              {10, fineContent}, {11, bombContent}}),
         CheckCause::ccNone, {true, false, true}, "object 11 decodes to more than 1 MiB"},
        {"form bomb inherited from the node over pages 2 and 3",
         doc({{3, page(2, "/Contents 10 0 R")}, {6, twoUnderNode6}, {7, page(6)}, {8, page(6)}, {10, fineContent},
              {9, stream("/Type /XObject /Subtype /Form /Filter /FlateDecode", bomb)}},
             "", true),
         CheckCause::ccNone, {true, false, false}, "object 9"},
        {"page 1 links to the bombed page 2",
         doc({{3, page(2, "/Annots [12 0 R]")}, {4, page(2, "/Contents 11 0 R")}, {5, page(2)}, {11, bombContent},
              {12, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /P 3 0 R /Dest [4 0 R /Fit] >>"}}),
         CheckCause::ccNone, {true, false, true}, "object 11"},
        {"page 1 names page 2 as a graphics state",
         doc({{3, page(2, "/Resources << /ExtGState << /G 4 0 R >> >>")}, {4, page(2, "/Contents 11 0 R")},
              {5, page(2)}, {11, bombContent}}),
         CheckCause::ccStreamTooLarge, {}, "object 11"},
        {"bomb in the form fields' resources",
         doc({{3, page(2)}, {4, page(2)}, {5, page(2)}, {13, "<< /Fields [] /DR << /Font << /F 14 0 R >> >> >>"},
              {14, "<< /Type /Font /Subtype /TrueType /FontDescriptor 15 0 R >>"},
              {15, "<< /Type /FontDescriptor /FontFile2 11 0 R >>"}, {11, bombContent}},
             "/AcroForm 13 0 R"),
         CheckCause::ccStreamTooLarge, {}, "object 11"},
        {"object stream bomb that no page names",
         doc({{3, page(2)}, {4, page(2)}, {5, page(2)},
              {11, stream("/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode", bomb)}}),
         CheckCause::ccStreamTooLarge, {}, "object 11"},
        {"plain bomb that nothing names",
         doc({{3, page(2)}, {4, page(2)}, {5, page(2)}, {11, bombContent}}), CheckCause::ccNone, {true, true, true}, ""},
    };
    // The expected results follow one rule. A link's /Dest naming page 2 is a place, so page 1
    // passes. Page 2 named as an ExtGState is another role, so opening refuses. Form-field
    // resources and an object stream are measured on opening. A plain bomb that nothing names
    // passes the staged check but fails the whole check below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StagedDocumentCheck staged(c.bytes, "", small);
        EXPECT_EQ(staged.Opening().cause, c.opening) << staged.Opening().detail;
        // The first refusal is the opening's detail when there is one. Otherwise it is filled from
        // the first page whose detail is not empty.
        std::string firstRefusal = staged.Opening().detail;
        for (std::size_t i = 0; i < c.pagesPass.size(); ++i) {
            // CheckPage takes a zero-based index as int32_t, so index i is page i + 1.
            const PageCheckResult& r = staged.CheckPage(static_cast<std::int32_t>(i));
            EXPECT_EQ(r.cause == CheckCause::ccNone, c.pagesPass[i]) << "page " << i + 1 << ": " << r.detail;
            if (firstRefusal.empty()) firstRefusal = r.detail;
            // Asked again, the page gets the same answer.
            EXPECT_EQ(staged.CheckPage(static_cast<std::int32_t>(i)).cause, r.cause);
        }
        EXPECT_NE(firstRefusal.find(c.detail), std::string::npos) << firstRefusal;
        if (c.opening != CheckCause::ccNone) {
            // After a refused opening, even page 1 must refuse.
            EXPECT_NE(staged.CheckPage(0).cause, CheckCause::ccNone) << "no page of a refused document passes";
        }
        // Index 3 is a fourth page. Every document here has three, so this index must be refused.
        EXPECT_NE(staged.CheckPage(3).cause, CheckCause::ccNone) << "no page past the last";
        // The whole check measures every stream the file holds, named or not.
        EXPECT_EQ(CheckDocument(c.bytes, "", small).cause, CheckCause::ccStreamTooLarge);
    }
}

TEST(DocumentCheck, PasswordAndEncryptedRepairs) {
    const std::string locked = testsupport::readFile(testsupport::corpusFile("pdfsamples-libreoffice-writer-password.pdf"));
    const DocumentCheckResult r = CheckDocument(locked);
    // This sample needs a password, and none is given, so the check refuses it with ccPassword.
    EXPECT_EQ(r.outcome, CheckOutcome::coRefused);
    EXPECT_EQ(r.cause, CheckCause::ccPassword);
    // An encrypted file with an empty user password passes as it is.
    const std::string rc4 = testsupport::readFile(testsupport::corpusFile("pypdf-encryption-r2-empty-password.pdf"));
    // The second argument defaults to no password. The empty user password opens the file, and it
    // must pass without a repair, with its one page.
    const DocumentCheckResult open = CheckDocument(rc4);
    EXPECT_EQ(open.outcome, CheckOutcome::coClean) << open.detail;
    EXPECT_EQ(open.pageCount, 1);
}

// The check names the signed signature fields of the document it opened, also of an encrypted
// one opened with its password, so the window knows a document is signed without loading it
// again.
TEST(DocumentCheck, SignedFieldsComeWithTheCheck) {
    const std::filesystem::path signedPdf = testsupport::testDataDir() / "signed.pdf";
    // The plain signed file must report exactly one signed field, "Signature1". A file without
    // signatures must report none.
    EXPECT_EQ(CheckDocument(testsupport::readFile(signedPdf)).signedFields, std::vector<std::string>{"Signature1"});
    EXPECT_TRUE(CheckDocument(testsupport::readFile(testsupport::corpusFile("qpdf-minimal.pdf"))).signedFields.empty());
    // A missing qpdf fails the test rather than skipping it.
    ASSERT_TRUE(testsupport::toolAvailable("qpdf"));
    const std::filesystem::path locked = testsupport::makeTempDir("signed-locked") / "locked.pdf";
    // Encrypts the signed file with user and owner password "pw" at 256-bit strength. Both paths
    // are shell-quoted because they go through the shell.
    const auto made = testsupport::runTool("qpdf --encrypt pw pw 256 -- " + testsupport::shellQuote(signedPdf.string()) +
                                           " " + testsupport::shellQuote(locked.string()));
    // qpdf exits with 3 when it succeeds with warnings, so that is accepted along with 0.
    ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 3) << made.output;
    const std::string bytes = testsupport::readFile(locked);
    EXPECT_EQ(CheckDocument(bytes, "pw").signedFields, std::vector<std::string>{"Signature1"});
    // Without the password the check refuses the file, and it reports no signed fields.
    const DocumentCheckResult refused = CheckDocument(bytes);
    EXPECT_EQ(refused.cause, CheckCause::ccPassword);
    EXPECT_TRUE(refused.signedFields.empty());
}

// Every file a fuzzer or a report found (tests/fuzz/regressions/pdf, also the fuzzers' seeds):
// the check and the engine's open, page walk and save end on each, and a repaired copy passes
// the check unrepaired with the same pages.
TEST(DocumentCheck, FuzzRegressionFiles) {
    const auto dir = testsupport::testDataDir() / ".." / "fuzz" / "regressions" / "pdf";
    int files = 0;
    // Every entry of the directory is tried, whatever its extension.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        const std::string bytes = testsupport::readFile(entry.path());
        const DocumentCheckResult r = CheckDocument(bytes);
        // A repaired copy must check clean and keep the page count of the first check.
        if (r.outcome == CheckOutcome::coRepaired) {
            const DocumentCheckResult again = CheckDocument(r.repaired);
            EXPECT_EQ(again.outcome, CheckOutcome::coClean) << again.detail;
            EXPECT_EQ(again.pageCount, r.pageCount);
        }
        TPDFDocument doc;
        // Files the engine cannot open skip the page walk and save. The check above has still run
        // on them.
        if (doc.LoadFromData(bytes, "") != lrOpened) continue;
        // Pages are selected by number from 1 up to the count the check found, so the engine walks
        // exactly the pages the check accepted.
        for (std::int32_t p = 1; p <= r.pageCount; ++p) doc.PageTree().SelectTreePage(p);
        std::ostringstream out;
        EXPECT_TRUE(SaveToStream(doc, out).ok);
    }
    // An empty or wrong directory would make the loop pass with nothing tested. This line fails
    // the test in that case.
    EXPECT_GT(files, 0) << dir;
}
