/*
 * Decides whether a PDF stays within the renderer's memory budgets, and builds a repaired copy
 * when its page tree or metadata needs one. CheckDocument runs everything at once: it opens the
 * document, walks the page tree with TreeWalk, lets Checker measure every stream and then each
 * page's content total, and lets FinishCheck mark it clean or flatten the tree, drop oversized
 * catalog metadata and save the result. StagedDocumentCheck does the same in stages. Opening
 * measures the structure streams, everything reachable from the trailer, and the first page; later
 * pages are measured on request. A set of cleared objects shared by all walks means each object is
 * measured at most once. Exceptions become ccNotPdf refusals.
 */
#include "DocumentCheck.h"

#include "DocumentWriter.h"
#include "Filters.h"
#include "Flate.h"
#include "PageTree.h"
#include "PageTreeWalk.h"
#include "PdfDocument.h"
#include "SignatureFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace pdfedit {
namespace {

// Whole mebibytes, rounded down: 3,000,000 bytes prints as "2 MiB".
std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Follows one indirect reference. Direct objects and null pass through.
TPDFObject* Resolve(TPDFObject* o) {
    if (o && o->AsReference()) return o->AsReference()->Resolve();
    return o;
}

// Image codecs are never decoded for measuring. MeasureDecodedSize counts the bytes that reach
// such a step, not its output. "DCT" and "CCF" are the abbreviated forms also accepted here.
bool IsImageCodec(std::string_view name) {
    return name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "JBIG2Decode" ||
           name == "CCITTFaxDecode" || name == "CCF";
}

// The filter names of a stream dictionary with the parameter dictionary of each.
struct FilterStep {
    std::string name;
    const TPDFDictionary* parms = nullptr;
};

// /DecodeParms wins over the short /DP. A parameter array is matched to the filter array by index,
// and the original index i is used even after skipping non-name filters, so parameters stay
// aligned. A single dictionary applies only to the first filter.
std::vector<FilterStep> FilterSteps(const TPDFDictionary& dict) {
    std::vector<FilterStep> steps;
    TPDFObject* filter = dict.Get("Filter", true);
    if (!filter) return steps;
    TPDFObject* parms = dict.Has("DecodeParms") ? dict.Get("DecodeParms", true) : dict.Get("DP", true);
    auto parmsAt = [&](std::size_t i) -> const TPDFDictionary* {
        if (!parms) return nullptr;
        if (TPDFArray* pa = parms->AsArray()) {
            TPDFObject* d = pa->ItemResolved(i);
            return d ? d->AsDictionary() : nullptr;
        }
        return i == 0 ? parms->AsDictionary() : nullptr;
    };
    if (TPDFName* n = filter->AsName()) {
        steps.push_back({n->value, parmsAt(0)});
    } else if (TPDFArray* arr = filter->AsArray()) {
        for (std::size_t i = 0; i < arr->Count(); ++i) {
            TPDFObject* f = arr->ItemResolved(i);
            if (TPDFName* n = f ? f->AsName() : nullptr) steps.push_back({n->value, parmsAt(i)});
        }
    }
    return steps;
}

// Components of an image's colour space (4 when it cannot be told: the largest common one).
double ColourComponents(TPDFObject* cs, int depth = 0) {
    // The depth bound stops a chain of array heads that keeps naming further colour spaces.
    cs = Resolve(cs);
    if (!cs || depth > 4) return 4;
    if (TPDFName* n = cs->AsName()) {
        const std::string_view v = n->value;
        // Indexed and Pattern count one component, because each sample is a single index or the
        // pattern colour space holds no samples itself.
        if (v == "DeviceGray" || v == "G" || v == "CalGray" || v == "Indexed" || v == "I" || v == "Pattern")
            return 1;
        if (v == "DeviceRGB" || v == "RGB" || v == "CalRGB" || v == "Lab") return 3;
        return 4;
    }
    if (TPDFArray* a = cs->AsArray()) {
        TPDFObject* head = a->ItemResolved(0);
        const std::string_view family = head && head->AsName() ? std::string_view(head->AsName()->value) : "";
        if (family == "ICCBased") {
            TPDFObject* profile = a->ItemResolved(1);
            if (TPDFStream* s = profile ? profile->AsStream() : nullptr) {
                const int n = s->Dict()->GetInteger("N", 4);
                return n >= 1 && n <= 32 ? n : 4;
            }
            return 4;
        }
        if (family == "DeviceN") {
            TPDFObject* names = a->ItemResolved(1);
            return names && names->AsArray() ? std::max<double>(1, double(names->AsArray()->Count())) : 4;
        }
        if (family == "Indexed" || family == "I" || family == "Separation" || family == "CalGray") return 1;
        if (family == "CalRGB" || family == "Lab") return 3;
        // An unknown family recurses on its head, so [/DeviceRGB] gives 3. An unknown name gives
        // the fallback 4.
        return ColourComponents(head, depth + 1);
    }
    return 4;
}

// Bytes an image needs decoded: its samples, or 4 bytes per pixel as the renderer holds it.
double ImageBytes(const TPDFDictionary& d) {
    // Example: a 1000 x 1000 RGB image at 8 bits gives samples of ceil(1000·3·8/8)·1000 =
    // 3,000,000. Four bytes per pixel gives 4,000,000, so the larger value, 4,000,000, is
    // returned.
    const double w = d.GetNumber("Width", 0), h = d.GetNumber("Height", 0);
    if (!(w > 0) || !(h > 0)) return 0;   // the renderer draws nothing for it
    // A mask counts only when /ImageMask is a true boolean. Masks are then one component of one
    // bit.
    const bool mask = d.Get("ImageMask") && d.Get("ImageMask")->AsBoolean() && d.Get("ImageMask")->AsBoolean()->value;
    const double bpc = mask ? 1 : std::clamp(d.GetNumber("BitsPerComponent", 8), 1.0, 16.0);
    const double comps = mask ? 1 : ColourComponents(d.Get("ColorSpace", false));
    const double samples = std::ceil(w * comps * bpc / 8) * h;
    return std::max(samples, w * h * 4);
}

bool IsMetadata(const TPDFDictionary& d) {
    return d.TypeName() == "Metadata" || d.GetNameValue("Subtype") == "XML";
}

// The page-tree walk the engine makes (same order, same visited rule, same depth bound),
// noting everything that makes the tree unsound for a reader that trusts it.
class TreeWalk {
public:
    // The whole walk runs in the constructor. Callers read only the three public vectors
    // afterwards.
    TreeWalk(TPDFDictionary* root, int maxCleanDepth) : maxCleanDepth_(maxCleanDepth) {
        if (root) Walk(root);
    }
    std::vector<TPDFIndRef*> pages;   // the /Kids references of the pages, in page order
    std::vector<const TPDFObject*> nodes;   // the /Pages nodes walked
    std::vector<std::string> faults;

private:
    // Keeps at most 8 distinct messages, so a badly broken tree still gives a short report.
    void Fault(std::string text) {
        if (faults.size() < 8 && std::find(faults.begin(), faults.end(), text) == faults.end())
            faults.push_back(std::move(text));
    }

