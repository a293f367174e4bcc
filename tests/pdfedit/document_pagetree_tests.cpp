// The page tree: finding pages in flat, nested and damaged trees, selecting a page (engine
// content stream), page size and resources through inheritance, and page deletion with its
// resource, content and outline clean-up.
#include "document_fixtures.h"
#include "TestSupport.h"

#include "DocumentWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <string>
#include <vector>

using namespace pdfedit;
using docfixture::buildPdf;
using docfixture::stream;

namespace {

// Loads in the constructor and keeps LoadFromData's return in `result`. `doc` is declared first,
// so it exists before the constructor body uses it; 255 is only the initial value and is always
// overwritten.
struct Opened {
    TPDFDocument doc;
    explicit Opened(const std::string& pdf) { result = doc.LoadFromData(pdf, ""); }
    std::uint8_t result = 255;
    TPDFPageTree& tree() { return doc.PageTree(); }
};

// Object number of the page dictionary found for n (0 when none).
int pageNumber(TPDFPageTree& tree, int n) {
    // Returns the page dictionary's object number, not a page index, so expectations can name the
    // objects listed in the case.
    TPDFDictionary* d = tree.FindPage(n);
    return d ? d->objNumber : 0;
}

// The false argument returns the raw entry without resolving it, which is why an indirect
// /Contents reads as "7 0 R" and not as the array it names.
std::string contentsText(TPDFDictionary* page) { return page->Get("Contents", false)->ToText(); }

// A tree of pages whose numbers come in order: each case lists the objects of the tree and
// the object numbers FindPage must give for pages 1..n.
struct TreeCase {
    const char* name;
    std::map<int, std::string> objects;
    // Object numbers of the leaf pages, in page order; its size is also the expected CountPages.
    std::vector<int> expect;
};

// Overwrites object 1 with a catalog pointing at object 2 and makes each listed object a /Page
// with the given /Parent and a 10x10 /MediaBox. The caller's tree nodes are kept as given.
std::map<int, std::string> withPages(std::map<int, std::string> o, std::vector<std::pair<int, int>> pageParent) {
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    for (auto [page, parent] : pageParent)
        o[page] = "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [ 0 0 10 10 ] >>";
    return o;
}

// For each shape, CountPages must equal the number of leaves, FindPage(1..n) must return them in
// order, and FindPage(0) and FindPage(n+1) must return nullptr. Nested example: root /Kids [3 4];
// node 3 gives pages 1 and 2 (objects 10 and 11); node 4 starts with node 5, giving 12 and 13,
// then 14 as page 5.
TEST(PageTree, FindsPagesInTreesOfEveryShape) {
    const TreeCase cases[] = {
        {"flat",
         withPages({{2, "<< /Type /Pages /Kids [ 10 0 R 11 0 R 12 0 R ] /Count 3 >>"}}, {{10, 2}, {11, 2}, {12, 2}}),
         {10, 11, 12}},
        {"nested with subtree skipping",
         withPages({{2, "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 5 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [ 10 0 R 11 0 R ] /Count 2 >>"},
                    {4, "<< /Type /Pages /Parent 2 0 R /Kids [ 5 0 R 14 0 R ] /Count 3 >>"},
                    {5, "<< /Type /Pages /Parent 4 0 R /Kids [ 12 0 R 13 0 R ] /Count 2 >>"}},
                   {{10, 3}, {11, 3}, {12, 5}, {13, 5}, {14, 4}}),
         {10, 11, 12, 13, 14}},
        {"node without /Type and without /Count is walked",
         withPages({{2, "<< /Type /Pages /Kids [ 3 0 R 12 0 R ] /Count 3 >>"},
                    {3, "<< /Parent 2 0 R /Kids [ 10 0 R 11 0 R ] >>"}},
                   {{10, 3}, {11, 3}, {12, 2}}),
         {10, 11, 12}},
        {"numbers and names in /Kids are skipped",
         withPages({{2, "<< /Type /Pages /Kids [ /Page 10 0 R 7 11 0 R ] /Count 2 >>"}},
                   {{10, 2}, {11, 2}}),
         {10, 11}},
        {"/Kids cycle back to the root",
         withPages({{2, "<< /Type /Pages /Kids [ 10 0 R 3 0 R ] /Count 3 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [ 2 0 R 11 0 R ] /Count 2 >>"}},
                   {{10, 2}, {11, 3}}),
         {10, 11}},
        // Page numbers follow the leaves, whatever the /Count entries say.
        {"a node whose /Count is too small",
         withPages({{2, "<< /Type /Pages /Kids [ 3 0 R 12 0 R ] /Count 3 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [ 10 0 R 11 0 R ] /Count 1 >>"}},
                   {{10, 3}, {11, 3}, {12, 2}}),
         {10, 11, 12}},
        {"an empty node in a root /Kids as long as /Count",
         withPages({{2, "<< /Type /Pages /Kids [ 3 0 R 10 0 R 11 0 R ] /Count 3 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [ ] /Count 0 >>"}},
                   {{10, 2}, {11, 2}}),
         {10, 11}},
        {"an empty node after the pages that claims one",
         withPages({{2, "<< /Type /Pages /Kids [ 10 0 R 11 0 R 3 0 R ] /Count 3 >>"},
                    {3, "<< /Type /Pages /Parent 2 0 R /Kids [ ] /Count 1 >>"}},
                   {{10, 2}, {11, 2}}),
         {10, 11}},
        {"/Count far beyond the leaves", withPages({{2, "<< /Type /Pages /Kids [ 10 0 R ] /Count 2147483647 >>"}}, {{10, 2}}),
         {10}},
    };
    for (const auto& c : cases) {
        Opened o(buildPdf(c.objects));
        ASSERT_EQ(o.result, 0) << c.name;
        EXPECT_EQ(o.tree().CountPages(), static_cast<int>(c.expect.size())) << c.name;
        for (std::size_t i = 0; i < c.expect.size(); ++i)
            EXPECT_EQ(pageNumber(o.tree(), static_cast<int>(i + 1)), c.expect[i]) << c.name << " page " << i + 1;
        EXPECT_EQ(o.tree().FindPage(0), nullptr) << c.name;
        EXPECT_EQ(o.tree().FindPage(static_cast<int>(c.expect.size()) + 1), nullptr) << c.name;
    }
}

// A chain of nodes with the page under the deepest: the walks enter nodes down to depth 255
// (the root is depth 0). The count pass and the page walk must agree on that bound: a node at
// depth 256 once had its page counted in /Count but never found.
TEST(PageTree, DepthBoundIsTheSameForCountingAndFindingPages) {
    // deepest = 255 gives nodes 2..257 and page 258; deepest = 256 gives nodes 2..258 and page
    // 259. Both trees report one page at the right object; only the deeper one is flattened so
    // that the root names the page.
    struct Case {
        int deepest;        // depth of the node that holds the page
        bool corrected;     // the tree is flattened
    };
    for (const Case c : {Case{255, false}, Case{256, true}}) {
        std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
        const int page = 3 + c.deepest;
        for (int depth = 0; depth <= c.deepest; ++depth)
            objects[2 + depth] = "<< /Type /Pages /Kids [ " + std::to_string(3 + depth) + " 0 R ] /Count 1 >>";
        objects[page] = "<< /Type /Page /Parent " + std::to_string(page - 1) + " 0 R /MediaBox [ 0 0 10 10 ] >>";
        Opened o(buildPdf(objects));
        ASSERT_EQ(o.result, 0) << c.deepest;
        EXPECT_EQ(o.tree().CountPages(), 1) << c.deepest;
        EXPECT_EQ(pageNumber(o.tree(), 1), page) << c.deepest;
        EXPECT_EQ(o.tree().TreeCorrectedOnLoad(), c.corrected) << c.deepest;
        // The root keeps exactly one kid either way: flattening swaps the single chain child for
        // the single page.
        EXPECT_EQ(o.doc.PagesRoot()->Get("Kids")->AsArray()->Count(), 1u) << c.deepest;
        const std::string rootKids = o.doc.PagesRoot()->Get("Kids")->ToText();
        // Searching for "<page> 0 R" in the root's /Kids tells a flattened root, which names the
        // page, from the original one, which names object 3.
        EXPECT_EQ(rootKids.find(std::to_string(page) + " 0 R") != std::string::npos, c.corrected) << rootKids;
    }
}

// The inner node has a /Count that is negative, missing or too large, and the root has no /Count
// at all. After the load, the root reads 3 and the inner node 2, both counted from the leaves, and
// page 3 is object 6, outside the inner node.
TEST(PageTree, WrongOrMissingCountsAreCorrectedFromTheLeaves) {
    for (const char* inner : {"<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] /Count -4 >>",
                              "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] >>",
                              "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] /Count 7 >>"}) {
        Opened o(buildPdf(withPages({{2, "<< /Type /Pages /Kids [ 3 0 R 6 0 R ] >>"}, {3, inner}}, {{4, 3}, {5, 3}, {6, 2}})));
        ASSERT_EQ(o.result, 0);
        EXPECT_EQ(o.tree().CountPages(), 3) << inner;
        EXPECT_EQ(o.tree().CurrentPageNumber(), 1);
        EXPECT_EQ(o.doc.PagesRoot()->GetInteger("Count", 0), 3) << inner;
        EXPECT_EQ(o.doc.LookupIndirect(3)->AsDictionary()->GetInteger("Count", 0), 2) << inner;
        EXPECT_EQ(pageNumber(o.tree(), 3), 6) << inner;
    }
}

// Object 99 does not exist and object 12 is a string. FindPage(2) returns a new blank page in 99's
// slot: a 612x792 /MediaBox and /CropBox, /Rotate 0, and the root as /Parent. Slot 3 is treated
// the same way, so there are still four pages and object 11 stays page 4.
TEST(PageTree, BrokenKidsItemBecomesABlankPage) {
    auto objs = withPages({{2, "<< /Type /Pages /Kids [ 10 0 R 99 0 R 11 0 R ] /Count 3 >>"}}, {{10, 2}, {11, 2}});
    objs[12] = "(not a page)";
    objs[2] = "<< /Type /Pages /Kids [ 10 0 R 99 0 R 12 0 R 11 0 R ] /Count 4 >>";
    Opened o(buildPdf(objs));
    ASSERT_EQ(o.result, 0);
    TPDFDictionary* blank = o.tree().FindPage(2);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->TypeName(), "Page");
    EXPECT_EQ(blank->Get("MediaBox")->ToText(), "[ 0 0 612 792 ]");
    EXPECT_EQ(blank->Get("CropBox")->ToText(), "[ 0 0 612 792 ]");
    EXPECT_EQ(blank->GetInteger("Rotate", -1), 0);
    EXPECT_EQ(blank->GetDictionary("Parent"), o.doc.PagesRoot());
    // The /Kids item now names the new page; the string object is replaced the same way.
    TPDFArray* kids = o.doc.PagesRoot()->GetArray("Kids");
    EXPECT_EQ(kids->Item(1)->AsReference()->number, blank->objNumber);
    TPDFDictionary* third = o.tree().FindPage(3);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->objNumber, 12);
    EXPECT_EQ(pageNumber(o.tree(), 4), 11);
}

