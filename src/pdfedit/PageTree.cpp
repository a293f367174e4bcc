#include "PageTree.h"

#include "ObjectStore.h"
#include "PageTreeWalk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace pdfedit {
namespace {

TPDFObject* resolve(TPDFObject* o) {
    if (o && o->AsReference()) return o->AsReference()->Resolve();
    return o;
}

} // namespace

TPDFPageTree::TPDFPageTree(TPDFObjectStore& store) : store_(store), pool_(store.Pool()) {}

TPDFPageTree::TPDFPageTree(TPDFObjectStore& store, TPDFDictionary* root)
    : store_(store), pool_(store.Pool()), root_(root) {
    if (root_) {
        PromoteDirectKids();
        RepairKidTypes();
        NormaliseTree();
        SplitDuplicatePages();
        SeparateSharedContents();
        leavesValid_ = false;
    }
}

TPDFIndRef* TPDFPageTree::NewIndirectRef(TPDFObject* obj) {
    const TPDFIndObj* entry = store_.AddIndirectObject(obj, true);
    return pool_.NewReference(entry->number, entry->generation);
}

TPDFStream* TPDFPageTree::NewEngineStream() {
    TPDFStream* s = pool_.NewStream(std::string(), false);
    s->Dict()->Set("LC", pool_.SharedName("kVmr"));
    store_.AddIndirectObject(s, true);
    return s;
}

bool TPDFPageTree::IsEngineStream(const TPDFStream* s) {
    return s && s->Dict() && s->Dict()->GetNameValue("LC") == "kVmr";
}

TPDFStream* TPDFPageTree::SharedIsolationStream() {
    if (isolation_) {
        const TPDFIndObj* entry = store_.FindIndirect(isolation_->objNumber);
        if (!entry || entry->object != isolation_ || !IsEngineStream(isolation_) || isolation_->Data() != "q\n")
            isolation_ = nullptr;
    }
    if (!isolation_) {
        isolation_ = NewEngineStream();
        isolation_->SetData("q\n", false);
    }
    return isolation_;
}

TPDFDictionary* TPDFPageTree::NewBlankPage(TPDFDictionary* parent) {
    TPDFDictionary* page = pool_.NewDictionary();
    page->Set("Type", pool_.SharedName("Page"));
    if (parent && parent->indirect)
        page->Set("Parent", pool_.NewReference(parent->objNumber, parent->objGeneration));
    page->Set("Resources", pool_.NewDictionary());
    page->Set("MediaBox", pool_.NewIntArray({0, 0, 612, 792}));
    page->Set("CropBox", pool_.NewIntArray({0, 0, 612, 792}));
    page->Set("Rotate", pool_.NewNumber(0));
    return page;
}

TPDFDictionary* TPDFPageTree::ParentOf(TPDFDictionary* node) const {
    return node ? node->GetDictionary("Parent") : nullptr;
}

std::int32_t TPDFPageTree::CountPages() {
    if (!root_) return 0;
    return static_cast<std::int32_t>(std::min<std::size_t>(Leaves().size(), INT32_MAX));
}

const std::vector<TPDFPageTree::PageSlot>& TPDFPageTree::Leaves() {
    if (!leavesValid_) {
        leaves_.clear();
        leavesValid_ = true;  // set first: a walk that replaces broken items must not recurse
        WalkPages([&](PageSlot& slot, TPDFArray*, std::size_t) {
            leaves_.push_back(slot);
            return true;
        });
    }
    return leaves_;
}

// Walks the tree in page order, calling visit(slot, kids, index) for every page; visit
// returns false to stop. Only /Kids items that are references are looked at; one that
// does not lead to a dictionary is replaced by a blank page. A /Kids array met again is
// not walked again.
template <class Visit> void TPDFPageTree::WalkPages(Visit&& visit) {
    if (!root_) return;
    PageTreeWalk walk;
    walk.Enter(root_);
    while (walk.Next()) {
        TPDFIndRef* ref = walk.Item() ? walk.Item()->AsReference() : nullptr;
        if (!ref) continue;
        TPDFObject* target = ref->Resolve();
        TPDFDictionary* dict = target ? target->AsDictionary() : nullptr;
        if (!dict) {
            dict = NewBlankPage(walk.Node());
            ref = NewIndirectRef(dict);
            walk.Kids()->Replace(walk.Index(), ref);
        }
        switch (ClassifyPageTreeNode(dict)) {
        case PageTreeNodeKind::Node:
            walk.Enter(dict);
            break;
        case PageTreeNodeKind::Page: {
            PageSlot slot{dict, ref, walk.Node()};
            if (!visit(slot, walk.Kids(), walk.Index())) return;
            break;
        }
        case PageTreeNodeKind::Other:
            break;
        }
    }
}

