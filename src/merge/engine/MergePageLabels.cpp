// Page labels. They are written only when some source has them. Each output page takes the
// label its source gave it (style, prefix and number); a source without labels numbers its
// pages in decimal from 1. Ranges are rebuilt over the output's pages, so a range starts
// wherever a source starts or its own numbering would not continue.
#include "Quilla.h"
#include "MergeNameTree.h"
#include "QuillaCarried.h"

#include <algorithm>

namespace quilla {

// Reads the source's /PageLabels number tree into ranges kept for BuildPageLabels, keyed by this
// source's state.
void TQuilla::ImportPageLabels(TQuilla& source, SourceState& state)
{
    TQuillaDictionaryObject* catalog = source.Catalog();
    TQuillaObject* tree = catalog ? catalog->FindStandard("PageLabels") : nullptr;
    if (!tree)
        return;
    std::vector<TQuillaLabelRange> ranges;
    ForEachTreeEntry(source, tree, "Nums", [&](TQuillaObject* key, TQuillaObject* value) {
        auto* start = AsNumber(key);
        auto* d = source.ResolveDictionary(value);
        // Keys that are not non-negative numbers, and values that are not dictionaries, are
        // skipped.
        if (!start || !d || start->AsInteger() < 0)
            return;
        TQuillaLabelRange range;
        range.Start = start->AsInteger();
        if (auto* style = AsName(source.Resolve(d->FindStandard("S"))))
            range.Style = style->Value;
        if (auto* prefix = AsString(source.Resolve(d->FindStandard("P"))))
            range.Prefix = CloneDirect(*prefix);
        // A start number below 1 is ignored, leaving First at 1.
        if (auto* first = AsNumber(source.Resolve(d->FindStandard("St"))); first && first->AsInteger() >= 1)
            range.First = first->AsInteger();
        ranges.push_back(std::move(range));
    });
    if (ranges.empty())
        return;
    // A stable sort keeps tree order among ranges with the same start, so in BuildPageLabels the
    // later of them wins.
    std::stable_sort(ranges.begin(), ranges.end(), [](auto& a, auto& b) { return a.Start < b.Start; });
    TQuillaCarried& carried = Carried();
    carried.AnyLabels = true;
    // Once any source has ranges, every output page gets a label, including pages of sources
    // without them.
    carried.Labels[&state] = std::move(ranges);
}

void TQuilla::BuildPageLabels()
{
    TQuillaCarried& carried = Carried();
    if (!carried.AnyLabels)
        return;
    auto nums = std::make_unique<TQuillaArrayObject>();
    const void* lastSource = nullptr;
    const TQuillaLabelRange* lastRange = nullptr;
    // Starting at -2 keeps any index from looking like the successor of the last page before the
    // first one.
    std::int64_t lastIndex = -2;
    for (std::size_t j = 0; j < pageTable_.size(); ++j) {
        const void* src = nullptr;
        std::int64_t index = static_cast<std::int64_t>(j);
        // A page without a recorded origin has no source and is labelled by its output position.
        if (auto o = pageOrigins_.find(pageTable_[j].Page); o != pageOrigins_.end()) {
            src = o->second.Source;
            index = o->second.Index;
        }
        const TQuillaLabelRange* range = nullptr;
        // The range of a page is the last range starting at or before its source index.
        if (auto l = carried.Labels.find(src); src && l != carried.Labels.end())
            for (const TQuillaLabelRange& r : l->second)
                if (r.Start <= index)
                    range = &r;
        // A page continues the previous label range only when it comes from the same source and
        // range and is that source's next page; pages reordered or from another source start a new
        // range.
        const bool continues = j > 0 && src == lastSource && range == lastRange && index == lastIndex + 1;
        lastSource = src;
        lastRange = range;
        lastIndex = index;
        if (continues)
            continue;
        auto label = std::make_unique<TQuillaDictionaryObject>();
        // For example, a range with Start 2 and First 5 labels source index 4 as 5 + (4 - 2) = 7;
        // without a range index 4 is labelled 5.
        std::int64_t number = index + 1;
        if (range) {
            number = range->First + (index - range->Start);
            if (!range->Style.empty())
                label->AddName("S", range->Style);
            if (range->Prefix)
                label->SetItem("P", CloneDirect(*range->Prefix));
        } else {
            // A source without labels is numbered in decimal, continuing its own index plus one.
            label->AddName("S", "D");
        }
        // /St is omitted when the range starts at 1, the default.
        if (number != 1)
            label->AddNumber("St", number);
        // The key is the output page index j, which starts this range.
        nums->AddNumber(static_cast<std::int64_t>(j));
        nums->Add(std::move(label));
    }
    auto labels = std::make_unique<TQuillaDictionaryObject>();
    labels->SetItem("Nums", std::move(nums));
    catalog_->SetItem("PageLabels", std::move(labels));
}

} // namespace quilla