// Selecting page 2 of fivePages twice must leave /Contents as [ 9 0 R <engine> ]. The second
// selection finds the marked engine stream already there and appends nothing, and ContentText
// starts empty because that stream has no data yet.
TEST(PageTree, SelectionAppendsOneEngineStream) {
    Opened o(buildPdf(docfixture::fivePages()));
    ASSERT_EQ(o.result, 0);
    TPDFPageTree& t = o.tree();
    // The open selected page 1 already.
    EXPECT_EQ(t.CurrentPageNumber(), 1);
    ASSERT_TRUE(t.SelectTreePage(2));
    ASSERT_TRUE(t.SelectTreePage(2));
    TPDFDictionary* page = t.CurrentPage();
    TPDFArray* contents = page->GetArray("Contents");
    ASSERT_NE(contents, nullptr);
    ASSERT_EQ(contents->Count(), 2u);
    EXPECT_EQ(contents->Item(0)->ToText(), "9 0 R");
    TPDFStream* engine = contents->ItemResolved(1)->AsStream();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->Dict()->GetNameValue("LC"), "kVmr");
    EXPECT_EQ(engine->DataSize(), 0u);
    ASSERT_EQ(t.ContentStreams().size(), 2u);
    EXPECT_EQ(t.ContentStreams().back(), engine);
    EXPECT_EQ(t.ContentText(), "");

    // Out of range keeps the current page.
    EXPECT_FALSE(t.SelectTreePage(0));
    EXPECT_EQ(t.CurrentPageNumber(), 2);
    EXPECT_FALSE(t.SelectTreePage(6));
    EXPECT_EQ(t.CurrentPageNumber(), 2);
    EXPECT_EQ(contents->Count(), 2u);

    // Drawing goes into the engine stream, uncompressed, ending with LF; the next selection
    // continues that text after one space.
    t.ContentText() += "q 1 0 0 1 0 0 cm Q";
    t.StoreContent();
    EXPECT_EQ(std::string(engine->Data()), "q 1 0 0 1 0 0 cm Q\n");
    EXPECT_EQ(engine->Dict()->GetInteger("Length", -1), 19);
    ASSERT_TRUE(t.SelectTreePage(2));
    EXPECT_EQ(t.ContentText(), "q 1 0 0 1 0 0 cm Q\n ");
    EXPECT_EQ(contents->Count(), 2u);
}