// Pages and nodes must be indirect objects; some files put them directly into /Kids, where
// they could be neither found nor stamped nor deleted. Each such dictionary becomes an
// indirect object of its own and the /Kids item a reference to it.
void TPDFPageTree::PromoteDirectKids() {
    PageTreeWalk walk;
    walk.Enter(root_);
    while (walk.Next()) {
        TPDFObject* item = walk.Item();
        TPDFDictionary* dict = nullptr;
        if (item && item->AsDictionary() && !item->indirect) {
            dict = item->AsDictionary();
            const TPDFIndObj* entry = store_.AddIndirectObject(dict, true);
            walk.Kids()->Replace(walk.Index(), pool_.NewReference(entry->number, entry->generation));
        } else {
            TPDFObject* target = resolve(item);
            dict = target ? target->AsDictionary() : nullptr;
        }
        if (dict && ClassifyPageTreeNode(dict) == PageTreeNodeKind::Node) walk.Enter(dict);
    }
}

void TPDFPageTree::RepairKidTypes() {
    // Lines recorded per tree: a hostile tree of many broken items gives a summary, not one
    // line each.
    constexpr int kListed = 20;
    int listed = 0, unlisted = 0;
    auto note = [&](const std::string& line) {
        treeCorrected_ = true;  // the file's bytes say something else than the pages kept
        if (listed < kListed) {
            store_.AddWarning(line);
            ++listed;
        } else {
            ++unlisted;
        }
    };
    auto name = [](const TPDFIndRef* ref) {
        return std::to_string(ref->number) + " " + std::to_string(ref->generation);
    };
    PageTreeWalk walk;
    walk.Enter(root_);
    std::size_t pageNumber = 0;
    while (walk.Next()) {
        TPDFObject* item = walk.Item();
        TPDFIndRef* ref = item ? item->AsReference() : nullptr;
        if (!ref) {
            // A damaged reference ("14 0 \x96" reads as two numbers): the walks skip it.
            if (item && !item->IsNull()) {
                std::string shown = item->ToText();
                std::replace(shown.begin(), shown.end(), '\n', ' ');
                if (shown.size() > 40) shown = shown.substr(0, 37) + "...";
                note("page " + std::to_string(pageNumber + 1) + " dropped: the /Kids of " +
                     (walk.Node()->indirect ? "object " + std::to_string(walk.Node()->objNumber) + " " +
                                                  std::to_string(walk.Node()->objGeneration)
                                            : std::string("the page tree root")) +
                     " lists " + shown + ", not a reference");
                walk.DropItem();  // other readers would make a blank page of it
            }
            continue;
        }
        TPDFObject* target = ref->Resolve();
        TPDFDictionary* dict = target ? target->AsDictionary() : nullptr;
        if (!dict) {
            ++pageNumber;  // the walks put a blank page in its place
            note("page " + std::to_string(pageNumber) + " replaced by a blank page: object " + name(ref) +
                 (target && !target->IsNull() ? " is not a dictionary" : " is missing"));
            continue;
        }
        const std::string type(dict->TypeName());
        if (type == "Pages" || (type != "Page" && dict->Has("Kids"))) {
            if (!type.empty() && type != "Pages") {
                note("object " + name(ref) + " in the page tree has /Type /" + type + "; taken as a /Pages node");
                dict->Set("Type", pool_.SharedName("Pages"));
            }
            walk.Enter(dict);
            continue;
        }
        // A page: /Type /Page, no /Type, or another /Type on a dictionary with a page's entries
        // (as qpdf, MuPDF and poppler show it).
        const bool pageLike = type.empty() || type == "Page" || dict->Has("Parent") || dict->Has("Contents") ||
                              dict->Has("MediaBox") || dict->Has("Resources");
        if (!pageLike) {
            // Unlinked from /Kids: other readers would show it as a blank page of the copy.
            note("page " + std::to_string(pageNumber + 1) + " dropped: object " + name(ref) +
                 " in the page tree is a /Type /" + type + " dictionary, not a page");
            walk.DropItem();
            continue;
        }
        ++pageNumber;
        if (!type.empty() && type != "Page") {
            note("page " + std::to_string(pageNumber) + ": object " + name(ref) + " has /Type /" + type +
                 "; taken as a /Page");
            dict->Set("Type", pool_.SharedName("Page"));
        }
    }
    if (unlisted > 0) store_.AddWarning(std::to_string(unlisted) + " more page tree items repaired or dropped");
}

