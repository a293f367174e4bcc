// Object model: members, release rules and the container operations.
#include "PdfObjects.h"

#include "Filters.h"
#include "ObjectStore.h"
#include "PdfStructure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pdfedit {

namespace {
// Walks over members (changed flags, reference shifts) stop at this depth: only a cycle built
// in memory gets that deep (parsed objects nest at most a few hundred levels).
constexpr int kMaxWalkDepth = 1000;
// One depth counter per thread, so walks running on different threads do not add to each other's
// depth.
thread_local int walkDepth = 0;
// Counts one level of a walk for as long as the guard lives. The destructor decrements even when
// ok is false, so the counter always returns to its earlier value.
struct WalkGuard {
    bool ok;
    // The call that would be the 1001st nested level sees walkDepth 1001 and gets ok false. The
    // caller then gives a neutral answer: IsChanged false, while ClearChanged and ShiftReferences
    // do nothing further.
    WalkGuard() : ok(++walkDepth <= kMaxWalkDepth) {}
    ~WalkGuard() { --walkDepth; }
};
} // namespace

TPDFObject::~TPDFObject() = default;

// Depth 0 and no number table, so references are written with their own numbers.
std::string TPDFObject::ToText() const {
    std::string out;
    WriteText(out, 0, nullptr);
    return out;
}

// Release destroys only an object nobody holds. An object that is still held stays in the pool
// until a later Release, made after its last holder drops it, or until the pool itself goes.
void TPDFObject::Release() {
    if (releasing_) return;                       // already on its way out (cycles)
    if (kind_ == TPDFKind::pkName && static_cast<TPDFName*>(this)->shared) return;
    if (holders_ > 0) return;                      // still held by a container or an entry
    // The flag is set before the members are released. If a cycle leads back here, the nested
    // Release returns at the first check instead of releasing the members twice.
    releasing_ = true;
    ReleaseMembers();
    owner_->Destroy(this);
}

// Each cast compares the stored kind tag, not the dynamic type. It relies on every object being
// built with the tag of its own class.
#define PDF_CAST(Cls, K, Fn)                                                                   \
    Cls* TPDFObject::Fn() { return kind_ == TPDFKind::K ? static_cast<Cls*>(this) : nullptr; }
PDF_CAST(TPDFBoolean, pkBoolean, AsBoolean)
PDF_CAST(TPDFDictionary, pkDictionary, AsDictionary)
PDF_CAST(TPDFName, pkName, AsName)
PDF_CAST(TPDFNumeric, pkNumeric, AsNumeric)
PDF_CAST(TPDFString, pkString, AsString)
PDF_CAST(TPDFArray, pkArray, AsArray)
PDF_CAST(TPDFStream, pkStream, AsStream)
PDF_CAST(TPDFIndRef, pkReference, AsReference)
#undef PDF_CAST
#define PDF_CCAST(Cls, K, Fn)                                                                  \
    const Cls* TPDFObject::Fn() const { return kind_ == TPDFKind::K ? static_cast<const Cls*>(this) : nullptr; }
PDF_CCAST(TPDFDictionary, pkDictionary, AsDictionary)
PDF_CCAST(TPDFName, pkName, AsName)
PDF_CCAST(TPDFNumeric, pkNumeric, AsNumeric)
PDF_CCAST(TPDFString, pkString, AsString)
PDF_CCAST(TPDFArray, pkArray, AsArray)
PDF_CCAST(TPDFStream, pkStream, AsStream)
PDF_CCAST(TPDFIndRef, pkReference, AsReference)
#undef PDF_CCAST

// ---------------------------------------------------------------- scalars

