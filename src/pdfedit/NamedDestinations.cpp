/*
 * Walks the /Dests name tree depth first with one DestinationPruner. The pruner carries the
 * deleted page numbers, the detached set it fills and the nodes already visited. Prune drops
 * name/destination pairs whose page reference is deleted and recurses into kids. It reports
 * whether a node still holds anything, so a parent unlinks an emptied kid and /Limits are rebuilt
 * on the way back up. PruneDictionary does the same for the flat /Dests dictionary.
 */
#include "NamedDestinations.h"

#include "PdfObjects.h"
#include "PdfStructure.h"

namespace pdfedit {
namespace {

// Nodes deeper than this, like nodes already seen, are reported as holding entries, so they and
// everything below them stay unchanged.
constexpr int kMaxTreeDepth = 64;

class DestinationPruner {
public:
    DestinationPruner(const std::unordered_set<std::int32_t>& deleted, std::unordered_set<std::int32_t>& detached)
        : deleted_(deleted), detached_(detached) {}

    // A destination (an array whose first item names the page, or a dictionary with it in /D)
    // whose page is one of the deleted ones.
    bool IntoDeletedPage(TPDFObject* dest) const {
        // A reference is followed once, and a dictionary's /D is followed again. For example, /D
        // [12 0 R /Fit] with 12 deleted gives true. A page given as a plain integer is not a
        // reference and never matches.
        dest = Resolved(dest);
        if (TPDFDictionary* d = dest ? dest->AsDictionary() : nullptr)
            dest = Resolved(d->Get("D", false));
        const TPDFArray* arr = dest ? dest->AsArray() : nullptr;
        const TPDFObject* page = arr ? arr->Item(0) : nullptr;
        const TPDFIndRef* ref = page ? page->AsReference() : nullptr;
        return ref && deleted_.count(ref->number);
    }

    // Prunes one name-tree node; true when it still holds an entry (or could not be walked).
    bool Prune(TPDFDictionary* node, int depth, bool root) {
        if (depth > kMaxTreeDepth || !seen_.insert(node).second)
            return true;
        bool changed = false;
        TPDFArray* names = node->GetArray("Names");
        if (names) {
            // Pairs are walked from the last down so that deletions never shift pairs not yet
            // visited. The value at 2i+1 is deleted before its key at 2i for the same reason. With
            // six items, i runs 2, 1, 0, and an odd trailing item is never looked at.
            for (std::size_t i = names->Count() / 2; i-- > 0;) {
                if (!IntoDeletedPage(names->Item(2 * i + 1)))
                    continue;
                Detach(names->Item(2 * i + 1));
                names->Delete(2 * i + 1);
                names->Delete(2 * i);
                changed = true;
            }
        }
        TPDFArray* kids = node->GetArray("Kids");
        if (kids) {
            for (std::size_t i = kids->Count(); i-- > 0;) {
                TPDFObject* kid = Resolved(kids->Item(i));
                TPDFDictionary* child = kid ? kid->AsDictionary() : nullptr;
                // A kid that is not a dictionary is kept as it is. A child whose Prune returns
                // false was emptied and is unlinked here.
                if (!child || Prune(child, depth + 1, false))
                    continue;
                Detach(kids->Item(i));
                kids->Delete(i);
                changed = true;
            }
        }
        // A leaf must keep at least one whole pair to count as holding. A node with neither array
        // returns true and is kept. For the root, the result is ignored, so an empty root stays.
        const bool holds = (names && names->Count() >= 2) || (kids && kids->Count() > 0);
        if (changed && holds && !root)
            UpdateLimits(*node, names, kids);
        return holds || (!names && !kids);
    }

    // The old-style /Dests dictionary: name -> destination.
    void PruneDictionary(TPDFDictionary* dests) {
        std::vector<std::string> gone;
        for (const auto& e : dests->Entries())
            if (e.key && IntoDeletedPage(e.value))
                gone.push_back(e.key->value);
        for (const std::string& key : gone) {
            Detach(dests->Get(key, false));
            dests->RemoveAndRelease(key);
        }
    }

private:
    static TPDFObject* Resolved(TPDFObject* o) { return o && o->AsReference() ? o->AsReference()->Resolve() : o; }

    void Detach(const TPDFObject* o) {
        if (const TPDFIndRef* ref = o ? o->AsReference() : nullptr)
            detached_.insert(ref->number);
    }

    // /Limits [first last] from the keys that remain (a leaf) or the kids' own limits.
    static void UpdateLimits(TPDFDictionary& node, TPDFArray* names, TPDFArray* kids) {
        TPDFObject* first = nullptr;
        TPDFObject* last = nullptr;
        if (names && names->Count() >= 2) {
            first = names->ItemResolved(0);
            // This is the key of the last pair: with six items, index (6/2 - 1) * 2 = 4.
            last = names->ItemResolved((names->Count() / 2 - 1) * 2);
        } else if (kids && kids->Count() > 0) {
            auto limit = [](TPDFObject* kid, std::size_t at) -> TPDFObject* {
                TPDFDictionary* d = kid ? kid->AsDictionary() : nullptr;
                TPDFArray* limits = d ? d->GetArray("Limits") : nullptr;
                return limits ? limits->ItemResolved(at) : nullptr;
            };
            first = limit(kids->ItemResolved(0), 0);
            last = limit(kids->ItemResolved(kids->Count() - 1), 1);
        }
        const TPDFString* a = first ? first->AsString() : nullptr;
        const TPDFString* b = last ? last->AsString() : nullptr;
        // New /Limits are set only on a node that already had them, and only when both bounds are
        // strings.
        if (!a || !b || !node.Has("Limits"))
            return;
        TPDFStructure& pool = *node.Owner();
        TPDFArray* limits = pool.NewArray();
        limits->Add(pool.NewString(a->value, a->mode));
        limits->Add(pool.NewString(b->value, b->mode));
        node.Set("Limits", limits);
    }

    const std::unordered_set<std::int32_t>& deleted_;
    std::unordered_set<std::int32_t>& detached_;
    std::unordered_set<const TPDFObject*> seen_;
};

} // namespace

void RemoveDestinationsIntoPages(TPDFDictionary* catalog, const std::unordered_set<std::int32_t>& deletedPages,
                                 std::unordered_set<std::int32_t>& detached)
{
    if (!catalog || deletedPages.empty())
        return;
    DestinationPruner pruner(deletedPages, detached);
    if (TPDFDictionary* names = catalog->GetDictionary("Names"))
        if (TPDFDictionary* root = names->GetDictionary("Dests"))
            pruner.Prune(root, 0, true);
    if (TPDFDictionary* dests = catalog->GetDictionary("Dests"))
        pruner.PruneDictionary(dests);
}

} // namespace pdfedit
