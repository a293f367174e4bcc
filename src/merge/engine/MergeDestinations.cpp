// Named destinations. A source may keep them in the catalog's /Dests dictionary (keys are
// names) or in the /Dests name tree of /Names (keys are strings); the merge writes one name
// tree with string keys, sorted bytewise, as a flat /Names array. Every use of a name in a
// source (a /Dest of a link or outline item, the /D of a GoTo action) is written as a string.
// A name that an earlier source already uses is renamed in the later one, with a suffix that
// numbers the source, and so is every use of it there.
#include "Quilla.h"
#include "MergeNameTree.h"
#include "QuillaCarried.h"

#include <unordered_set>

namespace quilla {

namespace {

bool IsNameOrString(const TQuillaObject* o)
{
    return o && (o->Kind() == TQuillaKind::qkName || o->Kind() == TQuillaKind::qkString);
}

// Writes the destination named by `key` of `d` as a string, renamed where the source's names
// were.
void RewriteUse(TQuillaDictionaryObject& d, std::string_view key, const std::unordered_map<std::string, std::string>& renames)
{
    int at = d.IndexOfStandard(key);
    if (at < 0 || !IsNameOrString(d.ValueAt(static_cast<std::size_t>(at))))
        return;
    std::string bytes = KeyBytes(d.ValueAt(static_cast<std::size_t>(at)));
    if (auto it = renames.find(bytes); it != renames.end())
        bytes = it->second;
    d.SetItem(d.KeyAt(static_cast<std::size_t>(at)), LiteralString(std::move(bytes)));
}

void RewriteUses(TQuillaObject* x, const std::unordered_map<std::string, std::string>& renames, int depth)
{
    if (!x || depth > 64)
        return;
    if (auto* a = AsArray(x)) {
        for (auto& item : a->Items)
            RewriteUses(item.get(), renames, depth + 1);
        return;
    }
    auto* d = AsDictionary(x);
    if (!d)
        return;
    RewriteUse(*d, "Dest", renames);
    if (auto* s = AsName(d->FindStandard("S")); s && s->Value == "GoTo")
        RewriteUse(*d, "D", renames);
    for (auto& e : d->Items)
        RewriteUses(e.Value.get(), renames, depth + 1);
}

} // namespace

void TQuilla::ImportNamedDestinations(TQuilla& source, SourceState& state)
{
    TQuillaDictionaryObject* catalog = source.Catalog();
    if (!catalog)
        return;
    std::vector<std::pair<std::string, TQuillaObject*>> found;
    if (auto* dests = source.ResolveDictionary(catalog->FindStandard("Dests")))
        for (std::size_t k = 0; k < dests->Count(); ++k) {
            TQuillaNameObject key(dests->KeyAt(k));
            found.emplace_back(KeyBytes(&key), dests->ValueAt(k));
        }
    if (auto* names = source.ResolveDictionary(catalog->FindStandard("Names")))
        ForEachTreeEntry(source, names->FindStandard("Dests"), "Names", [&](TQuillaObject* key, TQuillaObject* value) {
            if (key && key->Kind() == TQuillaKind::qkString)
                found.emplace_back(KeyBytes(key), value);
        });
    if (found.empty())
        return;

    TQuillaCarried& carried = Carried();
    std::unordered_set<std::string> own;
    for (auto& f : found)
        own.insert(f.first);
    std::unordered_set<std::string> done;
    for (auto& [key, value] : found) {
        if (!done.insert(key).second)
            continue;  // a name given twice in one source: the first one holds
        std::string name = key;
        if (carried.Dests.count(name)) {
            for (int n = state.Number;; ++n) {
                name = key + "_" + std::to_string(n);
                if (!carried.Dests.count(name) && !own.count(name))
                    break;
            }
            state.DestRenames[key] = name;
        }
        TQuillaObjectPtr copy = CopyValue(source, state, value, 0);
        FinishDeferred(source, state);
        if (copy)
            carried.Dests.emplace(std::move(name), std::move(copy));
    }

    // Uses need rewriting where names were renamed, or where the source kept names in /Dests
    // (uses written as names): in every object made for this source, which are its pages, the
    // objects copied for them and for its outline and form, and the outline items (three sets
    // without common members, so nothing is rewritten twice).
    if (state.DestRenames.empty() && !catalog->FindStandard("Dests"))
        return;
    for (auto& [key, copy] : state.PageCopies)
        RewriteUses(copy, state.DestRenames, 0);
    for (auto& [key, copy] : state.Map)
        RewriteUses(copy, state.DestRenames, 0);
    for (TQuillaObject* o : state.Created)
        RewriteUses(o, state.DestRenames, 0);
}

void TQuilla::BuildNamedDestinations()
{
    TQuillaCarried& carried = Carried();
    if (carried.Dests.empty())
        return;
    auto names = std::make_unique<TQuillaArrayObject>();
    for (auto& [key, value] : carried.Dests) {
        // A destination whose page was not copied goes, and its name with it (the objects of
        // the document were settled before: a link to a holder whose destination went is no
        // longer kept by SettleValue).
        auto* d = AsDictionary(value.get());
        const bool hadTarget = d && d->FindStandard("D");
        if (!SettleValue(value.get()) || (hadTarget && !d->FindStandard("D")))
            continue;
        names->Add(LiteralString(key));
        names->Add(std::move(value));
    }
    carried.Dests.clear();
    if (names->Count() == 0)
        return;
    auto tree = std::make_unique<TQuillaDictionaryObject>();
    tree->SetItem("Names", std::move(names));
    auto nameDictionary = std::make_unique<TQuillaDictionaryObject>();
    nameDictionary->SetItem("Dests", std::move(tree));
    catalog_->SetItem("Names", std::move(nameDictionary));
}

} // namespace quilla
