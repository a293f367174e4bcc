#pragma once
// TPDFPageTree: the engine's view of a document's pages. It counts them, finds page N in the
// page tree (constant time for a flat tree, subtree skipping by /Count otherwise), makes one
// page current and prepares its content so that new drawing can be appended to an engine
// content stream (marked /LC /kVmr), answers the page size from the inherited /MediaBox,
// gives the resource dictionary that additions go to, and deletes ranges of pages.
//
// Every walk over the tree or up /Parent keeps a visited set: a tree with loops is broken
// input, never a hang.
#include "PdfObjects.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pdfedit {

class TPDFObjectStore;

class TPDFPageTree {
public:
    // Streams marked with /LC /kVmr are the engine's own; they are reused for drawing while
    // their data stays at or under this many bytes.
    static constexpr std::size_t kReuseLimit = 500000;

    // An empty tree (no root): zero pages.
    explicit TPDFPageTree(TPDFObjectStore& store);
    // A tree on root. A page dictionary listed more than once in the tree gets, for each
    // later occurrence, its own copy as a new indirect object; an indirect /Contents array
    // shared by pages is copied for each later page, and an engine stream that ends the
    // content of several pages is not drawn into: editing one page never changes another.
    TPDFPageTree(TPDFObjectStore& store, TPDFDictionary* root);

    TPDFDictionary* Root() const { return root_; }

    // The number of pages (leaves) found in the tree, whatever the /Count entries say;
    // 0 without a root.
    std::int32_t CountPages();
    // Whether loading had to correct the tree (a wrong /Count, a loop, a shared or too deep node):
    // the file as it stands says something else than the pages found.
    bool TreeCorrectedOnLoad() const { return treeCorrected_; }
    // Page n (1-based, the n-th leaf in tree order, as viewers number pages) or nullptr.
    // Sets the parent node and the /Kids reference of the found page; broken /Kids items
    // met on the way are replaced by blank pages.
    TPDFDictionary* FindPage(std::int32_t n);
    // The reference the parent's /Kids holds for page n (nullptr when the page stands
    // directly in /Kids or does not exist). Does not change the current page.
    TPDFIndRef* PageReference(std::int32_t n);

    // Makes page n current (n out of range: the current page is selected again) and prepares
    // its /Contents array with an engine content stream at the end. False when no page
    // could be found (the current page stays).
    bool SelectTreePage(std::int32_t n);
    std::int32_t CurrentPageNumber() const { return current_; }
    TPDFDictionary* CurrentPage() const { return page_; }
    // The current page's content streams in /Contents order; drawing appends to the last.
    const std::vector<TPDFStream*>& ContentStreams() const { return contents_; }

    // Width and height of the current page from its (inherited) /MediaBox; a page without one
    // gets /MediaBox [0 0 W H] from the root's box, or 612 x 792.
    double PageWidth();
    double PageHeight();

    // The resource dictionary additions to the current page go to: the page's own, else the
    // nearest inherited one, else a new empty dictionary set into the page. nullptr when
    // there is no current page.
    TPDFDictionary* PageResources();

    // The painter's text: the content of the current page's last content stream as drawing
    // goes on. StoreContent writes it (plus a final LF) uncompressed into that stream.
    std::string& ContentText() { return contentText_; }
    void StoreContent();

    // Removes pages first .. first + count - 1 (1-based, checked by the caller): cleans up
    // resources only the deleted pages use, empties their content, unlinks them from /Kids
    // and lowers /Count up the tree. Every page is selected on the way. deletedRefs, when
    // given, receives the (number, generation) of the /Kids references of the deleted pages;
    // deletedOnly, when given, the numbers of the indirect objects the deleted pages lead to
    // (a superset of what only they use: the caller keeps whatever is still reachable).
    void DeletePages(std::int32_t first, std::int32_t count,
                     std::vector<std::pair<std::int32_t, std::int32_t>>* deletedRefs = nullptr,
                     std::unordered_set<std::int32_t>* deletedOnly = nullptr);
    // The same for any set of page numbers (any order, repeats and numbers of no page
    // ignored), in one pass: the result equals deleting them one by one.
    void DeletePages(const std::vector<std::int32_t>& pageNumbers,
                     std::vector<std::pair<std::int32_t, std::int32_t>>* deletedRefs = nullptr,
                     std::unordered_set<std::int32_t>* deletedOnly = nullptr);

