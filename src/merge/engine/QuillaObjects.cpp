/*
 * Builds and edits the in-memory object tree: numbers, names, strings, links, arrays, dictionaries
 * and streams. Arrays and dictionaries take ownership of what they are given and set its Owner to
 * themselves. A reference to an indirect object is held as a TQuillaLink that carries only the
 * target's number and generation, and lookups go through the document's index. CloneDirect copies
 * a tree without following links, so a clone still points at the same indirect objects.
 * AppendMembersButParent lists a node's children for work-list walks that resolve links
 * themselves.
 */
#include "QuillaObjects.h"

#include <cmath>

namespace quilla {

// Only the value field that matches IsInteger is set; the other one is never read by AsInteger.
std::unique_ptr<TQuillaNumericObject> TQuillaNumericObject::Integer(std::int64_t v)
{
    auto n = std::make_unique<TQuillaNumericObject>();
    n->IsInteger = true;
    n->IntValue = v;
    return n;
}

std::unique_ptr<TQuillaNumericObject> TQuillaNumericObject::Real(double v)
{
    auto n = std::make_unique<TQuillaNumericObject>();
    n->IsInteger = false;
    n->RealValue = v;
    return n;
}

std::int64_t TQuillaNumericObject::AsInteger() const
{
    if (IsInteger)
        return IntValue;
    // NaN, infinities and magnitudes above 9e18 throw, because llround's result would not fit in
    // int64. Other reals round half away from zero, so 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(RealValue) || std::fabs(RealValue) > 9.0e18)
        throw EQuillaError("number out of range");
    return std::llround(RealValue);
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b)
{
    // Only ASCII A to Z are folded, and bytes of 128 and above must match exactly. "Parent" equals
    // "PARENT", but strings of different lengths fail at once.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

TQuillaObjectPtr MakeLinkTo(const TQuillaObject& indirect)
{
    // Only the number and generation are copied, so the link is meaningful only for an object that
    // the document indexes.
    return std::make_unique<TQuillaLink>(indirect.ObjectNumber, indirect.Generation);
}

// ---- arrays

void TQuillaArrayObject::Add(TQuillaObjectPtr item)
{
    // A null item is dropped silently, and the array takes ownership.
    if (!item)
        return;
    item->Owner = this;
    Items.push_back(std::move(item));
}

void TQuillaArrayObject::Add(const TQuillaObject* indirect)
{
    // Stores a new link to the object, not the object itself, and does nothing for null.
    if (indirect)
        Add(MakeLinkTo(*indirect));
}

void TQuillaArrayObject::Insert(std::size_t index, TQuillaObjectPtr item)
{
    if (!item)
        return;
    item->Owner = this;
    // An index past the end appends, so Insert(10, x) on a three-item array puts x at position 3.
    if (index > Items.size())
        index = Items.size();
    Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
}

void TQuillaArrayObject::Insert(std::size_t index, const TQuillaObject* indirect)
{
    if (indirect)
        Insert(index, MakeLinkTo(*indirect));
}

void TQuillaArrayObject::AddNumber(std::int64_t v) { Add(TQuillaNumericObject::Integer(v)); }
void TQuillaArrayObject::AddReal(double v) { Add(TQuillaNumericObject::Real(v)); }
void TQuillaArrayObject::AddName(std::string v) { Add(std::make_unique<TQuillaNameObject>(std::move(v))); }

// ---- dictionaries

int TQuillaDictionaryObject::IndexOfKey(std::string_view key) const
{
    // Linear and exact; the first match wins, which matters once AppendUnique has added a key
    // twice.
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

int TQuillaDictionaryObject::IndexOfStandard(std::string_view key) const
{
    // An exact match is preferred, with the first case-insensitive match as fallback. With keys
    // "type" and "Type", a lookup of "Type" returns the second.
    int exact = IndexOfKey(key);
    if (exact >= 0)
        return exact;
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (SameTextIgnoringCase(Items[i].Key, key))
            return static_cast<int>(i);
    return -1;
}

TQuillaObject* TQuillaDictionaryObject::FindStandard(std::string_view key) const
{
    int i = IndexOfStandard(key);
    return i < 0 ? nullptr : Items[static_cast<std::size_t>(i)].Value.get();
}

TQuillaObject* TQuillaDictionaryObject::Find(std::string_view key) const
{
    // Unlike FindStandard, a key that differs only in case is not found.
    int i = IndexOfKey(key);
    return i < 0 ? nullptr : Items[static_cast<std::size_t>(i)].Value.get();
}

void TQuillaDictionaryObject::SetItem(std::string_view key, TQuillaObjectPtr value)
{
    // A null value is ignored. The stored value is marked direct, so it is written inline.
    // Replacement matches the key exactly, so "length" and "Length" can coexist, and a replaced
    // value is destroyed.
    if (!value)
        return;
    value->Owner = this;
    value->IsIndirect = false;
    int i = IndexOfKey(key);
    if (i >= 0)
        Items[static_cast<std::size_t>(i)].Value = std::move(value);
    else
        Items.push_back({std::string(key), std::move(value)});
}

void TQuillaDictionaryObject::SetItem(std::string_view key, const TQuillaObject* indirect)
{
    if (indirect)
        SetItem(key, MakeLinkTo(*indirect));
}

void TQuillaDictionaryObject::ReplaceItem(std::string_view key, TQuillaObjectPtr value)
{
    // RemoveItem removes only the first exact match. When there was no duplicate, SetItem then
    // appends, so the key moves to the end of the order.
    RemoveItem(key);
    SetItem(key, std::move(value));
}

void TQuillaDictionaryObject::ReplaceItem(std::string_view key, const TQuillaObject* indirect)
{
    RemoveItem(key);
    SetItem(key, indirect);
}

void TQuillaDictionaryObject::RemoveItem(std::string_view key)
{
    int i = IndexOfKey(key);
    if (i >= 0)
        Items.erase(Items.begin() + i);
}

void TQuillaDictionaryObject::AppendUnique(std::string key, TQuillaObjectPtr value)
{
    // No lookup is done, so an existing key gets a second entry. Copies rely on this to keep the
    // source's order and duplicates.
    if (!value)
        return;
    value->Owner = this;
    value->IsIndirect = false;
    Items.push_back({std::move(key), std::move(value)});
}

void TQuillaDictionaryObject::AddBoolean(std::string_view key, bool v)
{
    SetItem(key, std::make_unique<TQuillaBooleanObject>(v));
}
void TQuillaDictionaryObject::AddNumber(std::string_view key, std::int64_t v)
{
    SetItem(key, TQuillaNumericObject::Integer(v));
}
void TQuillaDictionaryObject::AddReal(std::string_view key, double v)
{
    SetItem(key, TQuillaNumericObject::Real(v));
}
void TQuillaDictionaryObject::AddName(std::string_view key, std::string v)
{
    SetItem(key, std::make_unique<TQuillaNameObject>(std::move(v)));
}
void TQuillaDictionaryObject::AddString(std::string_view key, std::string v)
{
    SetItem(key, std::make_unique<TQuillaStringObject>(std::move(v), false));
}

// ---- streams

TQuillaData::TQuillaData(std::string bytes)
    : buf_(std::make_shared<const std::string>(std::move(bytes))), offset_(0), size_(buf_->size())
{
}

TQuillaStreamObject::TQuillaStreamObject()
    : TQuillaObject(TQuillaKind::qkStream), Dictionary(std::make_unique<TQuillaDictionaryObject>())
{
    // The stream owns its dictionary directly, and Owner lets the dictionary reach its stream.
    Dictionary->Owner = this;
}

void TQuillaStreamObject::SetStreamLength(std::int64_t n)
{
    // Finds Length in any case and replaces its value in place, so the key keeps its spelling and
    // position. With no such entry, it throws.
    if (Dictionary->IndexOfStandard("Length") < 0)
        throw EQuillaError("This stream without a length item");
    int i = Dictionary->IndexOfStandard("Length");
    auto v = TQuillaNumericObject::Integer(n);
    v->Owner = Dictionary.get();
    Dictionary->Items[static_cast<std::size_t>(i)].Value = std::move(v);
}

} // namespace quilla

namespace quilla {

TQuillaObjectPtr CloneDirect(const TQuillaObject& o)
{
    // Deep copy of the direct tree: links stay links to the same target. ObjectNumber, Generation
    // and IsIndirect are never assigned from the source.
    switch (o.Kind()) {
    case TQuillaKind::qkBoolean:
        return std::make_unique<TQuillaBooleanObject>(static_cast<const TQuillaBooleanObject&>(o).Value);
    case TQuillaKind::qkNumeric: {
        auto& n = static_cast<const TQuillaNumericObject&>(o);
        return n.IsInteger ? TQuillaObjectPtr(TQuillaNumericObject::Integer(n.IntValue))
                           : TQuillaObjectPtr(TQuillaNumericObject::Real(n.RealValue));
    }
    case TQuillaKind::qkString: {
        auto& s = static_cast<const TQuillaStringObject&>(o);
        return std::make_unique<TQuillaStringObject>(s.Value, s.IsHex);
    }
    case TQuillaKind::qkName:
        return std::make_unique<TQuillaNameObject>(static_cast<const TQuillaNameObject&>(o).Value);
    case TQuillaKind::qkNull:
        return std::make_unique<TQuillaNullObject>();
    case TQuillaKind::qkLink: {
        auto& l = static_cast<const TQuillaLink&>(o);
        return std::make_unique<TQuillaLink>(l.TargetNumber, l.TargetGeneration);
    }
    case TQuillaKind::qkArray: {
        auto a = std::make_unique<TQuillaArrayObject>();
        for (auto& item : static_cast<const TQuillaArrayObject&>(o).Items)
            a->Add(CloneDirect(*item));
        return a;
    }
    case TQuillaKind::qkDictionary: {
        auto d = std::make_unique<TQuillaDictionaryObject>();
        for (auto& e : static_cast<const TQuillaDictionaryObject&>(o).Items)
            d->AppendUnique(e.Key, CloneDirect(*e.Value));
        return d;
    }
    case TQuillaKind::qkStream: {
        auto& s = static_cast<const TQuillaStreamObject&>(o);
        auto c = std::make_unique<TQuillaStreamObject>();
        for (auto& e : s.Dictionary->Items)
            c->Dictionary->AppendUnique(e.Key, CloneDirect(*e.Value));
        c->Data = s.Data;
        return c;
    }
    }
    // Reached only for a kind outside the switch. The null is dropped by Add and AppendUnique.
    return nullptr;
}

void AppendMembersButParent(const TQuillaObject& o, std::vector<const TQuillaObject*>& work)
{
    // Links and scalars add nothing, and streams add their dictionary but not their data. Skipping
    // the exact key "Parent" keeps a walk from climbing to the Pages root and from there to every
    // page.
    switch (o.Kind()) {
    case TQuillaKind::qkArray:
        for (auto& item : static_cast<const TQuillaArrayObject&>(o).Items)
            work.push_back(item.get());
        break;
    case TQuillaKind::qkDictionary:
        for (auto& e : static_cast<const TQuillaDictionaryObject&>(o).Items)
            if (e.Key != "Parent")
                work.push_back(e.Value.get());
        break;
    case TQuillaKind::qkStream:
        work.push_back(static_cast<const TQuillaStreamObject&>(o).Dictionary.get());
        break;
    default:
        break;
    }
}

} // namespace quilla