void TPDFPageTree::NormaliseTree() {
    // Leaves under each node, known when the node is left; totals runs along the walk's path.
    std::vector<std::pair<TPDFDictionary*, std::int64_t>> counts;
    std::vector<std::int64_t> totals;
    std::unordered_set<const TPDFDictionary*> entered;
    bool broken = false;
    PageTreeWalk walk;
    // A node entered twice (a loop, or one listed twice) or too deep: a tree no real file has.
    auto enter = [&](TPDFDictionary* node) {
        if (!entered.insert(node).second) {
            broken = true;
            return;
        }
        switch (walk.Enter(node)) {
        case PageTreeWalk::Entry::Entered: totals.push_back(0); break;
        case PageTreeWalk::Entry::NoKids: counts.emplace_back(node, 0); break;
        case PageTreeWalk::Entry::TooDeep:
        case PageTreeWalk::Entry::Repeated: broken = true; break;
        }
    };
    auto leave = [&](const PageTreeWalk::Frame& f) {
        const std::int64_t total = totals.back();
        totals.pop_back();
        counts.emplace_back(f.node, total);
        if (!totals.empty()) totals.back() += total;
    };
    enter(root_);
    while (!broken && walk.Next(leave)) {
        TPDFIndRef* ref = walk.Item() ? walk.Item()->AsReference() : nullptr;
        if (!ref) continue;
        TPDFObject* target = ref->Resolve();
        TPDFDictionary* dict = target ? target->AsDictionary() : nullptr;
        if (!dict) {
            ++totals.back();  // becomes a blank page when the tree is walked
            continue;
        }
        switch (ClassifyPageTreeNode(dict)) {
        case PageTreeNodeKind::Node: enter(dict); break;
        case PageTreeNodeKind::Page: ++totals.back(); break;
        case PageTreeNodeKind::Other: break;
        }
    }
    if (broken) {
        treeCorrected_ = true;
        FlattenTree();
        return;
    }
    for (const auto& [node, total] : counts) {
        const TPDFObject* c = node->Get("Count");
        if (!c || !c->AsNumeric() || c->AsNumeric()->value != static_cast<double>(total)) {
            node->Set("Count", pool_.NewNumber(static_cast<double>(total)));
            treeCorrected_ = true;
        }
    }
}