    static std::string Name(const TPDFObject* o) {
        return o->indirect ? "object " + std::to_string(o->objNumber) : "a direct node";
    }

    void Walk(TPDFDictionary* root) {
        std::unordered_set<const TPDFObject*> visitedPages;
        // When a node is left, pages.size() minus its entry in firstPage is the number of pages
        // under that node, which is then compared with its /Count.
        std::vector<std::size_t> firstPage;   // per entered node: pages.size() when it was entered
        PageTreeWalk walk;
        auto enter = [&](TPDFDictionary* node) {
            // The depth is taken before Enter adds the node, so the root has depth 0. With
            // maxCleanDepth 2, a node two levels below the root is reported but still walked.
            const std::size_t depth = walk.Path().size();
            switch (walk.Enter(node)) {
            // A node that is not entered gets no firstPage entry and is not counted. Its kids are
            // skipped, and the walk goes on with its siblings.
            case PageTreeWalk::Entry::NoKids:
                Fault("page tree node " + Name(node) + " has no /Kids array");
                return;
            case PageTreeWalk::Entry::TooDeep:
                Fault("the page tree is deeper than " + std::to_string(kMaxPageTreeDepth) + " levels");
                return;
            case PageTreeWalk::Entry::Repeated:
                Fault("page tree node " + Name(node) + " is reached more than once (a cycle or a shared node)");
                return;
            case PageTreeWalk::Entry::Entered:
                break;
            }
            if (depth >= static_cast<std::size_t>(maxCleanDepth_))
                Fault("the page tree is deeper than " + std::to_string(maxCleanDepth_) + " levels");
            if (walk.Path().back().kids->IsChanged())
                Fault("page tree node " + Name(node) + " lists broken or repeated kids");
            firstPage.push_back(pages.size());
            nodes.push_back(node);
        };
        // Entering and leaving nest, so firstPage.back() belongs to the frame being left.
        auto leave = [&](const PageTreeWalk::Frame& f) {
            CheckCount(f.node, pages.size() - firstPage.back());
            firstPage.pop_back();
        };
        enter(root);
        while (walk.Next(leave)) {
            TPDFObject* item = walk.Item();
            TPDFIndRef* ref = item ? item->AsReference() : nullptr;
            if (!ref) {
                Fault("page tree node " + Name(walk.Node()) + " lists an item that is not a reference");
                // A bad item does not count as a page. The walk continues with the next kid.
                continue;
            }
            TPDFObject* target = ref->Resolve();
            TPDFDictionary* dict = target ? target->AsDictionary() : nullptr;
            if (!dict) {
                Fault("page tree node " + Name(walk.Node()) + " lists an object that is not a dictionary");
                continue;
            }
            switch (ClassifyPageTreeNode(dict)) {
            case PageTreeNodeKind::Node:
                enter(dict);
                break;
            case PageTreeNodeKind::Page:
                // A page listed twice is still appended again, so it counts toward /Count and
                // appears twice in a flattened tree.
                if (!visitedPages.insert(dict).second) Fault("page " + Name(dict) + " is listed more than once");
                if (dict->Has("Kids")) Fault("page " + Name(dict) + " has /Kids");
                pages.push_back(ref);
                break;
            case PageTreeNodeKind::Other:
                Fault("page tree node " + Name(walk.Node()) + " lists an object of /Type /" +
                      std::string(dict->TypeName()));
                break;
            }
        }
    }

