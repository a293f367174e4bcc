// The object pool: creation, shared names, destruction.
#include "PdfStructure.h"

#include <algorithm>

namespace pdfedit {

namespace {
// Frequently used key and value names; the engine reuses one object per pool for each.
constexpr std::string_view kSharedNames[31] = {
    "MediaBox", "Length", "CropBox", "Type", "Subtype", "Name", "Pages", "Page",
    "Parent", "Font", "Contents", "BaseFont", "PDF", "Text", "ImageB", "ImageC",
    "ImageI", "Resources", "ProcSet", "ExtGState", "Type1", "TrueType", "WinAnsiEncoding", "Filter",
    "FlateDecode", "Annot", "URI", "Goto", "XYZ", "kVmr", "Brevane"};

// Linear search over the 31 table entries. The position it returns is also the index into shared_;
// it returns -1 when v is not in the table.
int SharedIndex(std::string_view v) {
    for (int i = 0; i < 31; ++i)
        if (kSharedNames[i] == v) return i;
    return -1;
}
} // namespace

// Reserving room for 1000 pointers up front means small documents never regrow the slot vector.
TPDFStructure::TPDFStructure() { slots_.reserve(1000); }

TPDFStructure::~TPDFStructure() {
    // Both callbacks are cleared before Reset deletes the objects, so no object destroyed during
    // teardown can call back through them.
    OnLookupIndirect = nullptr;
    OnNewIndirect = nullptr;
    Reset();
}

bool TPDFStructure::IsSharedTableName(std::string_view v) { return SharedIndex(v) >= 0; }

// Each object is built with this pool as its first constructor argument and appended to slots_.
// Its slot_ field records that index, so Destroy can find it without searching.
template <class T, class... Args> T* TPDFStructure::Make(Args&&... args) {
    T* obj = new T(this, std::forward<Args>(args)...);
    // Grow whenever fewer than 100 slots are free: by 1000 slots at least, and by half the
    // current size on large documents, so filling the pool costs linear time, not quadratic.
    if (slots_.capacity() - slots_.size() < 100)
        slots_.reserve(slots_.capacity() + std::max<std::size_t>(1000, slots_.capacity() / 2));
    // Example: with 5 live objects, the new one gets slot 5 and the vector grows to 6.
    obj->slot_ = static_cast<uint32_t>(slots_.size());
    slots_.push_back(obj);
    return obj;
}

// Removes obj by moving the last slot's object into obj's slot and popping the end. Removal takes
// constant time, but slot order is not kept. Objects of another pool and pointers whose slot no
// longer holds them are ignored. Example: with slots [A,B,C], destroying A gives [C,B], and C's
// slot_ becomes 0.
void TPDFStructure::Destroy(TPDFObject* obj) {
    if (!obj || obj->owner_ != this) return;
    uint32_t s = obj->slot_;
    if (s >= slots_.size() || slots_[s] != obj) return;
    TPDFObject* last = slots_.back();
    slots_[s] = last;
    last->slot_ = s;
    slots_.pop_back();
    // Clearing the table entry makes the next SharedName call for this name create a new object
    // instead of returning a deleted one.
    if (obj->kind_ == TPDFKind::pkName)
        for (auto& sh : shared_)
            if (sh == obj) sh = nullptr;
    delete obj;
}

void TPDFStructure::Reset() {
    // Swapping the objects out first leaves slots_ empty while they are deleted.
    std::vector<TPDFObject*> old;
    old.swap(slots_);
    for (TPDFObject* o : old) delete o;
    shared_.fill(nullptr);
    slots_.reserve(1000);
    numberFormat = "0.0000";
    decimalCount = 4;
    oneEntryPerLine = true;
}

TPDFBoolean* TPDFStructure::NewBoolean(bool v) { return Make<TPDFBoolean>(v); }
TPDFName* TPDFStructure::NewName(std::string_view v) { return Make<TPDFName>(std::string(v)); }

// A name found in the table is created once per pool and returned again on later calls. A name
// outside the table gets a new object every time, just as with NewName.
TPDFName* TPDFStructure::SharedName(std::string_view v) {
    int i = SharedIndex(v);
    if (i < 0) return NewName(v);
    if (!shared_[i]) {
        shared_[i] = NewName(v);
        shared_[i]->shared = true;
    }
    return shared_[i];
}

TPDFNumeric* TPDFStructure::NewNumber(double v) { return Make<TPDFNumeric>(v); }
TPDFString* TPDFStructure::NewString(std::string v, uint8_t mode) { return Make<TPDFString>(std::move(v), mode); }
TPDFDictionary* TPDFStructure::NewDictionary() { return Make<TPDFDictionary>(); }
TPDFNull* TPDFStructure::NewNull() { return Make<TPDFNull>(); }
TPDFArray* TPDFStructure::NewArray() { return Make<TPDFArray>(); }

// The given pointers are added as they are, in order.
TPDFArray* TPDFStructure::NewArray(const std::vector<TPDFObject*>& items) {
    TPDFArray* a = NewArray();
    a->Reserve(items.size());
    for (TPDFObject* o : items) a->Add(o);
    return a;
}

TPDFArray* TPDFStructure::NewIntArray(const std::vector<int32_t>& values) {
    TPDFArray* a = NewArray();
    a->Reserve(values.size());
    for (int32_t v : values) a->Add(NewNumber(v));
    return a;
}

TPDFArray* TPDFStructure::NewRealArray(const std::vector<double>& values) {
    TPDFArray* a = NewArray();
    a->Reserve(values.size());
    for (double v : values) a->Add(NewNumber(v));
    return a;
}

TPDFIndRef* TPDFStructure::NewReference(int32_t number, int32_t generation) {
    return Make<TPDFIndRef>(number, generation);
}

// The stream is built with no dictionary passed in; SetData then stores the data and compresses it
// when compress is true.
TPDFStream* TPDFStructure::NewStream(std::string data, bool compress) {
    TPDFStream* s = Make<TPDFStream>(nullptr);
    s->SetData(std::move(data), compress);
    return s;
}

TPDFStream* TPDFStructure::NewStreamWithDict(TPDFDictionary* dict) {
    return Make<TPDFStream>(dict);
}

} // namespace pdfedit