// Four /Contents forms go through selection: none, an indirect array, an array with a dangling
// item, and a marked stream one byte over kReuseLimit. After each selection the array's last item
// is an engine stream.
TEST(PageTree, ContentsInEveryFormEndsInArrayWithEngineStream) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R 6 0 R ] /Count 4 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R >>";                                   // no /Contents
    o[4] = "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>";                   // indirect array
    o[5] = "<< /Type /Page /Parent 2 0 R /Contents [ 8 0 R 99 0 R 9 0 R ] >>";  // dangling item
    o[6] = "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>";                   // big engine stream
    o[7] = "[ 8 0 R ]";
    o[8] = stream("", "0 g");
    o[9] = stream("/LC /kVmr", std::string(TPDFPageTree::kReuseLimit + 1, ' '));
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    TPDFPageTree& t = d.tree();

    ASSERT_TRUE(t.SelectTreePage(1));
    // Page 1 had no /Contents, so its new array holds only the engine stream.
    TPDFArray* c1 = t.CurrentPage()->GetArray("Contents");
    ASSERT_EQ(c1->Count(), 1u);
    EXPECT_TRUE(TPDFPageTree::IsEngineStream(c1->ItemResolved(0)->AsStream()));

    ASSERT_TRUE(t.SelectTreePage(2));
    // The indirect array 7 is extended in place: the page still refers to 7, and 7 now has its old
    // item and the engine stream.
    EXPECT_EQ(contentsText(t.CurrentPage()), "7 0 R");  // the indirect array is used in place
    EXPECT_EQ(d.doc.LookupIndirect(7)->AsArray()->Count(), 2u);
    EXPECT_EQ(t.ContentText(), "");

    ASSERT_TRUE(t.SelectTreePage(3));
    // The dangling 99 becomes a fresh empty stream inside the array, so ContentStreams lists 8,
    // that stream, 9 and the engine stream.
    ASSERT_EQ(t.ContentStreams().size(), 4u);  // 8, a fresh empty stream for 99, 9, engine
    EXPECT_EQ(t.ContentStreams()[1]->DataSize(), 0u);
    EXPECT_NE(t.CurrentPage()->GetArray("Contents")->Item(1)->ToText(), "99 0 R");

    // A marked stream over the limit is not reused; one at the limit would be.
    ASSERT_TRUE(t.SelectTreePage(4));
    TPDFArray* c4 = t.CurrentPage()->GetArray("Contents");
    ASSERT_EQ(c4->Count(), 2u);
    // The oversized marked stream 9 stays as the first item, and a new empty engine stream is
    // appended after it.
    EXPECT_EQ(c4->Item(0)->ToText(), "9 0 R");
    EXPECT_EQ(t.ContentStreams().back()->DataSize(), 0u);
}

// A marked stream of exactly kReuseLimit bytes is taken as the engine stream: nothing is appended,
// and all its bytes become ContentText.
TEST(PageTree, EngineStreamAtTheLimitIsReused) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>";
    o[4] = stream("/LC /kVmr", std::string(TPDFPageTree::kReuseLimit, ' '));
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.tree().CurrentPage()->GetArray("Contents")->Count(), 1u);
    EXPECT_EQ(d.tree().ContentText().size(), TPDFPageTree::kReuseLimit);
}

// Width and height are read from the corner pairs: [ 100 100 712 892 ] gives 612x792, and reversed
// corners give the same size. A non-number item reads as 0, so [ 0 0 /x 20 ] gives width 0 and
// height 20. The page's own box wins over the root's, and without any box the page gains [ 0 0 612
// 792 ].
TEST(PageTree, PageSizeComesFromTheInheritedMediaBox) {
    struct Case {
        const char* name;
        std::string root;
        std::string page;
        double w, h;
        const char* gained;  // /MediaBox the page gains, or nullptr
    };
    const Case cases[] = {
        {"own box", "/MediaBox [ 0 0 100 100 ]", "/MediaBox [ 0 0 595 842 ]", 595, 842, nullptr},
        {"inherited", "/MediaBox [ 0 0 300 400 ]", "", 300, 400, nullptr},
        {"corner not added", "", "/MediaBox [ 100 100 712 892 ]", 612, 792, nullptr},
        {"reversed corners", "", "/MediaBox [ 612 792 0 0 ]", 612, 792, nullptr},
        {"indirect box", "", "/MediaBox 9 0 R", 50, 60, nullptr},
        {"non-number item", "", "/MediaBox [ 0 0 /x 20 ]", 0, 20, nullptr},
        {"none anywhere", "", "", 612, 792, "[ 0 0 612 792 ]"},
    };
    for (const auto& c : cases) {
        std::map<int, std::string> o;
        o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
        o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 " + c.root + " >>";
        o[3] = "<< /Type /Page /Parent 2 0 R " + c.page + " >>";
        // Object 9 is referenced only by the "indirect box" case; in the other cases it is present
        // but unused.
        o[9] = "[ 0 0 50 60 ]";
        Opened d(buildPdf(o));
        ASSERT_EQ(d.result, 0) << c.name;
        EXPECT_DOUBLE_EQ(d.tree().PageWidth(), c.w) << c.name;
        EXPECT_DOUBLE_EQ(d.tree().PageHeight(), c.h) << c.name;
        if (c.gained) {
            EXPECT_EQ(d.tree().CurrentPage()->Get("MediaBox")->ToText(), c.gained) << c.name;
        }
    }
}

// The root 2 and node 4 name each other as /Parent. The size and resource lookups that climb
// /Parent must stop, ending with the default width 612 and some resource dictionary.
TEST(PageTree, ParentLoopDoesNotHangTheSizeLookup) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 /Parent 4 0 R >>";
    o[3] = "<< /Type /Page /Parent 2 0 R >>";
    o[4] = "<< /Type /Pages /Parent 2 0 R >>";
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    EXPECT_DOUBLE_EQ(d.tree().PageWidth(), 612);
    EXPECT_NE(d.tree().PageResources(), nullptr);
}