    void CheckCount(TPDFDictionary* node, std::size_t below) {
        TPDFObject* count = Resolve(node->Get("Count", false));
        TPDFNumeric* n = count ? count->AsNumeric() : nullptr;
        // /Count must equal the number of pages found exactly; a missing or non-numeric entry
        // prints "(none)". The printed value is clamped so that the conversion to long long stays
        // in range.
        if (!n || n->value != static_cast<double>(below))
            Fault("page tree node " + Name(node) + " states /Count " +
                  (n ? std::to_string(static_cast<long long>(std::clamp(n->value, -1e18, 1e18))) : std::string("(none)")) +
                  " for " + std::to_string(below) + " pages");
    }

    int maxCleanDepth_;
};

// The value of an inherited attribute for `page`: its own, else the nearest up /Parent.
TPDFObject* InheritedValue(TPDFDictionary* page, std::string_view key) {
    // The seen set and the depth bound both stop the climb, so a /Parent loop ends. The value is
    // returned as stored and may be a reference.
    std::unordered_set<const TPDFDictionary*> seen;
    for (TPDFDictionary* d = page; d && seen.insert(d).second && seen.size() <= kMaxPageTreeDepth;
         d = d->GetDictionary("Parent")) {
        if (TPDFObject* v = d->Get(key, false)) return v;
    }
    return nullptr;
}

// Rebuilds the tree as one /Pages node listing `pages` in order; every page takes its inherited
// attributes itself and names the root as its parent.
void FlattenTree(TPDFDocument& doc, TPDFDictionary* catalog, TPDFDictionary* root,
                 const std::vector<TPDFIndRef*>& pages) {
    TPDFStructure& pool = doc.Pool();
    // The root must be indirect, because every page's /Parent will reference it.
    if (!root->indirect) {
        doc.AddIndirectObject(root, true);
        catalog->Set("Pages", pool.NewReference(root->objNumber, root->objGeneration));
    }
    // Attributes are gathered for every page before any /Parent changes.
    std::vector<std::vector<std::pair<std::string_view, TPDFObject*>>> inherited(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        TPDFObject* target = pages[i]->Resolve();
        TPDFDictionary* page = target ? target->AsDictionary() : nullptr;
        if (!page) continue;
        for (std::string_view key : kInheritedPageKeys)
            if (!page->Get(key, false))
                if (TPDFObject* v = InheritedValue(page, key)) inherited[i].push_back({key, v});
    }
    TPDFArray* kids = pool.NewArray();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        TPDFObject* target = pages[i]->Resolve();
        TPDFDictionary* page = target ? target->AsDictionary() : nullptr;
        if (!page) continue;
        for (auto& [key, value] : inherited[i])
            page->Set(key, value->AsReference()
                               ? pool.NewReference(value->AsReference()->number, value->AsReference()->generation)
                               : pool.ParseObject(value->ToText()));
        page->Set("Parent", pool.NewReference(root->objNumber, root->objGeneration));
        page->Set("Type", pool.SharedName("Page"));
        page->Remove("Kids");
        // Pages whose reference does not resolve to a dictionary are left out. A page listed twice
        // gets two entries.
        kids->Add(pool.NewReference(pages[i]->number, pages[i]->generation));
    }
    root->Set("Type", pool.SharedName("Pages"));
    root->Set("Kids", kids);
    // /Count is taken from the rebuilt /Kids, so it always matches what was listed.
    root->Set("Count", pool.NewNumber(static_cast<double>(kids->Count())));
    root->Remove("Parent");
    doc.AttachPageTree(catalog, root);
}

