// Page targets of copied objects. While pages are copied, a reference to a page of the source
// (a link's or an outline item's destination, a GoTo action, an annotation's /P) is held as a
// placeholder: the page it names may be copied later, or never. When the document is finished
// each placeholder leads to the copy of its page made from that same source, so every copy of
// a source merged twice points into its own pages. A destination whose page has no copy goes
// as a whole (the link annotation or outline item stays, inert); any other reference to such a
// page is left out of its container.
#include "Quilla.h"

#include <algorithm>

namespace quilla {

namespace {

bool IsGoTo(const TQuilla& doc, TQuillaDictionaryObject& d)
{
    auto* s = AsName(doc.Resolve(d.FindStandard("S")));
    return s && s->Value == "GoTo";
}

} // namespace

TQuillaObjectPtr TQuilla::PageTargetLink(SourceState& state, TQuillaRef sourcePage)
{
    pageTargets_.emplace_back(&state, sourcePage.Key());
    return std::make_unique<TQuillaLink>(-static_cast<std::int32_t>(pageTargets_.size()), 0);
}

bool TQuilla::IsUnsettledTarget(const TQuillaObject* x) const
{
    return x && x->Kind() == TQuillaKind::qkLink && static_cast<const TQuillaLink*>(x)->TargetNumber < 0;
}

// Settles a placeholder in place when its page has a copy; a real link is left as it is and
// counts as settled unless it names a destination that went.
bool TQuilla::SettleValue(TQuillaObject* x)
{
    switch (x->Kind()) {
    case TQuillaKind::qkLink: {
        auto* link = static_cast<TQuillaLink*>(x);
        if (link->TargetNumber >= 0)
            return failedTargets_.empty() || !failedTargets_.count(FindObject(*link));
        const auto k = static_cast<std::size_t>(-static_cast<std::int64_t>(link->TargetNumber) - 1);
        if (k >= pageTargets_.size())
            return false;
        auto [state, key] = pageTargets_[k];
        auto it = state->PageCopies.find(key);
        if (it == state->PageCopies.end() || it->second->IsDeleted)
            return false;
        link->TargetNumber = it->second->ObjectNumber;
        link->TargetGeneration = it->second->Generation;
        return true;
    }
    case TQuillaKind::qkArray: {
        auto& items = static_cast<TQuillaArrayObject*>(x)->Items;
        // A destination array names its page first: without the page it means nothing.
        if (!items.empty() && IsUnsettledTarget(items[0].get()) && !SettleValue(items[0].get()))
            return false;
        items.erase(std::remove_if(items.begin(), items.end(), [&](auto& item) { return !SettleValue(item.get()); }),
                    items.end());
        return true;
    }
    case TQuillaKind::qkDictionary: {
        auto& d = *static_cast<TQuillaDictionaryObject*>(x);
        const bool hadTarget = d.FindStandard("D") != nullptr;
        d.Items.erase(std::remove_if(d.Items.begin(), d.Items.end(),
                                     [&](auto& e) { return !SettleValue(e.Value.get()); }),
                      d.Items.end());
        // A GoTo action without its destination goes as a whole, and so does a dictionary that
        // only held one (a named destination given as << /D [...] >>).
        return !(hadTarget && !d.FindStandard("D") && (d.Count() == 0 || IsGoTo(*this, d)));
    }
    case TQuillaKind::qkStream:
        SettleValue(static_cast<TQuillaStreamObject*>(x)->Dictionary.get());
        return true;
    default:
        return true;
    }
}

void TQuilla::SettlePageTargets()
{
    if (pageTargets_.empty())
        return;
    failedTargets_.clear();
    auto goneDestination = [&](TQuillaArrayObject* a) {
        return a && a->Count() > 0 && IsUnsettledTarget(a->ItemAt(0)) && !SettleValue(a->ItemAt(0));
    };
    // Destinations that are objects of their own go first, then GoTo actions and destination
    // holders (<< /D [...] >>) that name one, so that every link to any of them is left out below.
    for (auto& o : objects_)
        if (!o->IsDeleted && goneDestination(AsArray(o.get())))
            failedTargets_.insert(o.get());
    for (auto& o : objects_) {
        auto* d = AsDictionary(o.get());
        if (o->IsDeleted || !d || !(IsGoTo(*this, *d) || (d->Count() == 1 && d->Find("D"))))
            continue;
        TQuillaObject* target = d->FindStandard("D");
        if (auto* link = AsLink(target); link && link->TargetNumber >= 0 && failedTargets_.count(FindObject(*link)))
            failedTargets_.insert(d);
        else if (goneDestination(AsArray(target)))
            failedTargets_.insert(d);
    }
    for (auto& o : objects_)
        if (!o->IsDeleted && !failedTargets_.count(o.get()))
            SettleValue(o.get());
    for (const TQuillaObject* gone : failedTargets_)
        const_cast<TQuillaObject*>(gone)->IsDeleted = true;
}

} // namespace quilla