// A page without resources inherits from the nearest ancestor that has them, without gaining its
// own entry. Page 1 gets the root's fonts through node 3, page 2 uses its own object 8, and page 4
// gets node 6's object 11, not the root's. Page 3's /Resources is a string: it is replaced by an
// empty dictionary stored on the page, even though node 6 has resources.
TEST(PageTree, PageResourcesUseTheNearestInheritedDictionary) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    // Resources two levels up (on the root), none on the middle node.
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 6 0 R ] /Count 4 /Resources << /Font << /F1 9 0 R >> >> >>";
    o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R 5 0 R ] /Count 2 >>";
    o[4] = "<< /Type /Page /Parent 3 0 R >>";
    o[5] = "<< /Type /Page /Parent 3 0 R /Resources 8 0 R >>";
    o[6] = "<< /Type /Pages /Parent 2 0 R /Kids [ 7 0 R 10 0 R ] /Count 2 /Resources 11 0 R >>";
    o[7] = "<< /Type /Page /Parent 6 0 R /Resources (broken) >>";
    o[8] = "<< /ProcSet [ /PDF ] >>";
    o[9] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    o[10] = "<< /Type /Page /Parent 6 0 R >>";
    o[11] = "<< /XObject << >> >>";
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    TPDFPageTree& t = d.tree();

    ASSERT_TRUE(t.SelectTreePage(1));
    TPDFDictionary* inherited = t.PageResources();
    ASSERT_NE(inherited, nullptr);
    EXPECT_NE(inherited->GetDictionary("Font"), nullptr);
    EXPECT_FALSE(t.CurrentPage()->Has("Resources"));  // the page keeps inheriting its fonts

    ASSERT_TRUE(t.SelectTreePage(2));
    EXPECT_EQ(t.PageResources(), d.doc.LookupIndirect(8));

    ASSERT_TRUE(t.SelectTreePage(3));
    TPDFDictionary* replaced = t.PageResources();
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->Count(), 0u);
    EXPECT_EQ(t.CurrentPage()->Get("Resources"), replaced);

    ASSERT_TRUE(t.SelectTreePage(4));
    EXPECT_EQ(t.PageResources(), d.doc.LookupIndirect(11));

    // No resources anywhere: the page gains an empty dictionary.
    std::map<int, std::string> bare;
    bare[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    bare[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    bare[3] = "<< /Type /Page /Parent 2 0 R >>";
    Opened b(buildPdf(bare));
    ASSERT_EQ(b.result, 0);
    TPDFDictionary* fresh = b.tree().PageResources();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(b.tree().CurrentPage()->Get("Resources"), fresh);
}

// The root lists object 3 twice. FindPage(2) returns a separate dictionary with a new number and
// the root as /Parent, so the two pages can be edited apart. Drawing stored on page 2 does not
// show on page 1, and their /Contents entries differ.
TEST(PageTree, PageListedTwiceGetsItsOwnCopy) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 3 0 R ] /Count 2 /Resources << >> >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [ ] >>";
    o[4] = "[ 5 0 R ]";
    o[5] = stream("", "0 g");
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    TPDFPageTree& t = d.tree();
    TPDFDictionary* p1 = t.FindPage(1);
    TPDFDictionary* p2 = t.FindPage(2);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_NE(p1, p2);
    EXPECT_EQ(p1->objNumber, 3);
    EXPECT_NE(p2->objNumber, 3);
    EXPECT_EQ(p2->GetDictionary("Parent"), d.doc.PagesRoot());

    ASSERT_TRUE(t.SelectTreePage(2));
    t.ContentText() += "1 g";
    t.StoreContent();
    ASSERT_TRUE(t.SelectTreePage(1));
    // Page 1 has its own engine stream; page 2's drawing is not in it.
    EXPECT_EQ(t.ContentText(), "");
    EXPECT_NE(p1->Get("Contents")->ToText(), p2->Get("Contents")->ToText());
}

// Page numbers (object numbers) of the root's /Kids.
std::string kidsText(TPDFDocument& doc) { return doc.PagesRoot()->Get("Kids")->ToText(); }

// Deleting pages 2 and 3 (objects 4 and 5) returns 3, the number of pages left. Page 1 stays
// selected.
TEST(PageDeletion, MiddleRangeCleansResourcesContentAndOutlines) {
    Opened d(buildPdf(docfixture::fivePages()));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.doc.DeletePageRange(2, 2), 3);
    EXPECT_EQ(d.tree().CountPages(), 3);
    EXPECT_EQ(kidsText(d.doc), "[ 3 0 R 6 0 R 7 0 R ]");
    EXPECT_EQ(d.tree().CurrentPageNumber(), 1);

    // Image 13 was used by the deleted page 2 only; 14 is shared with the kept page 4 and 15
    // is still used by the kept page 5 through its form.
    EXPECT_EQ(std::string(docfixture::streamObject(d.doc, 13)->Data()), "123");
    EXPECT_EQ(docfixture::streamObject(d.doc, 13)->Dict()->GetInteger("Length", 0), 3);
    EXPECT_EQ(std::string(docfixture::streamObject(d.doc, 14)->Data()), "B");
    EXPECT_EQ(std::string(docfixture::streamObject(d.doc, 15)->Data()), "C");

    // The removed pages' content is empty; the kept pages' content is intact and ends with
    // an engine stream.
    EXPECT_EQ(docfixture::streamObject(d.doc, 9)->DataSize(), 0u);
    EXPECT_EQ(docfixture::streamObject(d.doc, 10)->DataSize(), 0u);
    // Pages 1, 4 and 5 keep their original content as the first /Contents item, and each ends with
    // an engine stream.
    for (int n : {3, 6, 7}) {
        TPDFDictionary* page = d.doc.LookupIndirect(n)->AsDictionary();
        TPDFArray* c = page->GetArray("Contents");
        ASSERT_NE(c, nullptr) << n;
        EXPECT_TRUE(TPDFPageTree::IsEngineStream(c->ItemResolved(c->Count() - 1)->AsStream())) << n;
        EXPECT_GT(c->ItemResolved(0)->AsStream()->DataSize(), 0u) << n;
    }

    // Outline items into the deleted pages lose their target; the one to page 1 keeps it.
    EXPECT_FALSE(d.doc.LookupIndirect(21)->AsDictionary()->Has("Dest"));
    EXPECT_TRUE(d.doc.LookupIndirect(22)->AsDictionary()->Has("Dest"));
    EXPECT_FALSE(d.doc.LookupIndirect(23)->AsDictionary()->Has("A"));
}

// DeletePageRange returns the number of pages left, or 0 when nothing was deleted. A range
// covering every page keeps the last page (1, 5 leaves object 7). A range past the end is cut
// there (4, 10 deletes pages 4 and 5 and leaves 3). A count of 0, a first page of 0 or a first
// page past the end leaves /Kids unchanged.
TEST(PageDeletion, RangeRules) {
    struct Case {
        const char* name;
        int first, count;
        int result;
        const char* kids;
    };
    const Case cases[] = {
        {"5 from page 1 deletes 4", 1, 5, 1, "[ 7 0 R ]"},
        {"last page", 5, 1, 4, "[ 3 0 R 4 0 R 5 0 R 6 0 R ]"},
        {"range past the end is cut", 4, 10, 3, "[ 3 0 R 4 0 R 5 0 R ]"},
        {"count 0", 2, 0, 0, "[ 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R ]"},
        {"first 0", 0, 1, 0, "[ 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R ]"},
        {"first past the end", 6, 1, 0, "[ 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R ]"},
    };
    for (const auto& c : cases) {
        Opened d(buildPdf(docfixture::fivePages()));
        ASSERT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(d.doc.DeletePageRange(c.first, c.count), c.result) << c.name;
        EXPECT_EQ(kidsText(d.doc), c.kids) << c.name;
    }
}

TEST(PageDeletion, OnePageDocumentKeepsItsPage) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R >>";
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    // Deleting the only page returns 0, and the catalog gains no /Outlines, unlike a deletion that
    // goes ahead in a document without outlines.
    EXPECT_EQ(d.doc.DeletePageRange(1, 1), 0);
    EXPECT_EQ(d.tree().CountPages(), 1);
    EXPECT_FALSE(d.doc.Catalog()->Has("Outlines"));  // nothing happened at all
}