void TPDFPageTree::FlattenTree() {
    std::unordered_set<const TPDFDictionary*> entered{root_};
    std::vector<TPDFDictionary*> pages;
    std::vector<TPDFDictionary*> oldNodes;
    PageTreeWalk walk;
    walk.Descend(root_);
    while (walk.Next()) {
        TPDFIndRef* ref = walk.Item() ? walk.Item()->AsReference() : nullptr;
        if (!ref) continue;
        TPDFObject* target = ref->Resolve();
        TPDFDictionary* dict = target ? target->AsDictionary() : nullptr;
        if (!dict) {
            dict = NewBlankPage(walk.Node());
            walk.Kids()->Replace(walk.Index(), NewIndirectRef(dict));
        }
        switch (ClassifyPageTreeNode(dict)) {
        case PageTreeNodeKind::Node:
            // Each node is entered once: a loop or a second listing adds no pages. The walk
            // has no depth bound here, so a tree too deep for the other walks is still
            // flattened with every page it holds.
            if (entered.insert(dict).second) {
                oldNodes.push_back(dict);
                walk.Descend(dict);
            }
            break;
        case PageTreeNodeKind::Page:
            // The page takes what it inherited from the nodes above it, nearest first.
            for (std::string_view key : kInheritedPageKeys) {
                if (dict->Has(key)) continue;
                const auto& path = walk.Path();
                for (auto it = path.rbegin(); it != path.rend(); ++it) {
                    if (TPDFObject* v = it->node->Get(key, false)) {
                        dict->Set(key, pool_.ParseObject(v->ToText()));
                        break;
                    }
                }
            }
            pages.push_back(dict);
            break;
        case PageTreeNodeKind::Other:
            break;
        }
    }
    TPDFArray* flat = pool_.NewArray();
    for (TPDFDictionary* page : pages) {
        if (!page->indirect) continue;
        flat->Add(pool_.NewReference(page->objNumber, page->objGeneration));
        if (root_->indirect) page->Set("Parent", pool_.NewReference(root_->objNumber, root_->objGeneration));
    }
    // The old inner nodes stay in the file, unreferenced and empty: no loop is left anywhere.
    for (TPDFDictionary* node : oldNodes) {
        node->Set("Kids", pool_.NewArray());
        node->Set("Count", pool_.NewNumber(0));
    }
    root_->Set("Count", pool_.NewNumber(static_cast<double>(flat->Count())));
    root_->Set("Kids", flat);
}

void TPDFPageTree::SplitDuplicatePages() {
    std::unordered_set<const TPDFDictionary*> seen;
    WalkPages([&](PageSlot& slot, TPDFArray* kids, std::size_t index) {
        if (seen.insert(slot.page).second) return true;
        // A later occurrence of a page already listed: give it a copy of its own. Direct
        // values are copied (through the page's text); references still name the same
        // objects, except an indirect /Contents array, which each page changes when it is
        // selected and so gets a direct copy.
        TPDFObject* parsed = pool_.ParseObject(slot.page->ToText());
        TPDFDictionary* copy = parsed ? parsed->AsDictionary() : nullptr;
        if (!copy) return true;
        TPDFObject* contents = slot.page->Get("Contents", false);
        if (contents && contents->AsReference()) {
            TPDFObject* target = contents->AsReference()->Resolve();
            if (target && target->AsArray()) {
                TPDFObject* arr = pool_.ParseObject(target->ToText());
                if (arr && arr->AsArray()) copy->Set("Contents", arr);
            }
        }
        kids->Replace(index, NewIndirectRef(copy));
        return true;
    });
}

// Content that several pages hold in common must not receive one page's drawing:
// - an indirect /Contents array used by more than one page: every later page gets a direct
//   copy of it (selection appends to the array);
// - an engine stream that ends the content of more than one page (files written by
//   engines that share it): no page reuses it for drawing, each gets a fresh one.
void TPDFPageTree::SeparateSharedContents() {
    std::unordered_set<const TPDFObject*> arraysSeen;
    std::unordered_set<const TPDFObject*> lastSeen;
    WalkPages([&](PageSlot& slot, TPDFArray*, std::size_t) {
        TPDFDictionary* page = slot.page;
        TPDFObject* raw = page->Get("Contents", false);
        TPDFObject* contents = resolve(raw);
        if (raw && raw->AsReference() && contents && contents->AsArray()) {
            if (!arraysSeen.insert(contents).second) {
                TPDFObject* copy = pool_.ParseObject(contents->ToText());
                if (copy && copy->AsArray()) {
                    page->Set("Contents", copy);
                    contents = copy;
                }
            }
        }
        TPDFObject* last = contents;
        if (contents && contents->AsArray())
            last = contents->AsArray()->Count() ? contents->AsArray()->ItemResolved(contents->AsArray()->Count() - 1) : nullptr;
        TPDFStream* s = last ? last->AsStream() : nullptr;
        if (s && IsEngineStream(s) && !lastSeen.insert(s).second) sharedEngineStreams_.insert(s);
        return true;
    });
}