class Checker {
public:
    Checker(TPDFDocument& doc, const DocumentCheckLimits& limits) : doc_(doc), limits_(limits) {}

    // Measures every stream of the document; false (with result filled in) on a refusal.
    bool MeasureStreams(DocumentCheckResult& result, bool& dropMetadata) {
        // Images are judged by their computed decoded size, without decoding them. Oversized
        // metadata never refuses; only the catalog's own stream sets dropMetadata, and others are
        // just noted. Every other stream's size is kept in sizes_ for MeasurePages. The method
        // stops at the first stream over budget.
        const std::vector<TPDFIndObj*> entries = doc_.Objects();
        for (TPDFIndObj* e : entries) {
            TPDFObject* obj = doc_.LoadEntry(*e);
            TPDFStream* s = obj ? obj->AsStream() : nullptr;
            if (!s) continue;
            const TPDFDictionary& d = *s->Dict();
            const std::string name = "object " + std::to_string(e->number);
            if (d.GetNameValue("Subtype") == "Image") {
                const double bytes = ImageBytes(d);
                if (bytes > static_cast<double>(limits_.imageBudget)) {
                    result.cause = CheckCause::ccImageTooLarge;
                    result.detail = name + " is an image of " + std::to_string(d.GetInteger("Width", 0)) + " x " +
                                    std::to_string(d.GetInteger("Height", 0)) + " pixels, more than " +
                                    MiB(limits_.imageBudget) + " decoded";
                    return false;
                }
                continue;
            }
            if (IsMetadata(d)) {
                if (MeasureDecodedSize(d, s->Data(), limits_.metadataBudget) > limits_.metadataBudget) {
                    if (doc_.Catalog() && Resolve(doc_.Catalog()->Get("Metadata", false)) == s) dropMetadata = true;
                    metadataDropped_.push_back(name);
                }
                continue;
            }
            const std::size_t size = MeasureDecodedSize(d, s->Data(), limits_.streamBudget);
            sizes_[s] = size;
            if (size > limits_.streamBudget) {
                result.cause = CheckCause::ccStreamTooLarge;
                result.detail = name + " decodes to more than " + MiB(limits_.streamBudget);
                return false;
            }
        }
        return true;
    }

    // The content streams of each page together stay within the stream budget.
    bool MeasurePages(const std::vector<TPDFIndRef*>& pages, DocumentCheckResult& result) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            TPDFObject* target = pages[i]->Resolve();
            TPDFDictionary* page = target ? target->AsDictionary() : nullptr;
            TPDFObject* contents = page ? Resolve(page->Get("Contents", false)) : nullptr;
            if (!contents) continue;
            double total = 0;
            auto add = [&](TPDFObject* o) {
                TPDFStream* s = o ? o->AsStream() : nullptr;
                auto it = s ? sizes_.find(s) : sizes_.end();
                if (it != sizes_.end()) total += static_cast<double>(it->second);
            };
            if (TPDFArray* a = contents->AsArray()) {
                for (std::size_t k = 0; k < a->Count(); ++k) add(a->ItemResolved(k));
            } else {
                add(contents);
            }
            if (total > static_cast<double>(limits_.streamBudget)) {
                result.cause = CheckCause::ccStreamTooLarge;
                result.detail = "the content of page " + std::to_string(i + 1) + " decodes to more than " +
                                MiB(limits_.streamBudget);
                return false;
            }
        }
        return true;
    }

    const std::vector<std::string>& MetadataDropped() const { return metadataDropped_; }

private:
    TPDFDocument& doc_;
    const DocumentCheckLimits& limits_;
    std::unordered_map<const TPDFStream*, std::size_t> sizes_;
    std::vector<std::string> metadataDropped_;
};

// Loads the bytes into `doc` for the check and notes the signed fields; false (with the
// refusal in `result`) when the engine cannot open them.
bool OpenForCheck(TPDFDocument& doc, std::string_view bytes, std::string_view password, DocumentCheckResult& result) {
    const std::uint8_t opened = doc.LoadFromData(std::string(bytes), password);
    // Any load failure other than a password request is reported as not a PDF.
    if (opened != lrOpened) {
        result.cause = opened == lrNeedsPassword ? CheckCause::ccPassword : CheckCause::ccNotPdf;
        result.detail = opened == lrNeedsPassword ? "the PDF is protected by a password"
                                                  : "the engine cannot read it as a PDF";
        return false;
    }
    result.signedFields = SignedSignatureFields(doc);
    return true;
}