// Page 2 is object 11, under node 4, which is under node 3. Every ancestor's /Count drops by one:
// node 4 from 3 to 2, node 3 from 3 to 2, and the root from 4 to 3. Page 2 is then object 13.
TEST(PageDeletion, NestedTreeLowersEveryCountAndCreatesOutlines) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 12 0 R ] /Count 4 >>";
    o[3] = "<< /Type /Pages /Parent 2 0 R /Kids [ 4 0 R ] /Count 3 >>";
    o[4] = "<< /Type /Pages /Parent 3 0 R /Kids [ 10 0 R 11 0 R 13 0 R ] /Count 3 >>";
    for (int p : {10, 11, 13}) o[p] = "<< /Type /Page /Parent 4 0 R >>";
    o[12] = "<< /Type /Page /Parent 2 0 R >>";
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.doc.DeletePageRange(2, 1), 3);
    EXPECT_EQ(d.doc.LookupIndirect(4)->AsDictionary()->GetInteger("Count", 0), 2);
    EXPECT_EQ(d.doc.LookupIndirect(3)->AsDictionary()->GetInteger("Count", 0), 2);
    EXPECT_EQ(d.doc.PagesRoot()->GetInteger("Count", 0), 3);
    EXPECT_EQ(pageNumber(d.tree(), 2), 13);
    // A document without outlines gains an empty /Outlines dictionary.
    TPDFObject* outlines = d.doc.Catalog()->Get("Outlines", false);
    ASSERT_NE(outlines, nullptr);
    ASSERT_NE(outlines->AsReference(), nullptr);
    EXPECT_EQ(outlines->AsReference()->Resolve()->AsDictionary()->Count(), 0u);
}

// An outline root typed /Outline is kept as object 20 and given a different /Type; a root with
// another /Type is replaced, so the catalog no longer names object 20; a root without /Type is
// kept. In both kept cases item 21's /Dest into the deleted page 2 is removed, so the outline was
// still walked.
TEST(PageDeletion, OutlineRootIsCorrectedOrReplaced) {
    struct Case {
        const char* name;
        std::string outlines;
        bool sameObject;
    };
    const Case cases[] = {
        {"misspelt /Outline is corrected", "<< /Type /Outline /First 21 0 R >>", true},
        {"other type is replaced", "<< /Type /Annot >>", false},
        {"no type is kept", "<< /First 21 0 R >>", true},
    };
    for (const auto& c : cases) {
        auto objs = docfixture::fivePages();
        objs[20] = c.outlines;
        Opened d(buildPdf(objs));
        ASSERT_EQ(d.result, 0) << c.name;
        EXPECT_EQ(d.doc.DeletePageRange(2, 1), 4) << c.name;
        TPDFDictionary* out = d.doc.Catalog()->GetDictionary("Outlines");
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(out->objNumber == 20, c.sameObject) << c.name;
        if (c.sameObject) {
            EXPECT_NE(out->TypeName(), "Outline") << c.name;
            EXPECT_FALSE(d.doc.LookupIndirect(21)->AsDictionary()->Has("Dest")) << c.name;
        }
    }
}

// Item 23 leads back to 21 through /Next and down to 22 through /First. The walk must still end,
// and 23's own /Dest into page 2 is removed.
TEST(PageDeletion, OutlineLoopEnds) {
    auto objs = docfixture::fivePages();
    objs[23] = "<< /Title (loop) /Parent 20 0 R /Next 21 0 R /First 22 0 R /Dest [ 4 0 R /Fit ] >>";
    Opened d(buildPdf(objs));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.doc.DeletePageRange(2, 1), 4);
    EXPECT_FALSE(d.doc.LookupIndirect(23)->AsDictionary()->Has("Dest"));
}

// Page 2 lists page 1's stream 8 as well as its own stream 9. After page 2 is deleted, both
// streams keep their text: neither is emptied, only the page that listed them is gone.
TEST(PageDeletion, SharedContentStreamIsOnlyUnlinked) {
    auto objs = docfixture::fivePages();
    objs[4] = "<< /Type /Page /Parent 2 0 R /Contents [ 8 0 R 9 0 R ] >>";  // page 2 reuses page 1's stream
    Opened d(buildPdf(objs));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.doc.DeletePageRange(2, 1), 4);
    EXPECT_EQ(std::string(docfixture::streamObject(d.doc, 8)->Data()), "BT (page 1) Tj ET");
    EXPECT_EQ(std::string(docfixture::streamObject(d.doc, 9)->Data()), "BT (page 2) Tj ET");
}

// Node 4 lists the root in its /Kids. The load counts two pages, rewrites the root's /Kids to the
// pages found and empties node 4's /Kids. A deletion after that works on a tree without the loop,
// leaving [ 5 0 R ] with /Count 1.
TEST(PageDeletion, LoopInTheTreeIsBrokenInputNotAHang) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R ] /Count 3 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R >>";
    o[4] = "<< /Type /Pages /Parent 2 0 R /Kids [ 2 0 R ] /Count 1 >>";  // loops back to the root
    o[5] = "<< /Type /Page /Parent 2 0 R >>";
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.tree().CountPages(), 2);
    EXPECT_EQ(pageNumber(d.tree(), 2), 5);
    // The loop is gone: the root lists the pages found, and the node that looped is empty.
    EXPECT_EQ(kidsText(d.doc), "[ 3 0 R 5 0 R ]");
    EXPECT_EQ(d.doc.LookupIndirect(4)->AsDictionary()->Get("Kids")->ToText(), "[ ]");
    EXPECT_EQ(d.doc.DeletePageRange(1, 1), 1);
    EXPECT_EQ(kidsText(d.doc), "[ 5 0 R ]");
    EXPECT_EQ(d.doc.PagesRoot()->GetInteger("Count", 0), 1);
}

} // namespace

namespace {

// The root claims 2147483647 pages over two leaves. FindPage past page 2 gives nullptr, and the
// deletion range 2..1001 is cut to page 2, so neither lookup nor deletion goes by the claimed
// /Count.
TEST(PageDeletion, InflatedRootCountStaysCheap) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2147483647 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R >>";
    o[4] = "<< /Type /Page /Parent 2 0 R >>";
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.tree().CountPages(), 2);
    EXPECT_EQ(d.tree().FindPage(3), nullptr);
    EXPECT_EQ(d.tree().FindPage(1000000), nullptr);
    // Only the pages that exist count: the range is cut at page 2, which goes.
    EXPECT_EQ(d.doc.DeletePageRange(2, 1000), 1);
    EXPECT_EQ(kidsText(d.doc), "[ 3 0 R ]");
    EXPECT_EQ(d.doc.PagesRoot()->GetInteger("Count", 0), 1);
}

} // namespace