TPDFDictionary* TPDFPageTree::FindPage(std::int32_t n) {
    // Page n is the n-th leaf: neither a root /Kids as long as /Count nor the /Count of a
    // subtree decides it, so a wrong /Count or an empty node cannot shift the numbering.
    const std::int32_t count = CountPages();
    if (n < 1 || n > count) return nullptr;
    const PageSlot& slot = leaves_[static_cast<std::size_t>(n - 1)];
    parent_ = slot.parent;
    pageRef_ = slot.ref;
    cache_[n] = slot.page;
    return slot.page;
}

TPDFIndRef* TPDFPageTree::PageReference(std::int32_t n) {
    TPDFDictionary* savedParent = parent_;
    TPDFIndRef* savedRef = pageRef_;
    TPDFIndRef* ref = FindPage(n) ? pageRef_ : nullptr;
    parent_ = savedParent;
    pageRef_ = savedRef;
    return ref;
}

bool TPDFPageTree::SelectTreePage(std::int32_t n) {
    const std::int32_t count = CountPages();
    const bool inRange = n >= 1 && n <= count;
    const std::int32_t target = inRange ? n : current_;
    sizeValid_ = false;
    if (target < 1) return false;
    TPDFDictionary* page = nullptr;
    if (auto it = cache_.find(target); it != cache_.end()) page = it->second;
    if (!page) page = FindPage(target);
    if (!page) return false;
    current_ = target;
    page_ = page;

    // Bring /Contents into array form.
    TPDFArray* arr = nullptr;
    TPDFObject* contents = page->Get("Contents", false);
    if (contents && contents->AsReference()) {
        TPDFObject* t = contents->AsReference()->Resolve();
        if (t && t->AsArray()) {
            arr = t->AsArray();
        } else {
            arr = pool_.NewArray();
            arr->Add(contents);
            page->Set("Contents", arr);
        }
    } else if (contents && contents->AsArray()) {
        arr = contents->AsArray();
    } else {
        // Missing (or a value that cannot be content): an array that gets an engine stream.
        arr = pool_.NewArray();
        page->Set("Contents", arr);
    }

    // Drawing goes into an engine stream at the end; one that has grown too big is left
    // as it is and a fresh one appended.
    TPDFObject* last = arr->Count() ? arr->ItemResolved(arr->Count() - 1) : nullptr;
    TPDFStream* lastStream = last ? last->AsStream() : nullptr;
    const bool reuse = lastStream && IsEngineStream(lastStream) && !sharedEngineStreams_.count(lastStream) &&
                       (lastStream->DataSize() <= kReuseLimit || reuseAnySize_);
    if (!reuse) {
        TPDFStream* engine = NewEngineStream();
        arr->Add(pool_.NewReference(engine->objNumber, engine->objGeneration));
    }

    contents_.clear();
    for (std::size_t i = 0; i < arr->Count(); ++i) {
        TPDFObject* item = arr->ItemResolved(i);
        if (item && item->AsStream()) {
            contents_.push_back(item->AsStream());
        } else {
            TPDFStream* empty = pool_.NewStream(std::string(), false);
            arr->Replace(i, NewIndirectRef(empty));
            contents_.push_back(empty);
        }
    }

    contentText_ = contents_.back()->DecodedData();
    if (!contentText_.empty() && contentText_.back() != ' ') contentText_.push_back(' ');
    return inRange;
}

void TPDFPageTree::MeasurePage() {
    if (sizeValid_) return;
    width_ = height_ = 0;
    if (!page_) return;
    TPDFArray* box = nullptr;
    std::unordered_set<const TPDFDictionary*> visited;
    for (TPDFDictionary* d = page_; d && !box; d = ParentOf(d)) {
        if (!visited.insert(d).second) break;
        box = d->GetArray("MediaBox");
    }
    if (box) {
        width_ = std::fabs(box->NumberAt(2, 0) - box->NumberAt(0, 0));
        height_ = std::fabs(box->NumberAt(3, 0) - box->NumberAt(1, 0));
    } else {
        width_ = 612;
        height_ = 792;
        if (TPDFArray* rootBox = root_ ? root_->GetArray("MediaBox") : nullptr) {
            width_ = std::fabs(rootBox->NumberAt(2, 0) - rootBox->NumberAt(0, 0));
            height_ = std::fabs(rootBox->NumberAt(3, 0) - rootBox->NumberAt(1, 0));
        }
        page_->Set("MediaBox", pool_.NewRealArray({0, 0, width_, height_}));
    }
    sizeValid_ = true;
}