int32_t TPDFNumeric::AsInt() const {
    // NaN and the infinities give 0.
    if (!std::isfinite(value)) return 0;
    // For example, 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    double r = std::nearbyint(value);             // default rounding mode: ties to even
    // The clamp comes before the cast: 3e9 gives INT32_MAX instead of an out-of-range conversion.
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// Resolve goes through the pool's callback only. A detached object, or a pool without
// OnLookupIndirect, yields nullptr.
TPDFObject* TPDFIndRef::Resolve() const {
    TPDFStructure* pool = Owner();
    if (!pool || !pool->OnLookupIndirect) return nullptr;
    return pool->OnLookupIndirect(*this);
}

// ---------------------------------------------------------------- dictionary

long TPDFDictionary::Find(std::string_view key) const {
    // Linear scan over the decoded key bytes; the first equal key wins.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].key->value == key) return static_cast<long>(i);
    return -1;
}

// A null value, or the dictionary itself, is ignored.
void TPDFDictionary::Set(std::string_view key, TPDFObject* value) {
    if (!value || value == this) return;
    long i = Find(key);
    if (i >= 0) {
        Entry& e = entries_[static_cast<size_t>(i)];
        // Setting the value that is already there changes nothing, not even the changed flag.
        if (e.value == value) return;
        // The old value loses this holder but is not released. It stays in the pool, and the
        // caller must release it if it is no longer wanted.
        if (e.value) --e.value->holders_;
        e.value = value;
        ++value->holders_;
        changed = true;
        return;
    }
    // New keys come from the pool's shared-name table, so equal keys of different dictionaries may
    // be one object.
    TPDFName* k = Owner()->SharedName(key);
    ++k->holders_;
    ++value->holders_;
    entries_.push_back({k, value});
    changed = true;
}

// When the key exists, the passed name object is not taken and its holder count is untouched.
// Setting the same value again still marks the dictionary changed.
void TPDFDictionary::SetWithKey(TPDFName* key, TPDFObject* value) {
    if (!key || !value || value == this) return;
    long i = Find(key->value);
    if (i >= 0) {
        Entry& e = entries_[static_cast<size_t>(i)];
        if (e.value) --e.value->holders_;
        e.value = value;
        ++value->holders_;
        changed = true;
        return;
    }
    ++key->holders_;
    ++value->holders_;
    entries_.push_back({key, value});
    changed = true;
}

// With a key already present this creates a second entry. Find, Get and Remove then see only the
// first one.
void TPDFDictionary::AppendUnchecked(TPDFName* key, TPDFObject* value) {
    if (!key || !value || value == this) return;
    ++key->holders_;
    ++value->holders_;
    entries_.push_back({key, value});
    changed = true;
}

// An out-of-range index is ignored. The old value is unlinked, not released, as in Set.
void TPDFDictionary::ReplaceValueAt(size_t i, TPDFObject* value) {
    if (i >= entries_.size() || !value || value == this) return;
    Entry& e = entries_[i];
    if (e.value == value) return;
    --e.value->holders_;
    e.value = value;
    ++value->holders_;
    changed = true;
}

TPDFObject* TPDFDictionary::Get(std::string_view key, bool resolve) const {
    long i = Find(key);
    if (i < 0) return nullptr;
    TPDFObject* v = entries_[static_cast<size_t>(i)].value;
    // The reference is resolved one level, through Resolve. A reference that does not resolve
    // gives nullptr, not the reference.
    if (resolve && v && v->Kind() == TPDFKind::pkReference) return static_cast<TPDFIndRef*>(v)->Resolve();
    return v;
}

// Each typed getter resolves first, so a value behind "n 0 R" is returned when it is of the asked
// kind.
TPDFDictionary* TPDFDictionary::GetDictionary(std::string_view key) const {
    TPDFObject* v = Get(key, true);
    return v ? v->AsDictionary() : nullptr;
}
TPDFArray* TPDFDictionary::GetArray(std::string_view key) const {
    TPDFObject* v = Get(key, true);
    return v ? v->AsArray() : nullptr;
}
TPDFStream* TPDFDictionary::GetStream(std::string_view key) const {
    TPDFObject* v = Get(key, true);
    return v ? v->AsStream() : nullptr;
}
TPDFName* TPDFDictionary::GetName(std::string_view key) const {
    TPDFObject* v = Get(key, true);
    return v ? v->AsName() : nullptr;
}
TPDFString* TPDFDictionary::GetString(std::string_view key) const {
    TPDFObject* v = Get(key, true);
    return v ? v->AsString() : nullptr;
}
std::string_view TPDFDictionary::GetNameValue(std::string_view key) const {
    TPDFName* n = GetName(key);
    return n ? std::string_view(n->value) : std::string_view();
}
// For example, /Count 2.5 gives 2, and a missing key or a name value gives def.
int32_t TPDFDictionary::GetInteger(std::string_view key, int32_t def) const {
    TPDFObject* v = Get(key, true);
    TPDFNumeric* n = v ? v->AsNumeric() : nullptr;
    return n ? n->AsInt() : def;
}
double TPDFDictionary::GetNumber(std::string_view key, double def) const {
    TPDFObject* v = Get(key, true);
    TPDFNumeric* n = v ? v->AsNumeric() : nullptr;
    return n ? n->value : def;
}

bool TPDFDictionary::Remove(std::string_view key) {
    long i = Find(key);
    if (i < 0) return false;
    // The entry is copied before erase, which would invalidate a reference into the vector.
    Entry e = entries_[static_cast<size_t>(i)];
    entries_.erase(entries_.begin() + i);
    --e.key->holders_;
    --e.value->holders_;
    changed = true;
    return true;
}

bool TPDFDictionary::RemoveAndRelease(std::string_view key) {
    long i = Find(key);
    if (i < 0) return false;
    Entry e = entries_[static_cast<size_t>(i)];
    entries_.erase(entries_.begin() + i);
    --e.key->holders_;
    --e.value->holders_;
    changed = true;
    // Only dictionary and array values are released here. Scalars, streams and references stay in
    // the pool until it is reset.
    TPDFKind k = e.value->Kind();
    if (k == TPDFKind::pkDictionary || k == TPDFKind::pkArray) e.value->Release();
    // Names the pool reports as shared-table names are left alone. Other keys go unless another
    // container still holds them.
    if (!TPDFStructure::IsSharedTableName(e.key->value)) e.key->Release();
    return true;
}

// The entries are swapped out first, so the dictionary is already empty while its members are
// released.
void TPDFDictionary::Clear() {
    std::vector<Entry> old;
    old.swap(entries_);
    for (Entry& e : old) {
        --e.key->holders_;
        --e.value->holders_;
    }
    // Every holder count was dropped before any Release. Each member's count therefore reflects
    // only holders outside this dictionary when Release checks it.
    for (Entry& e : old) {
        e.key->Release();
        e.value->Release();
    }
    changed = true;
}

void TPDFDictionary::ReleaseMembers() {
    Clear();
}

// Copying onto itself would drop and re-add the same entries, so it returns at once.
void TPDFDictionary::CopyFrom(const TPDFDictionary& src) {
    if (&src == this) return;
    if (src.Owner() == Owner()) {
        std::vector<Entry> copy = src.entries_;
        std::vector<Entry> old;
        old.swap(entries_);
        for (Entry& e : old) {
            --e.key->holders_;
            --e.value->holders_;
        }
        // In the same pool the member objects are shared, not duplicated. The old members are
        // unlinked, not released.
        for (Entry& e : copy) {
            if (e.value == this) continue;
            ++e.key->holders_;
            ++e.value->holders_;
            entries_.push_back(e);
        }
        changed = true;
        return;
    }
    // Across pools the source's text is parsed by this pool. A parse that yields no dictionary
    // leaves this dictionary empty.
    std::string text = src.ToText();
    TPDFObject* parsed = Owner()->ParseObject(text);
    TPDFDictionary* d = parsed->AsDictionary();
    std::vector<Entry> old;
    old.swap(entries_);
    for (Entry& e : old) {
        --e.key->holders_;
        --e.value->holders_;
    }
    if (d) {
        for (const Entry& e : d->entries_) {
            ++e.key->holders_;
            ++e.value->holders_;
            entries_.push_back(e);
        }
    }
    // A member held once by the parsed shell has a count of 2 after the copy above. The shell's
    // release brings it back to 1, so the member survives.
    parsed->Release();    // the parsed shell goes; its members are now held here
    changed = true;
}

// A reference answers only for its own flag. A change inside the object it names is not reported
// here.
bool TPDFDictionary::IsChanged() const {
    WalkGuard guard;
    if (!guard.ok) return false;
    if (changed) return true;
    for (const Entry& e : entries_)
        if (e.value->Kind() == TPDFKind::pkDictionary || e.value->Kind() == TPDFKind::pkArray ||
            e.value->Kind() == TPDFKind::pkStream) {
            // Containers and streams are asked recursively; scalars are read directly.
            if (e.value->IsChanged()) return true;
        } else if (e.value->changed) {
            return true;
        }
    return false;
}

void TPDFDictionary::ClearChanged() {
    WalkGuard guard;
    if (!guard.ok) return;
    changed = false;
    for (const Entry& e : entries_) {
        e.key->changed = false;
        // Indirect values are objects of their own and keep their flag; only direct members are
        // cleared.
        if (!e.value->indirect) e.value->ClearChanged();
    }
}

// With delta 10, "5 0 R" becomes "15 0 R" anywhere below this dictionary.
void TPDFDictionary::ShiftReferences(int delta) {
    WalkGuard guard;
    if (!guard.ok) return;
    for (const Entry& e : entries_) e.value->ShiftReferences(delta);
}

// Direct membership by pointer identity only; nested containers are not searched.
bool TPDFDictionary::Holds(const TPDFObject* obj) const {
    for (const Entry& e : entries_)
        if (e.key == obj || e.value == obj) return true;
    return false;
}

// ---------------------------------------------------------------- array

TPDFObject* TPDFArray::ItemResolved(size_t index) const {
    TPDFObject* v = Item(index);
    if (v && v->Kind() == TPDFKind::pkReference) return static_cast<TPDFIndRef*>(v)->Resolve();
    return v;
}

double TPDFArray::NumberAt(size_t index, double def) const {
    TPDFObject* v = ItemResolved(index);
    TPDFNumeric* n = v ? v->AsNumeric() : nullptr;
    return n ? n->value : def;
}

void TPDFArray::Add(TPDFObject* obj) {
    if (!obj || obj == this) return;
    // Capacity grows 0, 4, 8, 16 and so on, keeping what Reserve and ReservedCount see
    // predictable.
    if (items_.size() == items_.capacity()) items_.reserve(items_.size() < 4 ? 4 : items_.size() * 2);
    ++obj->holders_;
    items_.push_back(obj);
    changed = true;
}

void TPDFArray::Replace(size_t index, TPDFObject* obj) {
    if (index >= items_.size() || !obj || obj == this) return;
    TPDFObject* old = items_[index];
    if (old == obj) return;
    // The new item is held before the old one is released, so replacing an item with something the
    // old item contains cannot destroy the new item.
    ++obj->holders_;
    items_[index] = obj;
    --old->holders_;
    old->Release();
    changed = true;
}

void TPDFArray::Delete(size_t index) {
    if (index >= items_.size()) return;
    TPDFObject* old = items_[index];
    // The item is erased before Release, so the array no longer points at it when it may be
    // destroyed.
    items_.erase(items_.begin() + static_cast<long>(index));
    --old->holders_;
    old->Release();
    changed = true;
}

// By text, each item is written out and compared, one ToText per item. Only the first match is
// deleted, and it is released.
bool TPDFArray::Remove(const TPDFObject* obj, bool byText) {
    if (!obj) return false;
    std::string wanted;
    if (byText) wanted = obj->ToText();
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i] == obj || (byText && items_[i]->ToText() == wanted)) {
            Delete(i);
            return true;
        }
    }
    return false;
}