// After the streams passed: the document as it is, or the repaired copy the renderer reads.
void FinishCheck(TPDFDocument& doc, const TreeWalk& walk, bool dropMetadata, const DocumentCheckLimits& limits,
                 DocumentCheckResult& result) {
    TPDFDictionary* catalog = doc.Catalog();
    TPDFDictionary* root = doc.PagesRoot();
    // The walk's faults are used as the repair list, and more entries may be added.
    std::vector<std::string> repairs = walk.faults;
    // The engine corrects /Count values and flattens looped or too deep trees as it loads, so
    // the walk may see a sound tree where the file's own bytes are not: the renderer, which
    // reads those bytes, then needs the corrected copy as well.
    const bool treeCorrected = doc.PageTree().TreeCorrectedOnLoad();
    // A single general message is added only when the load corrected the tree but the walk found
    // nothing. Otherwise the walk's own faults describe the problem.
    if (treeCorrected && walk.faults.empty())
        repairs.push_back("the page tree's /Count entries or structure disagree with the pages found");
    if (dropMetadata) repairs.push_back("the metadata stream decodes to more than " + MiB(limits.metadataBudget) +
                                        " and is left out");
    if (repairs.empty()) {
        result.outcome = CheckOutcome::coClean;
        return;
    }
    // The tree is rebuilt only for tree problems. A repair that only removes metadata leaves the
    // tree as loaded and removes the catalog's /Metadata entry.
    if ((!walk.faults.empty() || treeCorrected) && catalog && root) FlattenTree(doc, catalog, root, walk.pages);
    if (dropMetadata && catalog) catalog->Remove("Metadata");
    std::ostringstream out;
    // When saving fails, only the cause and detail are set, and outcome keeps its default value.
    if (!SaveToStream(doc, out).ok) {
        result.cause = CheckCause::ccRepairFailed;
        result.detail = "the damaged page tree cannot be repaired";
        return;
    }
    result.outcome = CheckOutcome::coRepaired;
    result.repaired = std::move(out).str();
    // The repairs become the detail text, one per line.
    for (const std::string& r : repairs) result.detail += (result.detail.empty() ? "" : "\n") + r;
}

// Stages: open, walk the tree, measure streams, measure page totals, finish. Each stage may stop
// with its refusal already written into result.
DocumentCheckResult Check(std::string_view bytes, std::string_view password, const DocumentCheckLimits& limits) {
    DocumentCheckResult result;
    TPDFDocument doc;
    if (!OpenForCheck(doc, bytes, password, result)) return result;
    const TreeWalk walk(doc.PagesRoot(), limits.maxCleanDepth);
    // The page count is clamped to what an int32 can hold.
    result.pageCount = static_cast<std::int32_t>(std::min<std::size_t>(walk.pages.size(), INT32_MAX));
    Checker checker(doc, limits);
    bool dropMetadata = false;
    if (!checker.MeasureStreams(result, dropMetadata) || !checker.MeasurePages(walk.pages, result)) return result;
    FinishCheck(doc, walk, dropMetadata, limits, result);
    return result;
}

// Keys whose value names a page (or page tree node) as a place rather than as something to draw:
// a parent, an annotation's or structure element's page, a destination. The walk from one page
// stops at another page met through them; a page met any other way (named as a resource, say)
// is measured like any other object, since the renderer would read it in that role.
bool IsPageLinkKey(std::string_view key) {
    return key == "Parent" || key == "P" || key == "Pg" || key == "Kids" || key == "Dest" || key == "D";
}

// In a destination array such as [page /XYZ 0 792 0], the second element names the fit kind. This
// marks element 0 as a page.
bool IsDestinationKind(const TPDFObject* o) {
    const TPDFName* n = o ? o->AsName() : nullptr;
    if (!n) return false;
    const std::string_view v = n->value;
    return v == "XYZ" || v == "Fit" || v == "FitH" || v == "FitV" || v == "FitR" || v == "FitB" || v == "FitBH" ||
           v == "FitBV";
}

