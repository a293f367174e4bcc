#include "DocumentCheck.h"

#include "DocumentWriter.h"
#include "Filters.h"
#include "Flate.h"
#include "PageTree.h"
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

// The engine's own walk stops at this depth; the check follows it exactly.
constexpr int kEngineTreeDepth = 256;
// Inherited page attributes (found on the page or up its /Parent chain).
constexpr std::string_view kInherited[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

std::string MiB(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

TPDFObject* Resolve(TPDFObject* o) {
    if (o && o->AsReference()) return o->AsReference()->Resolve();
    return o;
}

bool IsImageCodec(std::string_view name) {
    return name == "DCTDecode" || name == "DCT" || name == "JPXDecode" || name == "JBIG2Decode" ||
           name == "CCITTFaxDecode" || name == "CCF";
}

// The filter names of a stream dictionary with the parameter dictionary of each.
struct FilterStep {
    std::string name;
    const TPDFDictionary* parms = nullptr;
};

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
    cs = Resolve(cs);
    if (!cs || depth > 4) return 4;
    if (TPDFName* n = cs->AsName()) {
        const std::string_view v = n->value;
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
        return ColourComponents(head, depth + 1);
    }
    return 4;
}

// Bytes an image needs decoded: its samples, or 4 bytes per pixel as the renderer holds it.
double ImageBytes(const TPDFDictionary& d) {
    const double w = d.GetNumber("Width", 0), h = d.GetNumber("Height", 0);
    if (!(w > 0) || !(h > 0)) return 0;   // the renderer draws nothing for it
    const bool mask = d.Get("ImageMask") && d.Get("ImageMask")->AsBoolean() && d.Get("ImageMask")->AsBoolean()->value;
    const double bpc = mask ? 1 : std::clamp(d.GetNumber("BitsPerComponent", 8), 1.0, 16.0);
    const double comps = mask ? 1 : ColourComponents(d.Get("ColorSpace", false));
    const double samples = std::ceil(w * comps * bpc / 8) * h;
    return std::max(samples, w * h * 4);
}

bool IsMetadata(const TPDFDictionary& d) {
    return d.TypeName() == "Metadata" || d.GetNameValue("Subtype") == "XML";
}

// The page-tree walk, mirroring the engine's (same order, same visited rule, same depth bound),
// noting everything that makes the tree unsound for a reader that trusts it.
class TreeWalk {
public:
    TreeWalk(TPDFDictionary* root, int maxCleanDepth) : maxCleanDepth_(maxCleanDepth) {
        if (root) Walk(root);
    }
    std::vector<TPDFIndRef*> pages;   // the /Kids references of the pages, in page order
    std::vector<std::string> faults;

private:
    struct Frame {
        TPDFDictionary* node;
        TPDFArray* kids;
        std::size_t next;
        std::size_t firstPage;   // pages.size() when the node was entered
    };

    void Fault(std::string text) {
        if (faults.size() < 8 && std::find(faults.begin(), faults.end(), text) == faults.end())
            faults.push_back(std::move(text));
    }

    static std::string Name(const TPDFObject* o) {
        return o->indirect ? "object " + std::to_string(o->objNumber) : "a direct node";
    }

    void Walk(TPDFDictionary* root) {
        std::unordered_set<const TPDFObject*> visitedKids, visitedNodes, visitedPages;
        std::vector<Frame> stack;
        auto push = [&](TPDFDictionary* node) {
            TPDFArray* kids = node->GetArray("Kids");
            if (!kids) {
                Fault("page tree node " + Name(node) + " has no /Kids array");
                return;
            }
            if (stack.size() >= static_cast<std::size_t>(kEngineTreeDepth)) {
                Fault("the page tree is deeper than " + std::to_string(kEngineTreeDepth) + " levels");
                return;
            }
            if (!visitedKids.insert(kids).second || !visitedNodes.insert(node).second) {
                Fault("page tree node " + Name(node) + " is reached more than once (a cycle or a shared node)");
                return;
            }
            if (stack.size() >= static_cast<std::size_t>(maxCleanDepth_))
                Fault("the page tree is deeper than " + std::to_string(maxCleanDepth_) + " levels");
            if (kids->IsChanged()) Fault("page tree node " + Name(node) + " lists broken or repeated kids");
            stack.push_back({node, kids, 0, pages.size()});
        };
        push(root);
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next >= f.kids->Count()) {
                CheckCount(f);
                stack.pop_back();
                continue;
            }
            TPDFObject* item = f.kids->Item(f.next++);
            TPDFIndRef* ref = item ? item->AsReference() : nullptr;
            if (!ref) {
                Fault("page tree node " + Name(f.node) + " lists an item that is not a reference");
                continue;
            }
            TPDFObject* target = ref->Resolve();
            TPDFDictionary* dict = target ? target->AsDictionary() : nullptr;
            if (!dict) {
                Fault("page tree node " + Name(f.node) + " lists an object that is not a dictionary");
                continue;
            }
            const std::string_view type = dict->TypeName();
            const bool isNode = type == "Pages" || (type.empty() && dict->Has("Kids"));
            const bool isPage = type == "Page" || (type.empty() && !dict->Has("Kids"));
            if (isNode) {
                push(dict);   // invalidates f
            } else if (isPage) {
                if (!visitedPages.insert(dict).second) Fault("page " + Name(dict) + " is listed more than once");
                if (dict->Has("Kids")) Fault("page " + Name(dict) + " has /Kids");
                pages.push_back(ref);
            } else {
                Fault("page tree node " + Name(f.node) + " lists an object of /Type /" + std::string(type));
            }
        }
    }

    void CheckCount(const Frame& f) {
        const std::size_t below = pages.size() - f.firstPage;
        TPDFObject* count = Resolve(f.node->Get("Count", false));
        TPDFNumeric* n = count ? count->AsNumeric() : nullptr;
        if (!n || n->value != static_cast<double>(below))
            Fault("page tree node " + Name(f.node) + " states /Count " +
                  (n ? std::to_string(static_cast<long long>(std::clamp(n->value, -1e18, 1e18))) : std::string("(none)")) +
                  " for " + std::to_string(below) + " pages");
    }

    int maxCleanDepth_;
};