namespace {

// After StoreContent writes more than kReuseLimit bytes to page 1's engine stream, selecting page
// 1 again appends a new engine stream. After any deletion, ReuseAnySize is true and the same big
// stream is reused, so the stream count stays the same.
TEST(PageDeletion, AfterADeletionABigEngineStreamIsReused) {
    for (bool deleteFirst : {false, true}) {
        Opened d(buildPdf(docfixture::fivePages()));
        ASSERT_EQ(d.result, 0);
        if (deleteFirst) {
            ASSERT_EQ(d.doc.DeletePageRange(5, 1), 4);
        }
        EXPECT_EQ(d.tree().ReuseAnySize(), deleteFirst);
        ASSERT_TRUE(d.tree().SelectTreePage(1));
        d.tree().ContentText() += std::string(TPDFPageTree::kReuseLimit + 10, ' ');
        d.tree().StoreContent();
        const std::size_t streams = d.tree().ContentStreams().size();
        ASSERT_TRUE(d.tree().SelectTreePage(1));
        EXPECT_EQ(d.tree().ContentStreams().size(), deleteFirst ? streams : streams + 1) << deleteFirst;
    }
}

} // namespace

namespace {

// Pages 1 and 2 share the indirect array 7, and pages 3 and 4 share the marked stream 9. A
// different mark is drawn on each page. Afterwards each page's streams must hold only that page's
// own mark, and stream 9 keeps "1 g", so drawing never lands in an object that another page uses.
TEST(PageTree, ContentSharedBetweenPagesNeverCarriesOnePagesDrawing) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ 3 0 R 4 0 R 5 0 R 6 0 R ] /Count 4 >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>";            // shared indirect array
    o[4] = "<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>";
    o[5] = "<< /Type /Page /Parent 2 0 R /Contents [ 8 0 R 9 0 R ] >>";  // shared engine stream 9
    o[6] = "<< /Type /Page /Parent 2 0 R /Contents [ 9 0 R ] >>";
    o[7] = "[ 8 0 R ]";
    o[8] = stream("", "0 g");
    o[9] = stream("/LC /kVmr", "1 g");
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    TPDFPageTree& t = d.tree();
    for (int p = 1; p <= 4; ++p) {
        ASSERT_TRUE(t.SelectTreePage(p));
        t.ContentText() += "(mark " + std::to_string(p) + ")";
        t.StoreContent();
    }
    for (int p = 1; p <= 4; ++p) {
        ASSERT_TRUE(t.SelectTreePage(p));
        std::string all;
        // DecodedData is joined over every content stream of the selected page, so a mark placed
        // in any shared stream would be found.
        for (TPDFStream* s : t.ContentStreams()) all += s->DecodedData();
        for (int q = 1; q <= 4; ++q)
            EXPECT_EQ(all.find("(mark " + std::to_string(q) + ")") != std::string::npos, p == q) << p << " " << q;
    }
    // The shared engine stream kept its own text.
    EXPECT_EQ(std::string(docfixture::streamObject(d.doc, 9)->Data()), "1 g");
}

} // namespace

namespace {

TEST(PageDeletion, HugeObjectNumbersCostNothing) {
    // No table: the objects are found by scanning, including one with a number far beyond
    // the count of objects. Nothing may be sized by that number.
    std::string pdf = "%PDF-1.4\n";
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    pdf += "2 0 obj\n<< /Type /Pages /Kids [ 3 0 R 4 0 R ] /Count 2 >>\nendobj\n";
    pdf += "3 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /XObject << /X 99999999 0 R >> >> >>\nendobj\n";
    pdf += "4 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n";
    pdf += "99999999 0 obj\n" + stream("/Type /XObject /Subtype /Form /BBox [ 0 0 1 1 ]", "0 g") + "\nendobj\n";
    // /Size names a hundred million objects too; the test passes only if neither this nor the
    // object number sizes anything.
    pdf += "trailer\n<< /Size 100000000 /Root 1 0 R >>\n%%EOF\n";
    Opened d(pdf);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.tree().CountPages(), 2);
    EXPECT_EQ(d.doc.DeletePageRange(1, 1), 1);
    TPDFStream* form = docfixture::streamObject(d.doc, 99999999);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(std::string(form->Data()), "123");  // only the deleted page used it
}

} // namespace

namespace {

// /Kids holds one direct page and one direct /Pages node that has a direct page inside it. After
// the load both /Kids items are references and both pages are indirect. Deleting page 1 makes the
// same dictionary pointer that was page 2 become page 1.
TEST(PageTree, DirectPageDictionariesInKidsBecomeIndirectPages) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    o[2] = "<< /Type /Pages /Kids [ << /Type /Page /Parent 2 0 R /Contents 3 0 R >> "
           "<< /Type /Pages /Kids [ << /Type /Page /Contents 3 0 R >> ] /Count 1 >> ] /Count 2 >>";
    o[3] = stream("", "0 g");
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    TPDFArray* kids = d.doc.PagesRoot()->GetArray("Kids");
    ASSERT_NE(kids->Item(0)->AsReference(), nullptr);
    ASSERT_NE(kids->Item(1)->AsReference(), nullptr);
    TPDFDictionary* p1 = d.tree().FindPage(1);
    TPDFDictionary* p2 = d.tree().FindPage(2);
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    EXPECT_TRUE(p1->indirect);
    EXPECT_TRUE(p2->indirect);
    EXPECT_EQ(d.doc.DeletePageRange(1, 1), 1);
    EXPECT_EQ(d.tree().FindPage(1), p2);

    // The corpus file with direct pages: both pages can now be stamped and one deleted.
    TPDFDocument direct;
    // The corpus file holds direct page dictionaries. Selecting page 2 and deleting it must both
    // work after the load has made its pages indirect.
    ASSERT_EQ(direct.LoadFromData(testsupport::readFile(testsupport::corpusFile("qpdf-direct-pages.pdf")), ""), 0);
    EXPECT_TRUE(direct.PageTree().SelectTreePage(2));
    EXPECT_EQ(direct.DeletePageRange(2, 1), 1);
}

} // namespace

namespace {

// Saves through SaveToStream and fails the test if the writer does not report ok.
std::string saved(TPDFDocument& doc) {
    std::ostringstream out;
    EXPECT_TRUE(SaveToStream(doc, out).ok);
    return out.str();
}

// Looks for an object header at the start of a line, so a reference such as "12 0 R" or a longer
// number ending in the same digits does not match.
bool writes(const std::string& file, int number) {
    return file.find("\n" + std::to_string(number) + " 0 obj\n") != std::string::npos;
}

// Each page of a saved file: its content (streams joined) and its resources.
std::string pagesText(const std::string& file) {
    Opened back(file);
    EXPECT_EQ(back.result, 0);
    std::string text;
    for (int n = 1; n <= back.tree().CountPages(); ++n) {
        TPDFDictionary* page = back.tree().FindPage(n);
        if (!page) continue;
        TPDFArray* c = page->GetArray("Contents");
        for (std::size_t i = 0; c && i < c->Count(); ++i)
            if (TPDFStream* s = c->ItemResolved(i)->AsStream()) text += std::string(s->Data()) + "|";
        TPDFObject* res = page->Get("Resources");
        text += (res ? res->ToText() : "-") + "\n";
    }
    return text;
}

} // namespace