// Object and cross-reference streams: the renderer decodes them to find the objects of any page,
// so they are measured at once. Found by the containers the object list names and by their
// /Type in the object's own bytes (without loading every object).
std::vector<TPDFIndObj*> StructureStreams(TPDFDocument& doc) {
    // These are the numbers of the object streams that hold compressed objects.
    std::unordered_set<std::int32_t> containers;
    for (const TPDFIndObj* e : doc.Objects())
        if (e->compressed) containers.insert(e->objStmNumber);
    const std::string& source = doc.Source();
    std::vector<TPDFIndObj*> found;
    for (TPDFIndObj* e : doc.Objects()) {
        // For other uncompressed objects, the dictionary text before the first "stream" keyword is
        // searched. The window is the recorded length, or 4096 bytes when none is recorded, and at
        // most 64 KiB. A /XRef or /ObjStm anywhere in that text counts.
        bool structural = !e->compressed && containers.count(e->number) > 0;
        if (!structural && !e->compressed && e->sourceOffset > 0 &&
            static_cast<std::uint64_t>(e->sourceOffset) < source.size()) {
            const std::size_t at = static_cast<std::size_t>(e->sourceOffset);
            const std::size_t span = std::min<std::size_t>(
                source.size() - at, e->sourceLength > 0 ? static_cast<std::size_t>(e->sourceLength) : 4096);
            std::string_view text(source.data() + at, std::min<std::size_t>(span, 1 << 16));
            text = text.substr(0, text.find("stream"));
            structural = text.find("/XRef") != std::string_view::npos || text.find("/ObjStm") != std::string_view::npos;
        }
        if (structural) found.push_back(e);
    }
    return found;
}

} // namespace

// Kept alive between calls, so later pages are measured against the same loaded document and the
// same cleared set.
struct StagedDocumentCheck::State {
    DocumentCheckLimits limits;
    TPDFDocument doc;
    DocumentCheckResult opening;
    std::vector<TPDFIndRef*> pages;
    // Walk uses this set to stop at pages and nodes that are reached through link keys.
    std::unordered_set<const TPDFObject*> treeObjects;   // pages and /Pages nodes
    // Objects everything reachable from which (other pages aside) has passed.
    std::unordered_set<const TPDFObject*> cleared;
    std::unordered_map<const TPDFStream*, std::size_t> sizes;   // measured non-image streams
    std::vector<PageCheckResult> pageResults;
    std::vector<bool> pageChecked;
    PageCheckResult refusedPage;   // the answer for an index out of range or a refused opening
    const TPDFObject* catalogMetadata = nullptr;
    bool dropMetadata = false;

    // Measures every stream reachable from `starts` that no earlier walk has cleared; a page met
    // through a link key is not entered. False with the cause in `out` at the first stream past
    // its budget; on success everything walked counts as cleared.
    bool Walk(const std::vector<TPDFObject*>& starts, PageCheckResult& out) {
        // The stack is explicit, so deep object graphs do not recurse. visited is local to this
        // walk and joins cleared only on success; after a refusal the objects are not cleared, but
        // sizes already recorded remain.
        struct Item {
            TPDFObject* object;
            bool pageLink;
        };
        std::vector<Item> stack;
        for (TPDFObject* o : starts) stack.push_back({o, false});
        std::unordered_set<const TPDFObject*> visited;
        while (!stack.empty()) {
            Item item = stack.back();
            stack.pop_back();
            TPDFObject* o = item.object;
            if (!o) continue;
            if (TPDFIndRef* ref = o->AsReference()) o = ref->Resolve();
            if (!o) continue;
            // Only tree objects stop a link. A non-tree object reached through /P or /Parent, such
            // as a form field's parent, is still walked.
            if (item.pageLink && treeObjects.count(o)) continue;
            // Objects cleared by an earlier walk are not entered again, so a font shared by many
            // pages is measured once.
            if (cleared.count(o) || !visited.insert(o).second) continue;
            if (TPDFStream* s = o->AsStream()) {
                if (!Measure(*s, out)) return false;
                for (const TPDFDictionary::Entry& e : s->Dict()->Entries())
                    stack.push_back({e.value, IsPageLinkKey(e.key->value)});
            } else if (TPDFDictionary* d = o->AsDictionary()) {
                for (const TPDFDictionary::Entry& e : d->Entries())
                    stack.push_back({e.value, IsPageLinkKey(e.key->value)});
            } else if (TPDFArray* a = o->AsArray()) {
                // Element 0 of a destination array is the target page. Every item of an array
                // reached through a link key inherits the link mark too, as in /D [page /Fit].
                const bool destination = a->Count() >= 2 && IsDestinationKind(a->ItemResolved(1));
                for (std::size_t i = 0; i < a->Count(); ++i)
                    stack.push_back({a->Item(i), item.pageLink || (destination && i == 0)});
            }
        }
        cleared.insert(visited.begin(), visited.end());
        return true;
    }

