// A real document merged with itself keeps every outline item and internal link working, each
// copy leading into its own pages; also when one copy is read through the repaired copy the
// editing engine makes (object streams and a cross-reference stream).
#include "MergePdf.h"

#include "MergeNameTree.h"
#include "merge_fixtures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unordered_set>

namespace fs = std::filesystem;
using namespace quilla;

namespace {

// Outline items and internal links of one part of a merged file, and how many of them lead
// to a page of that same part.
struct Part {
    // items counts every outline item reached and itemsInPart those whose target page lies in the
    // part's range; links and linksInPart do the same for internal links.
    int items = 0, itemsInPart = 0;
    int links = 0, linksInPart = 0;
};

class Reader {
public:
    // Maps each page dictionary, by pointer, to its index in the page table, then gathers the
    // named destinations from the catalog's Names/Dests tree keyed by the key's bytes.
    explicit Reader(const TQuilla& doc) : doc_(doc) {
        for (std::size_t k = 0; k < doc.PageTable().size(); ++k) pages_[doc.PageTable()[k].Page] = static_cast<int>(k);
        if (auto* names = doc.ResolveDictionary(doc.Catalog()->Find("Names")))
            ForEachTreeEntry(doc, names->Find("Dests"), "Names",
                             [&](TQuillaObject* key, TQuillaObject* value) { dests_[KeyBytes(key)] = value; });
    }

    // The page index an outline item or a link leads to, -1 for none.
    int Target(TQuillaDictionaryObject& d) const {
        TQuillaObject* dest = doc_.Resolve(d.Find("Dest"));
        // An action dictionary overrides Dest, and its D entry becomes the destination.
        if (auto* action = doc_.ResolveDictionary(d.Find("A")))
            dest = doc_.Resolve(action->Find("D"));
        // Only string destinations are looked up by name; an unknown name gives null and so -1.
        if (dest && dest->Kind() == TQuillaKind::qkString) {
            auto it = dests_.find(KeyBytes(dest));
            dest = it == dests_.end() ? nullptr : doc_.Resolve(it->second);
        }
        // A named destination stored as a dictionary holds its array under D.
        if (auto* holder = AsDictionary(dest)) dest = doc_.Resolve(holder->Find("D"));
        auto* array = AsArray(dest);
        // The first element of the destination array is the page reference; a non-array, an empty
        // array or a page missing from the table all give -1.
        auto it = array && array->Count() ? pages_.find(doc_.Resolve(array->ItemAt(0))) : pages_.end();
        return it == pages_.end() ? -1 : it->second;
    }

    // Counts the items below an outline entry and the links on pages [first, first + count).
    Part Count(TQuillaDictionaryObject& entry, int first, int count) const {
        Part part;
        auto inPart = [&](int page) { return page >= first && page < first + count; };
        // Items already visited are skipped, so a cycle in the Next/First links can neither loop
        // forever nor count an item twice.
        std::unordered_set<const TQuillaObject*> seen;
        // Depth-first walk from the entry's first child; pushing Next before First takes children
        // before later siblings, which leaves the counts unchanged.
        std::vector<TQuillaDictionaryObject*> work{doc_.ResolveDictionary(entry.Find("First"))};
        while (!work.empty()) {
            TQuillaDictionaryObject* item = work.back();
            work.pop_back();
            if (!item || !seen.insert(item).second) continue;
            ++part.items;
            part.itemsInPart += inPart(Target(*item));
            work.push_back(doc_.ResolveDictionary(item->Find("Next")));
            work.push_back(doc_.ResolveDictionary(item->Find("First")));
        }
        for (int p = first; p < first + count; ++p) {
            // A page without an Annots array runs the inner loop zero times.
            auto* annots = AsArray(doc_.Resolve(doc_.PageTable()[static_cast<std::size_t>(p)].Page->Find("Annots")));
            for (std::size_t k = 0; annots && k < annots->Count(); ++k) {
                auto* annot = doc_.ResolveDictionary(annots->ItemAt(k));
                auto* subtype = annot ? AsName(annot->Find("Subtype")) : nullptr;
                if (!subtype || subtype->Value != "Link") continue;
                auto* action = doc_.ResolveDictionary(annot->Find("A"));
                auto* kind = action ? AsName(action->Find("S")) : nullptr;
                if (!annot->Find("Dest") && !(kind && kind->Value == "GoTo")) continue;  // web links
                ++part.links;
                // The bool adds 0 or 1.
                part.linksInPart += inPart(Target(*annot));
            }
        }
        return part;
    }

private:
    // Held by reference, so a Reader must not outlive the document it reads.
    const TQuilla& doc_;
    std::map<const TQuillaObject*, int> pages_;
    std::map<std::string, TQuillaObject*> dests_;
};

} // namespace

TEST(MergeCarriedParts, GeoTopoTwiceKeepsEveryLinkAndOutlineItemInItsOwnCopy) {
    const fs::path dir = testsupport::makeTempDir("merge-parts");
    const fs::path geo = testsupport::copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf");
    const fs::path packed = dir / "geo-objstm.pdf";
    // qpdf rewrites the same document with object streams and a cross-reference stream.
    auto pack = testsupport::runTool("qpdf --object-streams=generate " + testsupport::shellQuote(geo.string()) + " " +
                                     testsupport::shellQuote(packed.string()), 120);
    ASSERT_EQ(pack.exitCode, 0) << pack.output;

    struct Case {
        const char* what;
        fs::path second;
    };
    // The second input is either the original file or the rewritten one; the first is always the
    // original.
    for (const Case& c : {Case{"read by the merge engine", geo}, Case{"the second through the repaired copy", packed}}) {
        SCOPED_TRACE(c.what);
        const fs::path out = dir / "out.pdf";
        ASSERT_TRUE(merge::MergePdfFiles({geo.string(), c.second.string()}, out.string()));
        auto check = testsupport::runTool("qpdf --check " + testsupport::shellQuote(out.string()), 120);
        EXPECT_EQ(check.exitCode, 0) << check.output;

        auto doc = mergetest::Load(testsupport::readFile(out));
        // 234 pages, 117 from each copy of the document.
        ASSERT_EQ(doc->PagesCount(), 234);
        auto* root = doc->ResolveDictionary(doc->Catalog()->Find("Outlines"));
        ASSERT_NE(root, nullptr);
        TQuillaDictionaryObject* first = doc->ResolveDictionary(root->Find("First"));
        TQuillaDictionaryObject* second = first ? doc->ResolveDictionary(first->Find("Next")) : nullptr;
        ASSERT_TRUE(first && second);
        // The outline root holds exactly two top-level items, one per copy.
        EXPECT_EQ(doc->ResolveDictionary(second->Find("Next")), nullptr);
        Reader reader(*doc);
        // Each copy's top item leads to that copy's first page: index 0 for the first, 117 for the
        // second.
        EXPECT_EQ(reader.Target(*first), 0);
        EXPECT_EQ(reader.Target(*second), 117);
        for (auto [entry, start] : {std::pair{first, 0}, std::pair{second, 117}}) {
            SCOPED_TRACE(start);
            // Each part must keep all 35 outline items and 480 internal links, every one leading
            // to a page inside that same part.
            const Part part = reader.Count(*entry, start, 117);
            EXPECT_EQ(part.items, 35);
            EXPECT_EQ(part.itemsInPart, 35);
            EXPECT_EQ(part.links, 480);
            EXPECT_EQ(part.linksInPart, 480);
        }
    }
}
