// The merged outline: one top-level entry per source, titled with the source's /Title (else
// the name it was given, its file name), pointing at its first page, with the source's whole
// outline below it. Items keep their titles, destinations, actions, colours, styles and
// open or closed state; their counts are recounted for the copy. A structure element (/SE) is
// left out, as structure trees are not carried.
#include "Quilla.h"
#include "QuillaCarried.h"
#include "Unicode.h"

#include <unordered_set>

namespace quilla {

namespace {

constexpr int kMaxOutlineDepth = 64;

// The copy of one sibling list: its first and last items, and how many of its items show when the
// outline opens.
struct Chain {
    TQuillaDictionaryObject* First = nullptr;
    TQuillaDictionaryObject* Last = nullptr;
    std::int64_t Visible = 0;  // items shown while every closed item stays closed
};

// The keys that link items to each other or count them; the copy rebuilds these for itself (or,
// for /SE, leaves them out) instead of copying them.
bool IsChainKey(const std::string& key)
{
    for (const char* k : {"Parent", "Prev", "Next", "First", "Last", "Count", "SE"})
        if (key == k)
            return true;
    return false;
}

// UTF-8 text as a PDF text string: plain ASCII stays literal, anything else is UTF-16BE.
std::unique_ptr<TQuillaStringObject> TextString(const std::string& utf8)
{
    // Any byte of 0x80 or above means the text is not plain ASCII.
    bool ascii = true;
    for (unsigned char c : utf8)
        ascii = ascii && c < 0x80;
    if (ascii)
        return std::make_unique<TQuillaStringObject>(utf8, false);
    // The FE FF byte order mark, followed by the UTF-16BE text, marks a PDF text string as
    // Unicode.
    const std::string out = "\xFE\xFF" + pdfsyntax::Utf16BeOf(utf8);
    return std::make_unique<TQuillaStringObject>(out, false);
}

// A missing or non-numeric /Count reads as 0, which the callers treat as closed.
std::int64_t CountOf(const TQuilla& doc, TQuillaDictionaryObject& d)
{
    auto* n = AsNumber(doc.Resolve(d.FindStandard("Count")));
    return n ? n->AsInteger() : 0;
}

} // namespace

void TQuilla::ImportOutline(TQuilla& source, SourceState& state, const std::string& name)
{
    TQuillaCarried& carried = Carried();
    // The entry is made even when the source has no outline, so BuildOutlines can still link it or
    // delete it.
    TQuillaDictionaryObject* entry = NewIndirectDictionary();
    state.Created.push_back(entry);
    carried.OutlineEntries.push_back(entry);

    auto* title = source.Info() ? AsString(source.Resolve(source.Info()->FindStandard("Title"))) : nullptr;
    if (title && !title->Value.empty())
        entry->SetItem("Title", std::make_unique<TQuillaStringObject>(title->Value, title->IsHex));
    else
        entry->SetItem("Title", TextString(name));
    // A source with no pages gives an entry without a destination.
    if (source.PagesCount() > 0) {
        const TQuillaPageEntry& first = source.pageTable_.front();
        auto dest = std::make_unique<TQuillaArrayObject>();
        // The page is held as a placeholder until page targets are settled; XYZ with three nulls
        // keeps the viewer's current position and zoom.
        dest->Add(PageTargetLink(state, {first.Number, first.Generation}));
        dest->AddName("XYZ");
        for (int k = 0; k < 3; ++k)
            dest->Add(std::make_unique<TQuillaNullObject>());
        entry->SetItem("Dest", std::move(dest));
    }

    TQuillaDictionaryObject* catalog = source.Catalog();
    TQuillaDictionaryObject* outlines = catalog ? source.ResolveDictionary(catalog->FindStandard("Outlines")) : nullptr;
    if (!outlines)
        return;

    // Shared by every level of the copy, so an item reached again through /Next or /First is
    // neither copied twice nor followed in a loop.
    std::unordered_set<const TQuillaObject*> seen;
    std::function<Chain(TQuillaObject*, TQuillaDictionaryObject*, int)> copyChain =
        [&](TQuillaObject* at, TQuillaDictionaryObject* parent, int depth) {
            Chain chain;
            TQuillaDictionaryObject* previous = nullptr;
            // The walk along /Next stops at the first item already seen or not resolving to a
            // dictionary.
            for (TQuillaDictionaryObject* item = source.ResolveDictionary(at); item && seen.insert(item).second;
                 item = source.ResolveDictionary(item->FindStandard("Next"))) {
                TQuillaDictionaryObject* copy = NewIndirectDictionary();
                state.Created.push_back(copy);
                for (std::size_t k = 0; k < item->Count(); ++k) {
                    if (IsChainKey(item->KeyAt(k)))
                        continue;
                    // AppendUnique is used, so only the first of two equal keys in the source item
                    // is kept.
                    copy->AppendUnique(item->KeyAt(k), CopyValue(source, state, item->ValueAt(k), 0));
                }
                // The parent is the entry or the copied item one level up.
                copy->SetItem("Parent", parent);
                if (previous) {
                    previous->SetItem("Next", copy);
                    copy->SetItem("Prev", previous);
                } else {
                    chain.First = copy;
                }
                chain.Last = previous = copy;
                // The item itself counts as shown; its children are added only if it is open.
                ++chain.Visible;
                // Past the depth bound an item is still copied, but its children are not.
                if (depth >= kMaxOutlineDepth)
                    continue;
                Chain kids = copyChain(item->FindStandard("First"), copy, depth + 1);
                if (!kids.First)
                    continue;
                copy->SetItem("First", kids.First);
                copy->SetItem("Last", kids.Last);
                // A positive count marks an open item; none or a negative one a closed item.
                const bool open = CountOf(source, *item) > 0;
                copy->AddNumber("Count", open ? kids.Visible : -kids.Visible);
                if (open)
                    chain.Visible += kids.Visible;
            }
            return chain;
        };
    Chain items = copyChain(outlines->FindStandard("First"), entry, 0);
    // Copies put off during CopyValue are filled before the outline is linked in.
    FinishDeferred(source, state);
    if (!items.First)
        return;
    carried.AnyOutline = true;
    entry->SetItem("First", items.First);
    entry->SetItem("Last", items.Last);
    // The entry is open or closed as the source's outline root was, with the same sign rule as
    // items.
    entry->AddNumber("Count", CountOf(source, *outlines) > 0 ? items.Visible : -items.Visible);
}

void TQuilla::BuildOutlines()
{
    TQuillaCarried& carried = Carried();
    // When no source had outline items, every entry made by ImportOutline is deleted and no
    // /Outlines is written.
    if (!carried.AnyOutline) {
        for (TQuillaDictionaryObject* entry : carried.OutlineEntries)
            entry->IsDeleted = true;
        return;
    }
    TQuillaDictionaryObject* root = NewIndirectDictionary();
    root->AddName("Type", "Outlines");
    TQuillaDictionaryObject* previous = nullptr;
    std::int64_t visible = 0;
    // Every entry is linked in, including those of sources without outline items, which keep only
    // their title and destination.
    for (TQuillaDictionaryObject* entry : carried.OutlineEntries) {
        entry->SetItem("Parent", root);
        if (previous) {
            previous->SetItem("Next", entry);
            entry->SetItem("Prev", previous);
        }
        previous = entry;
        auto* count = AsNumber(entry->Find("Count"));
        // Each entry shows itself plus, when open, its positive count; for example counts 4 and -2
        // give 1 + 4 + 1 = 6.
        visible += 1 + (count && count->AsInteger() > 0 ? count->AsInteger() : 0);
    }
    root->SetItem("First", carried.OutlineEntries.front());
    root->SetItem("Last", carried.OutlineEntries.back());
    root->AddNumber("Count", visible);
    catalog_->SetItem("Outlines", root);
}

} // namespace quilla