double TPDFPageTree::PageWidth() {
    MeasurePage();
    return width_;
}

double TPDFPageTree::PageHeight() {
    MeasurePage();
    return height_;
}

TPDFDictionary* TPDFPageTree::PageResources() {
    if (!page_) return nullptr;
    if (TPDFObject* own = page_->Get("Resources", false)) {
        TPDFObject* r = resolve(own);
        if (r && r->AsDictionary()) return r->AsDictionary();
        TPDFDictionary* fresh = pool_.NewDictionary();
        page_->Set("Resources", fresh);
        return fresh;
    }
    // Inherited: the nearest ancestor that has a resource dictionary; additions extend it
    // in place, so every page that inherits it keeps its fonts.
    std::unordered_set<const TPDFDictionary*> visited{page_};
    TPDFDictionary* node = ParentOf(page_);
    if (!node && current_ >= 1) {
        TPDFDictionary* savedParent = parent_;
        TPDFIndRef* savedRef = pageRef_;
        if (FindPage(current_) == page_) node = parent_;
        parent_ = savedParent;
        pageRef_ = savedRef;
    }
    for (; node; node = ParentOf(node)) {
        if (!visited.insert(node).second) break;
        TPDFObject* r = node->Get("Resources");
        if (r && r->AsDictionary()) return r->AsDictionary();
    }
    TPDFDictionary* fresh = pool_.NewDictionary();
    page_->Set("Resources", fresh);
    return fresh;
}

void TPDFPageTree::StoreContent() {
    if (contents_.empty()) return;
    std::string text = contentText_;
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    contents_.back()->SetData(std::move(text), false);
}

namespace {
// Values that can lead to other objects (scalars are skipped without a stack round trip).
inline bool IsWalkable(const TPDFObject* o) {
    const TPDFKind k = o->Kind();
    return k == TPDFKind::pkReference || k == TPDFKind::pkArray || k == TPDFKind::pkDictionary ||
           k == TPDFKind::pkStream;
}
} // namespace

bool TPDFPageTree::Reachability::Has(const TPDFObject* o) const {
    if (all) return true;
    if (!o || !o->indirect) return false;  // direct values belong to their holder
    return marked.count(o->objNumber) != 0;
}

// Marks every indirect object reachable from the trailer without entering the given pages.
// Indirect objects are marked by number (that is how references find them); direct values
// are trees inside their holder and are walked without a mark. A walk that runs far beyond
// the size of the pool (direct values shared in a loop built in memory) gives up and
// declares everything reachable, so nothing is emptied.
TPDFPageTree::Reachability TPDFPageTree::MarkReachable(const std::unordered_set<const TPDFObject*>& barrier) {
    Reachability r;
    // Keyed by number, sized by the objects that exist (never by a number the file chose).
    r.marked.reserve(store_.ObjectListCount() + 16);
    std::size_t budget = pool_.ObjectCount() * 8 + 10000;
    std::vector<TPDFObject*> stack;
    if (store_.Trailer()) stack.push_back(store_.Trailer());
    while (!stack.empty()) {
        if (budget-- == 0) {
            r.all = true;
            return r;
        }
        TPDFObject* o = stack.back();
        stack.pop_back();
        if (!o) continue;
        if (o->indirect) {
            // Pages are indirect dictionaries: only these can be barriers.
            if (o->Kind() == TPDFKind::pkDictionary && barrier.count(o)) continue;
            if (!r.marked.insert(o->objNumber).second) continue;
        }
        switch (o->Kind()) {
        case TPDFKind::pkReference:
            stack.push_back(o->AsReference()->Resolve());
            break;
        case TPDFKind::pkArray:
            for (TPDFObject* item : o->AsArray()->Items())
                if (item && IsWalkable(item)) stack.push_back(item);
            break;
        case TPDFKind::pkDictionary:
            for (const auto& e : o->AsDictionary()->Entries())
                if (e.value && IsWalkable(e.value)) stack.push_back(e.value);
            break;
        case TPDFKind::pkStream:
            stack.push_back(o->AsStream()->Dict());
            break;
        default:
            break;
        }
    }
    return r;
}