    // Uses the same rules as Checker::MeasureStreams. Metadata never refuses; only the catalog's
    // oversized stream marks the repair.
    bool Measure(const TPDFStream& s, PageCheckResult& out) {
        const TPDFDictionary& d = *s.Dict();
        const std::string name = "object " + std::to_string(s.objNumber);
        if (d.GetNameValue("Subtype") == "Image") {
            if (ImageBytes(d) > static_cast<double>(limits.imageBudget)) {
                out.cause = CheckCause::ccImageTooLarge;
                out.detail = name + " is an image of " + std::to_string(d.GetInteger("Width", 0)) + " x " +
                             std::to_string(d.GetInteger("Height", 0)) + " pixels, more than " +
                             MiB(limits.imageBudget) + " decoded";
                return false;
            }
            return true;
        }
        if (IsMetadata(d)) {
            // The renderer reads no metadata; the catalog's, when too large, leaves the repaired copy.
            if (&s == catalogMetadata && MeasureDecodedSize(d, s.Data(), limits.metadataBudget) > limits.metadataBudget)
                dropMetadata = true;
            return true;
        }
        const std::size_t size = MeasureDecodedSize(d, s.Data(), limits.streamBudget);
        sizes[&s] = size;
        if (size > limits.streamBudget) {
            out.cause = CheckCause::ccStreamTooLarge;
            out.detail = name + " decodes to more than " + MiB(limits.streamBudget);
            return false;
        }
        return true;
    }

    // /Parent is skipped because it leads up into the tree. Inherited /Resources is added because
    // the page may draw with a node's resources.
    PageCheckResult MeasurePage(std::size_t index) {
        PageCheckResult result;
        TPDFObject* target = pages[index]->Resolve();
        TPDFDictionary* page = target ? target->AsDictionary() : nullptr;
        if (!page) return result;
        // The page itself is entered though it is a tree object; resources may come from above it.
        std::vector<TPDFObject*> starts;
        for (const TPDFDictionary::Entry& e : page->Entries())
            if (e.key->value != "Parent") starts.push_back(e.value);
        if (!page->Get("Resources", false))
            if (TPDFObject* inherited = InheritedValue(page, "Resources")) starts.push_back(inherited);
        if (!Walk(starts, result)) return result;
        // Content streams cleared by earlier walks are skipped in this walk, but their sizes are
        // still in sizes, so the total includes them.
        TPDFObject* contents = Resolve(page->Get("Contents", false));
        double total = 0;
        auto add = [&](TPDFObject* o) {
            TPDFStream* s = o ? o->AsStream() : nullptr;
            auto it = s ? sizes.find(s) : sizes.end();
            if (it != sizes.end()) total += static_cast<double>(it->second);
        };
        if (TPDFArray* a = contents ? contents->AsArray() : nullptr) {
            for (std::size_t k = 0; k < a->Count(); ++k) add(a->ItemResolved(k));
        } else {
            add(contents);
        }
        if (total > static_cast<double>(limits.streamBudget)) {
            result.cause = CheckCause::ccStreamTooLarge;
            result.detail = "the content of page " + std::to_string(index + 1) + " decodes to more than " +
                            MiB(limits.streamBudget);
        }
        return result;
    }

    // Order matters: the tree walk fills pages and treeObjects before any Walk, and pageChecked is
    // sized before Page(0), which would otherwise answer with refusedPage.
    void Open(std::string_view bytes, std::string_view password) {
        DocumentCheckResult& result = opening;
        if (!OpenForCheck(doc, bytes, password, result)) return;
        const TreeWalk walk(doc.PagesRoot(), limits.maxCleanDepth);
        result.pageCount = static_cast<std::int32_t>(std::min<std::size_t>(walk.pages.size(), INT32_MAX));
        pages = walk.pages;
        treeObjects.insert(walk.nodes.begin(), walk.nodes.end());
        for (TPDFIndRef* ref : pages)
            if (TPDFObject* p = ref->Resolve()) treeObjects.insert(p);
        if (doc.Catalog()) catalogMetadata = Resolve(doc.Catalog()->Get("Metadata", false));

        PageCheckResult fault;
        std::vector<TPDFObject*> starts;
        // A structure entry that fails to load adds null, which Walk skips.
        for (TPDFIndObj* e : StructureStreams(doc)) starts.push_back(doc.LoadEntry(*e));
        if (doc.Trailer()) starts.push_back(doc.Trailer());
        if (!Walk(starts, fault)) {
            result.cause = fault.cause;
            result.detail = std::move(fault.detail);
            return;
        }
        pageResults.resize(pages.size());
        pageChecked.assign(pages.size(), false);
        // The first page is measured while opening, so a refused first page refuses the whole
        // document.
        if (!pages.empty()) {
            const PageCheckResult& first = Page(0);
            if (first.cause != CheckCause::ccNone) {
                result.cause = first.cause;
                result.detail = first.detail;
                return;
            }
        }
        // dropMetadata reflects only the walks made so far. The trailer walk reaches the catalog's
        // /Metadata through /Root.
        FinishCheck(doc, walk, dropMetadata, limits, result);
    }

