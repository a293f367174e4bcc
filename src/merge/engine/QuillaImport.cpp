// Page import: object-level copies of pages from a loaded source document, page deletion.
//
// Copies are numbered in depth-first pre-order of the page's entries. Objects reached from
// several pages of one source (fonts, images, shared resources) are copied once per source
// document: the map from source objects to copies lives as long as the destination.
// A reference to a page of the source (a link's destination, an annotation's /P) is settled
// when the document is finished: it leads to that page's copy, and a destination whose page was
// not copied goes as a whole (MergePageTargets.cpp).
#include "Quilla.h"
#include "QuillaPage.h"

#include <algorithm>

namespace quilla {

namespace {

// Copies nested deeper than this are filled after the page, from a work list, so a long
// chain of references cannot exhaust the stack.
constexpr int kMaxCopyDepth = 200;

TQuillaObjectPtr NewShell(const TQuillaObject& like)
{
    switch (like.Kind()) {
    case TQuillaKind::qkArray:
        return std::make_unique<TQuillaArrayObject>();
    case TQuillaKind::qkDictionary:
        return std::make_unique<TQuillaDictionaryObject>();
    case TQuillaKind::qkStream:
        return std::make_unique<TQuillaStreamObject>();
    default:
        return CloneDirect(like);  // scalars carry no links
    }
}

bool IsName(TQuillaObject* o, std::string_view v)
{
    auto* n = AsName(o);
    return n && n->Value == v;
}

} // namespace

TQuilla::SourceState& TQuilla::StateFor(TQuilla& source)
{
    auto& slot = sources_[source.serial_];
    if (!slot) {
        slot = std::make_unique<SourceState>();
        sourceOrder_.push_back(slot.get());
        slot->Number = static_cast<int>(sourceOrder_.size());
    }
    return *slot;
}

bool TQuilla::IsPageDictionary(const TQuilla& source, const TQuillaObject* o) const
{
    if (source.pageSet_.count(o))
        return true;
    auto* d = AsDictionary(const_cast<TQuillaObject*>(o));
    return d && IsName(d->FindStandard("Type"), "Page");
}

TQuillaObjectPtr TQuilla::CopyObject(TQuilla& source, TQuillaObject* object)
{
    if (!object)
        return nullptr;
    SourceState& state = StateFor(source);
    TQuillaObjectPtr result;
    if (object->IsIndirect) {
        TQuillaLink link(object->ObjectNumber, object->Generation);
        result = CopyValue(source, state, &link, 0);
    } else {
        result = CopyValue(source, state, object, 0);
    }
    FinishDeferred(source, state);
    return result;
}

TQuillaObjectPtr TQuilla::CopyValue(TQuilla& source, SourceState& state, TQuillaObject* x, int depth)
{
    if (auto* link = AsLink(x)) {
        std::uint64_t key = link->Target().Key();
        if (auto it = state.Map.find(key); it != state.Map.end()) {
            it->second->IsDeleted = false;  // a copy left out with a deleted page is used again
            return MakeLinkTo(*it->second);
        }
        TQuillaObject* target = source.FindObject(*link);
        if (!target)
            return std::make_unique<TQuillaNullObject>();  // the source lacks it: null
        if (IsPageDictionary(source, target))
            return PageTargetLink(state, link->Target());
        TQuillaObjectPtr shell = NewShell(*target);
        shell->ObjectNumber = ++nextObjectNumber_;
        shell->Generation = 0;
        shell->IsIndirect = true;
        TQuillaObject* copy = shell.get();
        AddObject(std::move(shell));
        state.Map.emplace(key, copy);
        if (depth > kMaxCopyDepth) {
            state.Deferred.emplace_back(target, copy);
        } else if (!FillCopy(source, state, target, copy, depth + 1)) {
            copy->IsDeleted = true;  // links to it are written as null
            state.Map.erase(key);
            return nullptr;
        }
        return MakeLinkTo(*copy);
    }
    TQuillaObjectPtr copy = NewShell(*x);
    if (!FillCopy(source, state, x, copy.get(), depth + 1))
        return nullptr;
    return copy;
}

bool TQuilla::FillCopy(TQuilla& source, SourceState& state, TQuillaObject* from, TQuillaObject* to, int depth)
{
    switch (from->Kind()) {
    case TQuillaKind::qkArray: {
        auto& src = *static_cast<TQuillaArrayObject*>(from);
        auto& dst = *static_cast<TQuillaArrayObject*>(to);
        for (std::size_t k = 0; k < src.Count(); ++k) {
            TQuillaObjectPtr item = CopyValue(source, state, src.ItemAt(k), depth);
            if (!item && k == 0 && AsLink(src.ItemAt(0)))
                return false;  // a destination whose page is left out
            dst.Add(std::move(item));
        }
        return true;
    }
    case TQuillaKind::qkDictionary: {
        auto& src = *static_cast<TQuillaDictionaryObject*>(from);
        auto& dst = *static_cast<TQuillaDictionaryObject*>(to);
        for (std::size_t k = 0; k < src.Count(); ++k) {
            if (src.KeyAt(k) == "B")
                continue;  // article beads name other pages
            dst.AppendUnique(src.KeyAt(k), CopyValue(source, state, src.ValueAt(k), depth));
        }
        // A GoTo action whose destination was dropped goes as a whole.
        if (IsName(source.Resolve(src.FindStandard("S")), "GoTo") && src.FindStandard("D")
            && !dst.FindStandard("D"))
            return false;
        return true;
    }
    case TQuillaKind::qkStream: {
        auto& src = *static_cast<TQuillaStreamObject*>(from);
        auto& dst = *static_cast<TQuillaStreamObject*>(to);
        for (std::size_t k = 0; k < src.Dictionary->Count(); ++k)
            dst.Dictionary->AppendUnique(src.Dictionary->KeyAt(k),
                                         CopyValue(source, state, src.Dictionary->ValueAt(k), depth));
        dst.Data = src.Data;
        return true;
    }
    default:
        return true;  // scalars were copied whole by NewShell
    }
}

void TQuilla::FinishDeferred(TQuilla& source, SourceState& state)
{
    while (!state.Deferred.empty()) {
        auto [from, to] = state.Deferred.back();
        state.Deferred.pop_back();
        if (!FillCopy(source, state, from, to, 0)) {
            to->IsDeleted = true;
            state.Map.erase(from->Ref().Key());
        }
    }
}

void TQuilla::ImportPage(TQuilla& source, int sourceIndex, int destIndex)
{
    if (sourceIndex < 0 || sourceIndex > source.PagesCount() - 1)
        throw EQuillaError("Invalid source page number");
    if (destIndex < 0 || destIndex > PagesCount())
        throw EQuillaError("Invalid destination page number");
    auto* kids = pagesRoot_ ? AsArray(pagesRoot_->FindStandard("Kids")) : nullptr;
    if (!kids)
        throw EQuillaError("Invalid pages object.");

    SourceState& state = StateFor(source);
    CaptureOptionalContent(source, state);
    const TQuillaPageEntry& entry = source.pageTable_[static_cast<std::size_t>(sourceIndex)];
    TQuillaDictionaryObject* from = entry.Page;
    TQuillaDictionaryObject* page = NewIndirectDictionary();
    // Links to the source page lead to its first copy still in the document.
    auto [copyAt, fresh] = state.PageCopies.emplace(TQuillaRef{entry.Number, entry.Generation}.Key(), page);
    if (!fresh && copyAt->second->IsDeleted)
        copyAt->second = page;
    pageOrigins_[page] = {&state, sourceIndex};
    for (std::size_t k = 0; k < from->Count(); ++k) {
        const std::string& key = from->KeyAt(k);
        if (SameTextIgnoringCase(key, "Parent") || key == "B")
            continue;
        page->AppendUnique(key, CopyValue(source, state, from->ValueAt(k), 0));
    }
    FinishDeferred(source, state);
    // A page without a media box anywhere in its tree is shown as US Letter by readers;
    // it keeps that size here rather than taking this document's default.
    if (!page->FindStandard("MediaBox")) {
        auto box = std::make_unique<TQuillaArrayObject>();
        for (int v : {0, 0, 612, 792})
            box->AddNumber(v);
        page->SetItem("MediaBox", std::move(box));
    }
    page->SetItem("Parent", pagesRoot_);

    kids->Insert(static_cast<std::size_t>(destIndex), page);
    pageTable_.insert(pageTable_.begin() + destIndex, {page, page->ObjectNumber, 0});
    pagesRoot_->AddNumber("Count", PagesCount());

    currentPageIndex_ = -1;  // the open page stays open and is closed by the switch
    SetCurrentPageIndex(destIndex);
}

void TQuilla::DeletePage(int index)
{
    if (index < 0 || index >= PagesCount())
        throw EQuillaError("Invalid page number");
    ClosePageIfOpen();
    TQuillaDictionaryObject* page = pageTable_[static_cast<std::size_t>(index)].Page;
    // Objects the remaining pages still use (shared images, content, annotations) stay. A page
    // this document made itself (the blank page of BeginDoc) shares nothing but state blocks
    // with the others, which spares a walk over every other page.
    std::unordered_set<const TQuillaObject*> keep;
    if (isLoadedDocument_ || pageOrigins_.count(page)) {
        keep = ReachableFromPagesExcept(index);
    } else {
        for (auto& [block, stream] : stateBlocks_)
            keep.insert(stream);
    }
    MarkDeletedExcept(page, false, keep);
    if (auto* resources = ResolveDictionary(page->FindStandard("Resources")))
        if (auto* xobjects = ResolveDictionary(resources->FindStandard("XObject")))
            for (std::size_t k = 0; k < xobjects->Count(); ++k)
                MarkDeletedExcept(xobjects->ValueAt(k), false, keep);
    if (TQuillaObject* contents = page->FindStandard("Contents")) {
        if (auto* list = AsArray(Resolve(contents)))
            for (std::size_t k = 0; k < list->Count(); ++k)
                MarkDeletedExcept(list->ItemAt(k), false, keep);
        MarkDeletedExcept(contents, false, keep);
    }
    if (auto* annots = AsArray(Resolve(page->FindStandard("Annots"))))
        for (std::size_t k = 0; k < annots->Count(); ++k)
            MarkDeletedExcept(annots->ItemAt(k), true, keep);
    pageTable_.erase(pageTable_.begin() + index);

    // The current page keeps its place: a deleted page before it moves it up one place.
    if (index == currentPageIndex_)
        currentPageIndex_ = std::max(index - 1, 0);
    else if (index < currentPageIndex_)
        --currentPageIndex_;
    int reopen = currentPageIndex_;
    currentPageIndex_ = -1;
    SetCurrentPageIndex(reopen);
}

std::unordered_set<const TQuillaObject*> TQuilla::ReachableFromPagesExcept(int index) const
{
    std::unordered_set<const TQuillaObject*> seen;
    std::vector<const TQuillaObject*> work;
    for (std::size_t k = 0; k < pageTable_.size(); ++k)
        if (static_cast<int>(k) != index)
            work.push_back(pageTable_[k].Page);
    while (!work.empty()) {
        const TQuillaObject* x = work.back();
        work.pop_back();
        if (!x)
            continue;
        if (x->Kind() == TQuillaKind::qkLink) {
            const TQuillaObject* target = FindObject(static_cast<const TQuillaLink&>(*x).Target());
            if (target && seen.insert(target).second)
                work.push_back(target);
            continue;
        }
        seen.insert(x);
        AppendMembersButParent(*x, work);
    }
    return seen;
}

void TQuilla::MarkDeleted(TQuillaObject* object, bool deep)
{
    MarkDeletedExcept(object, deep, {});
}

void TQuilla::MarkDeletedExcept(TQuillaObject* object, bool deep, const std::unordered_set<const TQuillaObject*>& keep)
{
    // A work list instead of recursion; an object already marked is not visited again, so
    // cycles end. The walk never enters a page through /P or /Parent.
    std::vector<TQuillaObject*> work{object};
    while (!work.empty()) {
        TQuillaObject* x = work.back();
        work.pop_back();
        if (!x)
            continue;
        if (auto* link = AsLink(x)) {
            TQuillaObject* target = FindObject(*link);
            if (!target || keep.count(target))
                continue;
            if (!deep)
                target->IsDeleted = true;
            else if (!target->IsDeleted)
                work.push_back(target);
            continue;
        }
        if (keep.count(x))
            continue;
        x->IsDeleted = true;
        auto* dict = AsDictionary(x);
        if (!dict || !deep)
            continue;
        for (std::size_t k = 0; k < dict->Count(); ++k)
            if (AsLink(dict->ValueAt(k)) && dict->KeyAt(k) != "Parent" && dict->KeyAt(k) != "P")
                work.push_back(dict->ValueAt(k));
    }
}

void TQuilla::CaptureOptionalContent(TQuilla& source, SourceState& state)
{
    if (state.OcCaptured)
        return;
    state.OcCaptured = true;
    TQuillaDictionaryObject* catalog = source.Catalog();
    auto* ocp = catalog ? source.ResolveDictionary(catalog->FindStandard("OCProperties")) : nullptr;
    if (!ocp)
        return;
    auto refsOf = [&](TQuillaObject* list, std::vector<TQuillaRef>& out) {
        if (auto* a = AsArray(source.Resolve(list)))
            for (auto& item : a->Items)
                if (auto* l = AsLink(item.get()))
                    out.push_back(l->Target());
    };
    refsOf(ocp->FindStandard("OCGs"), state.OcGroups);
    auto* config = source.ResolveDictionary(ocp->FindStandard("D"));
    if (!config)
        return;
    refsOf(config->FindStandard("ON"), state.OcOn);
    refsOf(config->FindStandard("OFF"), state.OcOff);
    // A configuration that starts with every group off names the ones that are on.
    if (IsName(source.Resolve(config->FindStandard("BaseState")), "OFF")) {
        std::vector<TQuillaRef> off;
        for (auto& g : state.OcGroups)
            if (std::find(state.OcOn.begin(), state.OcOn.end(), g) == state.OcOn.end())
                off.push_back(g);
        state.OcOff = off;
    }
    if (auto* order = AsArray(source.Resolve(config->FindStandard("Order"))))
        state.OcOrder = CloneDirect(*order);
}

void TQuilla::BuildOptionalContent()
{
    auto groups = std::make_unique<TQuillaArrayObject>();
    auto on = std::make_unique<TQuillaArrayObject>();
    auto off = std::make_unique<TQuillaArrayObject>();
    auto order = std::make_unique<TQuillaArrayObject>();
    bool any = false;
    for (SourceState* state : sourceOrder_) {
        auto copyOf = [&](TQuillaRef r) -> TQuillaObject* {
            auto it = state->Map.find(r.Key());
            return it == state->Map.end() || it->second->IsDeleted ? nullptr : it->second;
        };
        for (auto& g : state->OcGroups)
            if (TQuillaObject* c = copyOf(g)) {
                groups->Add(c);
                any = true;
            }
        for (auto& g : state->OcOn)
            on->Add(copyOf(g));
        for (auto& g : state->OcOff)
            off->Add(copyOf(g));
        // /Order: nested arrays of groups and labels; groups that were not copied drop out.
        std::function<TQuillaObjectPtr(TQuillaArrayObject&, int)> mapOrder =
            [&](TQuillaArrayObject& a, int depth) -> TQuillaObjectPtr {
            auto out = std::make_unique<TQuillaArrayObject>();
            bool hasGroup = false;
            for (auto& item : a.Items) {
                if (auto* l = AsLink(item.get())) {
                    if (TQuillaObject* c = copyOf(l->Target())) {
                        out->Add(c);
                        hasGroup = true;
                    }
                } else if (auto* s = AsString(item.get())) {
                    out->Add(std::make_unique<TQuillaStringObject>(s->Value, s->IsHex));
                } else if (auto* sub = AsArray(item.get()); sub && depth < 32) {
                    auto m = mapOrder(*sub, depth + 1);
                    if (m) {
                        out->Add(std::move(m));
                        hasGroup = true;
                    }
                }
            }
            return hasGroup ? std::move(out) : nullptr;
        };
        if (auto* o = AsArray(state->OcOrder.get()))
            if (auto m = mapOrder(*o, 0))
                for (auto& item : static_cast<TQuillaArrayObject&>(*m).Items)
                    order->Add(CloneDirect(*item));
    }
    if (!any)
        return;
    auto config = std::make_unique<TQuillaDictionaryObject>();
    config->SetItem("ON", std::move(on));
    config->SetItem("OFF", std::move(off));
    config->SetItem("Order", std::move(order));
    auto properties = std::make_unique<TQuillaDictionaryObject>();
    properties->SetItem("OCGs", std::move(groups));
    properties->SetItem("D", std::move(config));
    catalog_->SetItem("OCProperties", std::move(properties));
}

int ImportAllPages(TQuilla& dest, TQuilla& source, int destIndex, const std::function<void(int, int)>& progress)
{
    int count = source.PagesCount();
    for (int i = 0; i < count; ++i) {
        if (progress)
            progress(i + 1, count);
        dest.ImportPage(source, i, destIndex++);
    }
    return destIndex;
}

} // namespace quilla