void TPDFPageTree::CollectFrom(const std::unordered_set<const TPDFObject*>& pages,
                               std::unordered_set<std::int32_t>& out) {
    std::size_t budget = pool_.ObjectCount() * 8 + 10000;
    std::unordered_set<std::int32_t> seen;
    std::vector<TPDFObject*> stack;
    for (const TPDFObject* p : pages) stack.push_back(const_cast<TPDFObject*>(p));
    while (!stack.empty() && budget-- > 0) {
        TPDFObject* o = stack.back();
        stack.pop_back();
        if (!o) continue;
        if (o->indirect) {
            if (!seen.insert(o->objNumber).second) continue;
            if (TPDFDictionary* d = o->AsDictionary(); d && !pages.count(o)) {
                const std::string_view type = d->GetNameValue("Type");
                if (type == "Page" || type == "Pages") continue;  // a live page is never collected
            }
            out.insert(o->objNumber);
        }
        switch (o->Kind()) {
        case TPDFKind::pkReference:
            stack.push_back(o->AsReference()->Resolve());
            break;
        case TPDFKind::pkArray:
            for (TPDFObject* item : o->AsArray()->Items())
                if (item && IsWalkable(item)) stack.push_back(item);
            break;
        case TPDFKind::pkDictionary:
            for (const auto& e : o->AsDictionary()->Entries())
                if (e.value && IsWalkable(e.value) && e.key->value != "Parent") stack.push_back(e.value);
            break;
        case TPDFKind::pkStream:
            stack.push_back(o->AsStream()->Dict());
            break;
        default:
            break;
        }
    }
}

void TPDFPageTree::DeletePages(std::int32_t first, std::int32_t count,
                               std::vector<std::pair<std::int32_t, std::int32_t>>* deletedRefs,
                               std::unordered_set<std::int32_t>* deletedOnly) {
    if (!root_ || count <= 0) return;
    const std::int32_t last = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(first) + count - 1, INT32_MAX));
    // Never more numbers than pages found: an inflated range costs nothing.
    const std::int32_t end = std::min(last, static_cast<std::int32_t>(Leaves().size()));
    std::vector<std::int32_t> pages;
    for (std::int32_t n = first; n <= end; ++n) pages.push_back(n);
    DeletePages(pages, deletedRefs, deletedOnly);
}