    // Results are measured once and stored. pageResults is never resized after opening, so the
    // returned reference stays valid as long as this object.
    const PageCheckResult& Page(std::int32_t index) {
        if (opening.cause != CheckCause::ccNone || index < 0 || static_cast<std::size_t>(index) >= pageChecked.size())
            return refusedPage;
        const std::size_t i = static_cast<std::size_t>(index);
        if (!pageChecked[i]) {
            pageResults[i] = MeasurePage(i);
            pageChecked[i] = true;
        }
        return pageResults[i];
    }
};

// refusedPage is set first so that later calls to Page have an answer to return whatever happens
// during opening.
StagedDocumentCheck::StagedDocumentCheck(std::string_view bytes, std::string_view password,
                                         const DocumentCheckLimits& limits)
    : state_(std::make_unique<State>()) {
    state_->limits = limits;
    state_->refusedPage = {CheckCause::ccNotPdf, "the page cannot be checked"};
    try {
        state_->Open(bytes, password);
    } catch (...) {
        // Reset so that fields filled before the exception, such as the page count or signed
        // fields, are not reported.
        state_->opening = DocumentCheckResult();
        state_->opening.cause = CheckCause::ccNotPdf;
        state_->opening.detail = "the engine cannot read it as a PDF";
    }
}

StagedDocumentCheck::~StagedDocumentCheck() = default;

DocumentCheckResult& StagedDocumentCheck::Opening() { return state_->opening; }

const PageCheckResult& StagedDocumentCheck::CheckPage(std::int32_t index) {
    // An exception leaves pageChecked false and the walk's objects uncleared, so the next call
    // measures the page again.
    try {
        return state_->Page(index);
    } catch (...) {
        // An allocation failure while measuring: the page is not shown, and is asked again later.
        static const PageCheckResult failed{CheckCause::ccNotPdf, "the page cannot be checked"};
        return failed;
    }
}

// Uses the default maxCleanDepth. With no catalog, no root or no faults, it returns false and
// leaves the document unchanged. A correction made at load time alone does not trigger a rebuild
// here. The fault list replaces any previous contents of *faults.
bool RepairPageTree(TPDFDocument& doc, std::string* faults) {
    TPDFDictionary* catalog = doc.Catalog();
    TPDFDictionary* root = doc.PagesRoot();
    if (!catalog || !root) return false;
    const TreeWalk walk(root, DocumentCheckLimits{}.maxCleanDepth);
    if (walk.faults.empty()) return false;
    FlattenTree(doc, catalog, root, walk.pages);
    if (faults) {
        faults->clear();
        for (const std::string& f : walk.faults) *faults += (faults->empty() ? "" : "\n") + f;
    }
    return true;
}

// Example: with [/ASCII85Decode /FlateDecode], the ASCII85 step is decoded and the inflated size
// of its output is measured, limited by limit, without being stored. An image codec at any step
// returns the size of that step's input. An intermediate result past limit returns at once.
std::size_t MeasureDecodedSize(const TPDFDictionary& dict, std::string_view raw, std::size_t limit) {
    const std::vector<FilterStep> steps = FilterSteps(dict);
    if (steps.empty()) return raw.size();
    std::string data;
    std::string_view current = raw;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const FilterStep& step = steps[i];
        if (IsImageCodec(step.name)) return current.size();
        const bool last = i + 1 == steps.size();
        if (last && (step.name == "FlateDecode" || step.name == "Fl")) return pdfsyntax::InflatedSize(current, limit);
        // Earlier steps are decoded (each decoder stops at its own cap) so the next one has input.
        data = filters::ApplyFilter(step.name, std::string(current), step.parms);
        if (data.size() > limit) return data.size();
        current = data;
    }
    return current.size();
}

// Any exception during the check becomes a not-a-PDF refusal.
DocumentCheckResult CheckDocument(std::string_view bytes, std::string_view password, const DocumentCheckLimits& limits) {
    try {
        return Check(bytes, password, limits);
    } catch (...) {
        DocumentCheckResult refused;
        refused.cause = CheckCause::ccNotPdf;
        refused.detail = "the engine cannot read it as a PDF";
        return refused;
    }
}

} // namespace pdfedit