// One copy deletes the whole set in one DeletePages call. The other deletes each valid page
// singly, from the highest number down, so no deletion moves the numbers still to come. `expected`
// is the last single call's return, the pages left. Example {4, 2, 4}: unique {2, 4}; page 4 and
// then page 2 go, leaving 3.
TEST(PageDeletion, ASetOfPagesEqualsDeletingThemOneByOne) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> pages;
    };
    const Case cases[] = {
        {"scattered, unordered, repeated", {4, 2, 4}},
        {"all but page 1", {2, 3, 4, 5}},
        {"shared resources", {3, 4}},
        {"numbers of no page are ignored", {0, 3, 9}},
    };
    for (const auto& c : cases) {
        Opened single(buildPdf(docfixture::fivePages()));
        Opened set(buildPdf(docfixture::fivePages()));
        ASSERT_EQ(single.result, 0);
        ASSERT_EQ(set.result, 0);
        std::vector<std::int32_t> sorted = c.pages;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        std::int32_t expected = 0;
        for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
            if (*it >= 1 && *it <= 5) expected = single.doc.DeletePageRange(*it, 1);
        EXPECT_EQ(set.doc.DeletePages(c.pages), expected) << c.name;
        EXPECT_EQ(kidsText(set.doc), kidsText(single.doc)) << c.name;
        EXPECT_EQ(set.doc.PagesRoot()->GetInteger("Count", -1), single.doc.PagesRoot()->GetInteger("Count", -1)) << c.name;
        // The same file apart from the numbers of the new (empty) engine streams, which
        // follow the order the pages were visited in.
        const std::string a = saved(set.doc), b = saved(single.doc);
        // Objects 1..23 are the fixture's own numbers; whether each is written must match between
        // the two saves, while new engine streams numbered above 23 may differ.
        for (int n = 1; n <= 23; ++n) EXPECT_EQ(writes(a, n), writes(b, n)) << c.name << " object " << n;
        EXPECT_EQ(pagesText(a), pagesText(b)) << c.name;
    }
    // Naming every page keeps the last, as a range over all pages does.
    Opened all(buildPdf(docfixture::fivePages()));
    EXPECT_EQ(all.doc.DeletePages({5, 1, 2, 3, 4}), 1);
    EXPECT_EQ(kidsText(all.doc), "[ 7 0 R ]");
}

// After pages 2 and 3 are deleted, the objects reachable only from them (streams 9, 10, image 13,
// annotation 25) are not written. Object 24 is still reached through the catalog's /Extra, so it
// stays. Orphan 30 is written, with its reference to 25 now null.
TEST(PageDeletion, ObjectsOnlyDeletedPagesUsedAreNotWrittenAndTheRestIsNumberedDensely) {
    std::map<int, std::string> o = docfixture::fivePages();
    // 24 is reachable from deleted page 2 and from the catalog; 25 only from page 2's
    // annotation; 30 was unreachable before any deletion and stays as every save keeps it (its
    // reference to 25 then names an object the file lacks).
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /Extra 24 0 R >>";
    o[4] = "<< /Type /Page /Parent 2 0 R /Contents 9 0 R /Annots [ 25 0 R ] "
           "/Resources << /XObject << /Own 13 0 R /Both 24 0 R >> >> >>";
    o[24] = docfixture::stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "D");
    o[25] = "<< /Type /Annot /Subtype /Text /Rect [ 0 0 1 1 ] /P 4 0 R >>";
    o[30] = "<< /Orphan true /Gone 25 0 R >>";
    // What each object writes that no other does.
    const std::map<int, std::string> marks = {
        {9, "(page 2)"}, {10, "(page 3)"}, {13, "stream\nA\n"}, {25, "/Subtype /Text"},
        {8, "(page 1)"}, {11, "(page 4)"}, {12, "(page 5)"}, {14, "stream\nB\n"}, {15, "stream\nC\n"},
        {16, "/Im Do"}, {24, "stream\nD\n"}, {30, "/Orphan true"}, {21, "(to 2)"}, {22, "(to 1)"}, {23, "(to 3)"}};
    // The search restarts one byte after each hit, so overlapping matches are counted too; the
    // marks are chosen to occur once per written object.
    auto count = [](const std::string& file, const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++n;
        return n;
    };

    // Nothing deleted: every object keeps its number, the unused ones included.
    Opened untouched(buildPdf(o));
    ASSERT_EQ(untouched.result, 0);
    const std::string whole = saved(untouched.doc);
    // A save without deletions writes every object, including the unreachable 30 and the reference
    // it holds to 25.
    for (int n : {4, 5, 9, 10, 13, 24, 25, 30}) EXPECT_TRUE(writes(whole, n)) << n;
    EXPECT_NE(whole.find("/Gone 25 0 R"), std::string::npos);

    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.doc.DeletePages({2, 3}), 3);
    const std::string file = saved(d.doc);
    for (const auto& [n, text] : marks)
        EXPECT_EQ(count(file, text), (n == 9 || n == 10 || n == 13 || n == 25) ? 0u : 1u) << n << " " << text;
    // The newline keeps "/Type /Pages" from matching, so 3 counts exactly the kept page
    // dictionaries.
    EXPECT_EQ(count(file, "/Type /Page\n"), 3u);
    EXPECT_NE(file.find("/Gone null"), std::string::npos) << "a reference to an object not written";

    // Objects 1, 2, ... in the order written, with a table that has no free record but 0.
    const std::size_t objects = count(file, " 0 obj\n");
    for (std::size_t n = 1; n <= objects; ++n) EXPECT_TRUE(writes(file, static_cast<int>(n))) << n;
    const std::string table = "xref\n0 " + std::to_string(objects + 1) + "\n0000000000 65535 f \n";
    const std::size_t at = file.find(table);
    ASSERT_NE(at, std::string::npos) << file.substr(file.find("xref\n"));
    EXPECT_EQ(file.find(" f \n", at + table.size()), std::string::npos);
    EXPECT_NE(file.find("/Size " + std::to_string(objects + 1) + "\n"), std::string::npos);

    // The written file opens with the kept pages, their content where it was.
    Opened back(file);
    ASSERT_EQ(back.result, 0);
    ASSERT_EQ(back.tree().CountPages(), 3);
    EXPECT_NE(pagesText(file).find("(page 4)"), std::string::npos);
}