// Same order as Dictionary::Clear: unlink all, drop every count, then release.
void TPDFArray::ReleaseMembers() {
    std::vector<TPDFObject*> old;
    old.swap(items_);
    for (TPDFObject* o : old) --o->holders_;
    for (TPDFObject* o : old) o->Release();
    changed = true;
}

// Each item is asked through its own IsChanged, so a reference contributes only its own flag.
bool TPDFArray::IsChanged() const {
    WalkGuard guard;
    if (!guard.ok) return false;
    if (changed) return true;
    for (TPDFObject* o : items_)
        if (o->IsChanged()) return true;
    return false;
}

// As in the dictionary, indirect items keep their flag.
void TPDFArray::ClearChanged() {
    WalkGuard guard;
    if (!guard.ok) return;
    changed = false;
    for (TPDFObject* o : items_)
        if (!o->indirect) o->ClearChanged();
}

// Each item passes the shift on; a reference adds delta to its number.
void TPDFArray::ShiftReferences(int delta) {
    WalkGuard guard;
    if (!guard.ok) return;
    for (TPDFObject* o : items_) o->ShiftReferences(delta);
}

// Direct items only, by pointer identity.
bool TPDFArray::Holds(const TPDFObject* obj) const {
    return std::find(items_.begin(), items_.end(), obj) != items_.end();
}