void TPDFPageTree::DeletePages(const std::vector<std::int32_t>& pageNumbers,
                               std::vector<std::pair<std::int32_t, std::int32_t>>* deletedRefs,
                               std::unordered_set<std::int32_t>* deletedOnly) {
    if (!root_ || pageNumbers.empty()) return;
    const std::int32_t total = CountPages();

    // 1. Every page in order with the /Kids reference that points at it and its parent.
    std::vector<PageSlot> slots;
    WalkPages([&](PageSlot& slot, TPDFArray*, std::size_t) {
        slots.push_back(slot);
        return static_cast<std::int32_t>(slots.size()) < total;
    });
    const std::int32_t found = static_cast<std::int32_t>(slots.size());
    // The pages to delete, ascending, each once, only pages actually found (never up to a
    // /Count the file may inflate).
    std::vector<std::int32_t> gone;
    for (std::int32_t n : pageNumbers)
        if (n >= 1 && n <= found) gone.push_back(n);
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    if (gone.empty()) return;
    std::vector<bool> isGone(static_cast<std::size_t>(found) + 1, false);
    for (std::int32_t n : gone) isGone[static_cast<std::size_t>(n)] = true;

    // 2. Every kept page is selected (its content gains the engine stream, as for any
    // selection). Then everything still reachable from the trailer without entering the
    // deleted pages counts as in use: a resource of a deleted page that a kept page, a
    // form or any other live object still needs is never touched.
    // All pages are handled in one pass: one reachability walk whatever their number.
    for (std::int32_t n = 1; n <= found; ++n)
        if (!isGone[static_cast<std::size_t>(n)]) SelectTreePage(n);

    std::unordered_set<const TPDFObject*> deleted;
    for (std::int32_t n : gone) {
        deleted.insert(slots[n - 1].page);
        if (deletedRefs && slots[n - 1].ref)
            deletedRefs->emplace_back(slots[n - 1].ref->number, slots[n - 1].ref->generation);
    }
    const Reachability reachable = MarkReachable(deleted);

    static const char* const kResourceKinds[] = {"Font", "XObject", "Properties", "ExtGState", "Shading", "ColorSpace"};
    for (std::int32_t n : gone) {
        if (!SelectTreePage(n)) continue;
        // The deleted page's own or inherited resources, without creating any.
        TPDFDictionary* res = nullptr;
        std::unordered_set<const TPDFDictionary*> visited;
        for (TPDFDictionary* d = page_; d && !res; d = ParentOf(d)) {
            if (!visited.insert(d).second) break;
            TPDFObject* r = d->Get("Resources");
            res = r ? r->AsDictionary() : nullptr;
        }
        if (!res) continue;
        for (const char* kind : kResourceKinds) {
            TPDFDictionary* sub = res->GetDictionary(kind);
            if (!sub) continue;
            for (const auto& e : sub->Entries()) {
                try {
                    TPDFObject* v = resolve(e.value);
                    TPDFStream* s = v ? v->AsStream() : nullptr;
                    if (s && !reachable.Has(s)) s->SetData("123", false);
                } catch (...) {
                    // A stream that cannot be emptied is left alone.
                }
            }
        }
    }

    // Everything the deleted pages lead to (their own object, content with its engine stream,
    // resources, annotations), for the writer to leave out what nothing alive reaches any more.
    if (deletedOnly) CollectFrom(deleted, *deletedOnly);

    // 3. Empty the content of the deleted pages. Content that a kept page (or anything else
    // alive) still uses is left whole: such a page is only unlinked.
    for (std::int32_t n : gone) {
        if (!SelectTreePage(n)) continue;
        reuseAnySize_ = true;
        TPDFObject* c = page_->Get("Contents");
        TPDFArray* arr = c ? c->AsArray() : nullptr;
        if (!arr || contents_.empty()) continue;
        bool shared = reachable.Has(arr);
        for (TPDFStream* s : contents_) shared = shared || reachable.Has(s);
        if (shared) continue;
        TPDFStream* firstStream = contents_.front();
        firstStream->Dict()->Set("LC", pool_.SharedName("kVmr"));
        for (std::size_t i = contents_.size(); i-- > 1;) {
            contents_[i]->SetData(std::string(), false);
            arr->Delete(i);
        }
        firstStream->SetData(std::string(), false);
        contents_.resize(1);
        contentText_.clear();
    }

    // 4. Unlink the deleted pages from their parents (each /Kids array rebuilt once) and
    // lower /Count up the tree.
    std::unordered_map<TPDFDictionary*, std::unordered_set<const TPDFObject*>> unlink;
    for (std::int32_t n : gone) {
        const PageSlot& slot = slots[static_cast<std::size_t>(n - 1)];
        if (slot.ref && slot.parent) unlink[slot.parent].insert(slot.ref);
    }
    for (auto& [parent, refs] : unlink) {
        TPDFArray* kids = parent->GetArray("Kids");
        if (!kids) continue;
        std::int64_t removed = 0;
        for (std::size_t i = kids->Count(); i-- > 0;) {
            if (!refs.count(kids->Items()[i])) continue;
            kids->Delete(i);
            ++removed;
        }
        std::unordered_set<const TPDFDictionary*> visited;
        for (TPDFDictionary* node = parent; node; node = ParentOf(node)) {
            if (!visited.insert(node).second) break;
            TPDFObject* cnt = node->Get("Count");
            if (cnt && cnt->AsNumeric() && cnt->AsNumeric()->value > 0)
                cnt->AsNumeric()->SetValue(std::max<double>(0, cnt->AsNumeric()->value - static_cast<double>(removed)));
        }
    }
    cache_.clear();
    leavesValid_ = false;
    if (current_ > CountPages()) current_ = 0;
}

} // namespace pdfedit