    struct Reachability {
        std::unordered_set<std::int32_t> marked;   // object numbers of reachable indirect objects
        bool all = false;                   // the walk gave up: treat everything as in use
        bool Has(const TPDFObject* o) const;
    };
    // Every indirect object reachable from the trailer without entering the barrier pages.
    Reachability MarkReachable(const std::unordered_set<const TPDFObject*>& barrier);

    // Empties the page cache (after deletions).
    void ClearCache() {
        cache_.clear();
        leavesValid_ = false;
    }
    bool ReuseAnySize() const { return reuseAnySize_; }

    // Creates an empty engine content stream (/LC /kVmr) as a new indirect object.
    TPDFStream* NewEngineStream();
    static bool IsEngineStream(const TPDFStream* s);

    // The engine stream "q" that opens isolated pages, made once per document and shared by
    // every page the engine isolates in this session (nothing ever writes into it). A stream
    // that no longer holds that text or is no longer the document's object is replaced.
    TPDFStream* SharedIsolationStream();

private:
    struct PageSlot {
        TPDFDictionary* page = nullptr;
        TPDFIndRef* ref = nullptr;          // the /Kids item pointing at the page
        TPDFDictionary* parent = nullptr;   // the node whose /Kids holds it
    };
    // Walks the tree in page order. visit returns false to stop. Broken /Kids items are
    // replaced by blank pages on the way.
    template <class Visit> void WalkPages(Visit&& visit);
    // The leaves in tree order (cached until the tree changes).
    const std::vector<PageSlot>& Leaves();
    // Makes the tree say what it holds: a wrong /Count is corrected; a tree whose nodes
    // form a loop, are shared or nest too deep becomes a flat tree of the pages found, each
    // page taking the attributes it inherited.
    void NormaliseTree();
    void FlattenTree();
    bool treeCorrected_ = false;           // a /Kids item, a /Count or the tree's shape was corrected
    TPDFDictionary* NewBlankPage(TPDFDictionary* parent);
    TPDFIndRef* NewIndirectRef(TPDFObject* obj);
    void PromoteDirectKids();
    // Items of /Kids that other readers show as pages although their /Type says otherwise
    // (a damaged "/Type /Pagf") are given the /Type they are used as; a dictionary that is no
    // page (no page entries at all) is unlinked from /Kids; that and items that are no object
    // are recorded as the page they cost.
    void RepairKidTypes();
    void SplitDuplicatePages();
    void SeparateSharedContents();
    // Adds the numbers of the indirect objects reachable from the given pages, without
    // entering any other page or page tree node.
    void CollectFrom(const std::unordered_set<const TPDFObject*>& pages, std::unordered_set<std::int32_t>& out);
    void MeasurePage();
    TPDFDictionary* ParentOf(TPDFDictionary* node) const;

    TPDFObjectStore& store_;
    TPDFStructure& pool_;
    TPDFDictionary* root_ = nullptr;

    std::int32_t current_ = 0;
    TPDFDictionary* page_ = nullptr;
    TPDFDictionary* parent_ = nullptr;     // node whose /Kids holds the found page
    TPDFIndRef* pageRef_ = nullptr;        // that /Kids item
    std::unordered_map<std::int32_t, TPDFDictionary*> cache_;
    std::vector<PageSlot> leaves_;
    bool leavesValid_ = false;

    std::vector<TPDFStream*> contents_;
    double width_ = 0, height_ = 0;
    bool sizeValid_ = false;
    std::string contentText_;
    bool reuseAnySize_ = false;
    TPDFStream* isolation_ = nullptr;
    std::unordered_set<const TPDFStream*> sharedEngineStreams_;  // never reused for drawing
};

} // namespace pdfedit