// ---------------------------------------------------------------- stream

TPDFStream::TPDFStream(TPDFStructure* owner, TPDFDictionary* dict)
    : TPDFObject(owner, TPDFKind::pkStream), dict_(dict) {
    // A stream always has a dictionary, created here when none is given, and it holds that
    // dictionary.
    if (!dict_) dict_ = owner->NewDictionary();
    ++dict_->holders_;
}

TPDFStream::~TPDFStream() = default;

// The new dictionary is held before the old one is released. The old one is destroyed unless held
// elsewhere.
void TPDFStream::ReplaceDictionary(TPDFDictionary* dict) {
    if (!dict || dict == dict_) return;
    TPDFDictionary* old = dict_;
    dict_ = dict;
    ++dict_->holders_;
    --old->holders_;
    old->Release();
    changed = true;
}

// Owned bytes replace any view, and the view's buffer is let go. The changed flag is untouched.
void TPDFStream::SetRawData(std::string bytes) {
    own_ = std::move(bytes);
    backing_.reset();
    view_ = {};
}

// The shared buffer keeps the viewed bytes alive; Data returns the view while a buffer is set.
void TPDFStream::SetRawView(std::shared_ptr<const std::string> backing, std::string_view bytes) {
    own_.clear();
    backing_ = std::move(backing);
    view_ = bytes;
}