// Numbers far apart would give a table of millions of free records (20 bytes each) from a file
// of a few hundred bytes: such a save numbers densely, a reference to an object the file lacks
// reads null, and one to a far object follows it. Gaps of ordinary size keep their numbers.
TEST(Save, FarApartNumbersDoNotBlowUpTheTable) {
    // A reference to a missing far object becomes null. A far object that exists is renumbered to
    // 4, the next number after 1..3. A gap of 1000 keeps its number, and its table of about 1000
    // records at 20 bytes each (about 20000 bytes) still fits under the 40000 bound; keeping
    // 5000000 would need about 100 MB.
    struct Case {
        const char* name;
        std::string extra;     // appended object text
        std::string far;       // the catalog's reference
        bool keepsNumbers;
        std::string expect;    // what the catalog's /Foo writes
    } cases[] = {
        {"reference to an object the file lacks", "", "5000000 0 R", false, "/Foo null"},
        {"far object", "5000000 0 obj\n(far away)\nendobj\n", "5000000 0 R", false, "/Foo 4 0 R"},
        {"gap of ordinary size", "1000 0 obj\n(near)\nendobj\n", "1000 0 R", true, "/Foo 1000 0 R"},
    };
    for (const Case& c : cases) {
        // No table: the file is read by scanning, as a damaged one would be.
        const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Foo " + c.far +
                                " >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                                "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>\nendobj\n" +
                                c.extra + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
        Opened o(pdf);
        // Any result other than 255 is accepted, since the file has no table and is only reached
        // by scanning.
        ASSERT_NE(o.result, 255) << c.name;
        const std::string file = saved(o.doc);
        EXPECT_LT(file.size(), c.keepsNumbers ? 40000u : 10000u) << c.name;
        EXPECT_NE(file.find(c.expect), std::string::npos) << c.name;
        // The saved file must open again with its one page, so the renumbered references still
        // resolve.
        Opened back(file);
        EXPECT_EQ(back.result, 0) << c.name;
        EXPECT_EQ(back.tree().CountPages(), 1) << c.name;
        if (c.extra.find("far away") != std::string::npos) {
            EXPECT_NE(file.find("4 0 obj\n(far away)"), std::string::npos) << c.name;
        }
    }
}

// Pages 2 and 3 (objects 4 and 5) are deleted. In leaf 31, (b) and (c), which lead to page 2, go,
// and (a), which leads to page 1 through 40, stays. In leaf 32 both names lead to page 3, so the
// leaf goes. In the /Dests dictionary, x and z (through 41) lead to page 2 and go, while y, which
// leads to page 4, stays.
TEST(PageDeletion, NamedDestinationsIntoDeletedPagesGoWithThem) {
    std::map<int, std::string> o = docfixture::fivePages();
    // A name tree of two leaves and the older /Dests dictionary. Pages 2 and 3 (objects 4 and 5)
    // are deleted: leaf 32 names only them and goes, leaf 31 keeps (a). 41 is used by the tree
    // alone and is not written; 42 is also the destination of a link on page 1 and stays.
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /Names << /Dests 30 0 R >> /Dests 33 0 R >>";
    o[3] = "<< /Type /Page /Parent 2 0 R /Contents 8 0 R /Resources << >> /Annots [ 43 0 R ] >>";
    o[30] = "<< /Kids [ 31 0 R 32 0 R ] >>";
    o[31] = "<< /Limits [ (a) (c) ] /Names [ (a) 40 0 R (b) [ 4 0 R /Fit ] (c) 41 0 R ] >>";
    o[32] = "<< /Limits [ (d) (e) ] /Names [ (d) [ 5 0 R /Fit ] (e) 42 0 R ] >>";
    o[33] = "<< /x [ 4 0 R /Fit ] /y [ 6 0 R /Fit ] /z 41 0 R >>";
    o[40] = "<< /D [ 3 0 R /XYZ 0 0 null ] >>";
    o[41] = "<< /D [ 4 0 R /FitB ] >>";
    o[42] = "[ 5 0 R /FitBH 7 ]";
    o[43] = "<< /Type /Annot /Subtype /Link /Rect [ 0 0 1 1 ] /Dest 42 0 R >>";

    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.doc.DeletePages({2, 3}), 3);
    const std::string file = saved(d.doc);
    EXPECT_EQ(file.find("/FitB "), std::string::npos) << "41 is not written";
    EXPECT_NE(file.find("/FitBH 7"), std::string::npos) << "42 is still a link's destination";

    // The tree is checked in the reopened file, so it reflects what was written and not only the
    // objects held in memory.
    Opened back(file);
    ASSERT_EQ(back.result, 0);
    TPDFDictionary* catalog = back.doc.Catalog();
    ASSERT_NE(catalog, nullptr);
    TPDFDictionary* root = catalog->GetDictionary("Names") ? catalog->GetDictionary("Names")->GetDictionary("Dests") : nullptr;
    ASSERT_NE(root, nullptr);
    TPDFArray* kids = root->GetArray("Kids");
    ASSERT_NE(kids, nullptr);
    ASSERT_EQ(kids->Count(), 1u);
    TPDFDictionary* leaf = kids->ItemResolved(0)->AsDictionary();
    ASSERT_NE(leaf, nullptr);
    // /Limits is recomputed from the one remaining key, so it narrows from (a)..(c) to (a)..(a).
    EXPECT_EQ(leaf->GetArray("Limits")->ToText(), "[ (a) (a) ]");
    TPDFArray* names = leaf->GetArray("Names");
    ASSERT_EQ(names->Count(), 2u);
    TPDFArray* dest = names->ItemResolved(1)->AsDictionary()->GetArray("D");
    ASSERT_NE(dest, nullptr);
    // The destination's page reference must resolve to the same dictionary as page 1 of the
    // reopened file, so it survived the renumbering on save.
    EXPECT_EQ(dest->Item(0)->AsReference()->Resolve(), back.tree().FindPage(1)) << "(a) still leads to page 1";

    TPDFDictionary* old = catalog->GetDictionary("Dests");
    ASSERT_NE(old, nullptr);
    EXPECT_FALSE(old->Has("x"));
    EXPECT_TRUE(old->Has("y"));
    EXPECT_FALSE(old->Has("z"));
}

// Leaf 31 lists the root and itself in /Kids and also holds /Names. Deleting page 2 (object 4)
// must end the walk, remove (a), which leads to it, and set /Limits from the remaining key (b).
TEST(PageDeletion, NameTreeThatLoopsEnds) {
    std::map<int, std::string> o = docfixture::fivePages();
    o[1] = "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 30 0 R >> >>";
    o[30] = "<< /Kids [ 31 0 R ] >>";
    o[31] = "<< /Limits [ (a) (b) ] /Kids [ 30 0 R 31 0 R ] /Names [ (a) [ 4 0 R /Fit ] (b) [ 3 0 R /Fit ] ] >>";
    Opened d(buildPdf(o));
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.doc.DeletePages({2}), 4);
    TPDFDictionary* leaf = d.doc.LookupIndirect(31)->AsDictionary();
    EXPECT_EQ(leaf->GetArray("Names")->ToText(), "[ (b) [ 3 0 R /Fit ] ]");
    EXPECT_EQ(leaf->GetArray("Limits")->ToText(), "[ (b) (b) ]");
}