// The value of an inherited attribute for `page`: its own, else the nearest up /Parent.
TPDFObject* InheritedValue(TPDFDictionary* page, std::string_view key) {
    std::unordered_set<const TPDFDictionary*> seen;
    for (TPDFDictionary* d = page; d && seen.insert(d).second && seen.size() <= kEngineTreeDepth;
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
        for (std::string_view key : kInherited)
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
        kids->Add(pool.NewReference(pages[i]->number, pages[i]->generation));
    }
    root->Set("Type", pool.SharedName("Pages"));
    root->Set("Kids", kids);
    root->Set("Count", pool.NewNumber(static_cast<double>(kids->Count())));
    root->Remove("Parent");
    doc.AttachPageTree(catalog, root);
}

class Checker {
public:
    Checker(TPDFDocument& doc, const DocumentCheckLimits& limits) : doc_(doc), limits_(limits) {}

    // Measures every stream of the document; false (with result filled in) on a refusal.
    bool MeasureStreams(DocumentCheckResult& result, bool& dropMetadata) {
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

DocumentCheckResult Check(std::string_view bytes, std::string_view password, const DocumentCheckLimits& limits) {
    DocumentCheckResult result;
    TPDFDocument doc;
    const std::uint8_t opened = doc.LoadFromData(std::string(bytes), password);
    if (opened != lrOpened) {
        result.cause = opened == lrNeedsPassword ? CheckCause::ccPassword : CheckCause::ccNotPdf;
        result.detail = opened == lrNeedsPassword ? "the PDF is protected by a password"
                                                  : "the engine cannot read it as a PDF";
        return result;
    }
    result.signedFields = SignedSignatureFields(doc);
    TPDFDictionary* catalog = doc.Catalog();
    TPDFDictionary* root = doc.PagesRoot();
    const TreeWalk walk(root, limits.maxCleanDepth);
    result.pageCount = static_cast<std::int32_t>(std::min<std::size_t>(walk.pages.size(), INT32_MAX));

    Checker checker(doc, limits);
    bool dropMetadata = false;
    if (!checker.MeasureStreams(result, dropMetadata) || !checker.MeasurePages(walk.pages, result)) return result;

    std::vector<std::string> repairs = walk.faults;
    // The engine corrects /Count values and flattens looped or too deep trees as it loads, so
    // the walk above may see a sound tree where the file's own bytes are not: the renderer,
    // which reads those bytes, then needs the corrected copy as well.
    const bool treeCorrected = doc.PageTree().TreeCorrectedOnLoad();
    if (treeCorrected && walk.faults.empty())
        repairs.push_back("the page tree's /Count entries or structure disagree with the pages found");
    if (dropMetadata) repairs.push_back("the metadata stream decodes to more than " + MiB(limits.metadataBudget) +
                                        " and is left out");
    if (repairs.empty()) {
        result.outcome = CheckOutcome::coClean;
        return result;
    }
    if ((!walk.faults.empty() || treeCorrected) && catalog && root) FlattenTree(doc, catalog, root, walk.pages);
    if (dropMetadata && catalog) catalog->Remove("Metadata");
    std::ostringstream out;
    if (!SaveToStream(doc, out).ok) {
        result.cause = CheckCause::ccRepairFailed;
        result.detail = "the damaged page tree cannot be repaired";
        return result;
    }
    result.outcome = CheckOutcome::coRepaired;
    result.repaired = std::move(out).str();
    for (const std::string& r : repairs) result.detail += (result.detail.empty() ? "" : "\n") + r;
    return result;
}

} // namespace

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