void TPDFStream::SetData(std::string bytes, bool compress) {
    if (compress) {
        SetRawData(filters::FlateEncode(bytes));
    } else {
        SetRawData(std::move(bytes));
    }
    // /Length is the stored size. For example, 1000 bytes deflated to 120 gives /Length 120.
    double len = static_cast<double>(DataSize());
    TPDFObject* l = dict_->Get("Length", false);
    // An existing numeric /Length is updated in place and written afterwards with four decimals.
    // Any other /Length value is replaced by a new number and unlinked, not released.
    if (l && l->Kind() == TPDFKind::pkNumeric) {
        static_cast<TPDFNumeric*>(l)->SetValue(len);
    } else {
        dict_->Set("Length", Owner()->NewNumber(len));
    }
    // The /Filter name value is not a dictionary or array, so RemoveAndRelease only unlinks it.
    if (compress)
        dict_->Set("Filter", Owner()->SharedName("FlateDecode"));
    else
        dict_->RemoveAndRelease("Filter");
    changed = true;
}

std::string TPDFStream::DecodedData() const {
    return filters::DecodeStream(*this);
}

void TPDFStream::setObjectStream(std::unique_ptr<TPDFObjectStream> os) {
    objStm_ = std::move(os);
}

// The data buffers and the object-stream cache go with the destructor, not here.
void TPDFStream::ReleaseMembers() {
    --dict_->holders_;
    dict_->Release();
    // dict_ may be gone now; the stream itself is destroyed next.
}

// Past the depth limit only the stream's own flag is reported.
bool TPDFStream::IsChanged() const {
    WalkGuard guard;
    return changed || (guard.ok && dict_->IsChanged());
}
void TPDFStream::ClearChanged() {
    WalkGuard guard;
    if (!guard.ok) return;
    changed = false;
    dict_->ClearChanged();
}
// The stream's bytes are never scanned; only references in its dictionary are shifted.
void TPDFStream::ShiftReferences(int delta) {
    WalkGuard guard;
    if (guard.ok) dict_->ShiftReferences(delta);
}
// Holds answers true for the dictionary itself and for its direct keys and values.
bool TPDFStream::Holds(const TPDFObject* obj) const { return obj == dict_ || dict_->Holds(obj); }

} // namespace pdfedit
