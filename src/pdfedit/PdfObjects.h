#pragma once
// The PDF object model of the editing engine.
//
// Every object belongs to exactly one pool (TPDFStructure, see PdfStructure.h). The pool
// creates objects (TPDFStructure::New...), owns them and destroys them when it is reset or
// destroyed. Containers (dictionaries, arrays, streams) only refer to their members.
//
// Ownership words used throughout the engine:
//   New...     the pool creates a fresh object and keeps it; the caller gets a borrowed pointer.
//   Shared...  the pool hands out an existing object (shared names) or creates it once.
//   Release    the caller is done with an object: it is destroyed unless it is a shared name or
//              some container of the pool (or an indirect-object entry) still holds it.
//   Remove     unlinks a member from a container and destroys nothing.
//   Get/Item   borrow a member; nothing changes.
//
// Type mismatches never throw: As...() returns nullptr for an object of another kind, and the
// typed getters of TPDFDictionary return nullptr / a default.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

namespace pdfedit {

class TPDFStructure;
class TPDFBoolean;
class TPDFDictionary;
class TPDFName;
class TPDFNumeric;
class TPDFString;
class TPDFArray;
class TPDFStream;
class TPDFIndRef;
class TPDFNull;
class TPDFObjectStream;

// The numbers a save gives the objects it writes, passed to the text writing: a reference to
// number n is written as "table[n] 0 R", or as null when the table has no object for n (0
// there, or n outside it: an object the save leaves out). The writer uses it when it numbers
// the objects it writes densely; without it, references keep their own numbers.
using TPDFReferenceNumbers = std::vector<int32_t>;

// Type tags, one byte each.
enum class TPDFKind : char {
    pkBoolean = 'B',
    pkDictionary = 'D',
    pkName = 'N',
    pkNumeric = 'n',
    pkString = 's',
    pkArray = 'A',
    pkStream = 'S',
    pkReference = 'I',
    pkNull = '0',
};

class TPDFObject {
public:
    virtual ~TPDFObject();
    TPDFObject(const TPDFObject&) = delete;
    TPDFObject& operator=(const TPDFObject&) = delete;

    TPDFKind Kind() const { return kind_; }
    char Tag() const { return static_cast<char>(kind_); }
    TPDFStructure* Owner() const { return owner_; }

    // Changed flag. Dictionaries and arrays also answer true when a member does.
    virtual bool IsChanged() const { return changed; }
    // Clears the changed flag of this object and of every member (containers).
    virtual void ClearChanged() { changed = false; }

    // The object's PDF text, exactly as the writer emits it.
    std::string ToText() const;
    // Appends the text to out (avoids one copy per nesting level); with numbers, references
    // are written with the numbers a save gives the objects.
    void AppendText(std::string& out, const TPDFReferenceNumbers* numbers = nullptr) const {
        WriteText(out, 0, numbers);
    }

    // A reference adds delta to its object number; containers pass the call on.
    virtual void ShiftReferences(int delta) { (void)delta; }
    // True when the container holds obj directly as key, value or item (a stream asks its
    // dictionary). False for scalars.
    virtual bool Holds(const TPDFObject* obj) const { (void)obj; return false; }

    // Gives the object back to its pool: a container first releases its members; the object
    // is destroyed unless it is a shared name or still held by a container or an entry.
    void Release();

    // Checked downcasts: nullptr when the object is of another kind.
    TPDFBoolean* AsBoolean();
    TPDFDictionary* AsDictionary();
    TPDFName* AsName();
    TPDFNumeric* AsNumeric();
    TPDFString* AsString();
    TPDFArray* AsArray();
    TPDFStream* AsStream();
    TPDFIndRef* AsReference();
    const TPDFDictionary* AsDictionary() const;
    const TPDFArray* AsArray() const;
    const TPDFName* AsName() const;
    const TPDFNumeric* AsNumeric() const;
    const TPDFString* AsString() const;
    const TPDFStream* AsStream() const;
    const TPDFIndRef* AsReference() const;
    bool IsNull() const { return kind_ == TPDFKind::pkNull; }

    // Public state, as the loader and writer need it.
    bool changed = false;
    bool indirect = false;          // this object is the value of an indirect object
    int32_t objNumber = 0;          // its number and generation when indirect
    int32_t objGeneration = 0;

    // Text writing; depth guards against cycles built in memory, numbers (may be nullptr)
    // renumbers the references written.
    virtual void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const = 0;

protected:
    TPDFObject(TPDFStructure* owner, TPDFKind kind) : owner_(owner), kind_(kind) {}
    // Containers release their members before the object itself goes.
    virtual void ReleaseMembers() {}

private:
    friend class TPDFStructure;
    friend class TPDFDictionary;
    friend class TPDFArray;
    friend class TPDFStream;
    friend class TPDFObjectStore;
    TPDFStructure* owner_;
    TPDFKind kind_;
    bool releasing_ = false;
    uint32_t holders_ = 0;          // container slots and indirect entries that hold this object
    uint32_t slot_ = 0;             // position in the pool's slot array
};

class TPDFBoolean final : public TPDFObject {
public:
    explicit TPDFBoolean(TPDFStructure* owner, bool v = false) : TPDFObject(owner, TPDFKind::pkBoolean), value(v) {}
    bool value;
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;
};

class TPDFNull final : public TPDFObject {
public:
    explicit TPDFNull(TPDFStructure* owner) : TPDFObject(owner, TPDFKind::pkNull) {}
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;
};

class TPDFName final : public TPDFObject {
public:
    TPDFName(TPDFStructure* owner, std::string v) : TPDFObject(owner, TPDFKind::pkName), value(std::move(v)) {}
    std::string value;              // decoded bytes, no leading slash
    bool shared = false;            // taken from the shared-name table; never destroyed by Release
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;
};

class TPDFNumeric final : public TPDFObject {
public:
    TPDFNumeric(TPDFStructure* owner, double v) : TPDFObject(owner, TPDFKind::pkNumeric), value(v) {}
    double value;
    bool isSet = true;
    // Read from PDF text: written back with every digit it was read with (the shortest text
    // that reads back as the same double). Numbers the engine computes (placement, sizes,
    // counts) clear it and are written with four decimals.
    bool fromText = false;
    // Rounded to the nearest integer, ties to even; clamped to the 32-bit range.
    int32_t AsInt() const;
    void SetValue(double v) { value = v; fromText = false; changed = true; }
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;
};

class TPDFString final : public TPDFObject {
public:
    enum : uint8_t { smLiteral = 0, smHex = 1 };
    TPDFString(TPDFStructure* owner, std::string v, uint8_t m = smLiteral)
        : TPDFObject(owner, TPDFKind::pkString), value(std::move(v)), mode(m) {}
    std::string value;              // raw bytes, escapes decoded
    uint8_t mode;                   // smLiteral: (..), smHex: <..>
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;
};

class TPDFIndRef final : public TPDFObject {
public:
    TPDFIndRef(TPDFStructure* owner, int32_t num, int32_t gen)
        : TPDFObject(owner, TPDFKind::pkReference), number(num), generation(gen) {}
    int32_t number;
    int32_t generation;
    // The object it names, through the pool's OnLookupIndirect (loads it on first use).
    // nullptr when there is no lookup or no such object. The generation is not compared.
    TPDFObject* Resolve() const;
    void ShiftReferences(int delta) override { number += delta; changed = true; }
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;
};

class TPDFDictionary final : public TPDFObject {
public:
    explicit TPDFDictionary(TPDFStructure* owner) : TPDFObject(owner, TPDFKind::pkDictionary) {}
    struct Entry {
        TPDFName* key;
        TPDFObject* value;
    };

    size_t Count() const { return entries_.size(); }
    const std::vector<Entry>& Entries() const { return entries_; }
    const Entry& At(size_t i) const { return entries_[i]; }

    // Sets key to value: an existing key's value is replaced in place (the old value is
    // unlinked, not released); a new key is appended (through the shared-name path).
    // Setting the dictionary into itself is ignored. value may not be nullptr.
    void Set(std::string_view key, TPDFObject* value);
    // Sets with an existing name object as key (the parser's path): an equal key keeps its
    // name object and gets the new value.
    void SetWithKey(TPDFName* key, TPDFObject* value);
    // Appends without looking for an equal key (the caller knows it is absent), and replaces
    // the value of entry i; used by the parser for very large dictionaries.
    void AppendUnchecked(TPDFName* key, TPDFObject* value);
    void ReplaceValueAt(size_t i, TPDFObject* value);

    // The value or nullptr. With resolve, a reference is resolved (nullptr when it does not
    // resolve).
    TPDFObject* Get(std::string_view key, bool resolve = true) const;
    bool Has(std::string_view key) const { return Find(key) >= 0; }
    // Typed getters (always resolving): nullptr / default on absence or another kind.
    TPDFDictionary* GetDictionary(std::string_view key) const;
    TPDFArray* GetArray(std::string_view key) const;
    TPDFStream* GetStream(std::string_view key) const;
    TPDFName* GetName(std::string_view key) const;
    TPDFString* GetString(std::string_view key) const;
    // The name's bytes, or empty.
    std::string_view GetNameValue(std::string_view key) const;
    // A number (through a reference) rounded ties-to-even, else def.
    int32_t GetInteger(std::string_view key, int32_t def) const;
    double GetNumber(std::string_view key, double def) const;
    // The value of /Type when it is a name, else empty.
    std::string_view TypeName() const { return GetNameValue("Type"); }

    // Position of key or -1.
    long Find(std::string_view key) const;
    // Unlinks the entry; destroys nothing. False when the key is absent.
    bool Remove(std::string_view key);
    // Releases a dictionary or array value, releases the key unless it is a shared-table
    // name, and unlinks the entry.
    bool RemoveAndRelease(std::string_view key);
    // Releases every key and value; the dictionary is then empty.
    void Clear();
    // Replaces the entries by those of src (same pool: the same member objects; another
    // pool: through text, parsed in this pool).
    void CopyFrom(const TPDFDictionary& src);

    bool IsChanged() const override;
    void ClearChanged() override;
    void ShiftReferences(int delta) override;
    bool Holds(const TPDFObject* obj) const override;
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;

protected:
    void ReleaseMembers() override;

private:
    friend class TPDFStructure;
    std::vector<Entry> entries_;
};

class TPDFArray final : public TPDFObject {
public:
    explicit TPDFArray(TPDFStructure* owner) : TPDFObject(owner, TPDFKind::pkArray) {}

    size_t Count() const { return items_.size(); }
    // Borrowed item or nullptr when out of range (no resolving).
    TPDFObject* Item(size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
    // The item, resolved when it is a reference; nullptr out of range or unresolvable.
    TPDFObject* ItemResolved(size_t index) const;
    // A number item (resolved) as double, else def.
    double NumberAt(size_t index, double def) const;
    const std::vector<TPDFObject*>& Items() const { return items_; }

    void Add(TPDFObject* obj);
    // Puts obj at index, releasing the old item. Out of range: nothing.
    void Replace(size_t index, TPDFObject* obj);
    // Releases the item and shifts the rest down.
    void Delete(size_t index);
    // Deletes the first item that is obj, or (byText) whose text equals obj's text.
    bool Remove(const TPDFObject* obj, bool byText);
    // Makes room for at least n further items without growing.
    void Reserve(size_t n) { items_.reserve(items_.size() + n); }
    // Free slots at the end of the item array.
    size_t ReservedCount() const { return items_.capacity() - items_.size(); }

    bool IsChanged() const override;
    void ClearChanged() override;
    void ShiftReferences(int delta) override;
    bool Holds(const TPDFObject* obj) const override;
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;

protected:
    void ReleaseMembers() override;

private:
    std::vector<TPDFObject*> items_;
};

class TPDFStream final : public TPDFObject {
public:
    TPDFStream(TPDFStructure* owner, TPDFDictionary* dict);
    ~TPDFStream() override;

    TPDFDictionary* Dict() const { return dict_; }
    // Releases the old dictionary and takes dict.
    void ReplaceDictionary(TPDFDictionary* dict);

    // The raw (still encoded) bytes between "stream" and "endstream".
    std::string_view Data() const { return backing_ ? view_ : std::string_view(own_); }
    size_t DataSize() const { return Data().size(); }

    // Stores bytes and sets /Length; without compress /Filter is removed, with compress the
    // bytes are deflated and /Filter becomes /FlateDecode. Marks the stream changed.
    void SetData(std::string bytes, bool compress = false);
    // Replaces the raw bytes only (no dictionary change, changed flag untouched): used by
    // decryption and encryption.
    void SetRawData(std::string bytes);
    // Refers to bytes inside a buffer the stream keeps alive (the loader's zero-copy path).
    void SetRawView(std::shared_ptr<const std::string> backing, std::string_view bytes);

    // The data with every filter of /Filter undone (see Filters.h). Never throws.
    std::string DecodedData() const;

    // Cache of a decoded object stream (owned by the stream; created by the loader).
    TPDFObjectStream* objectStream() const { return objStm_.get(); }
    void setObjectStream(std::unique_ptr<TPDFObjectStream> os);

    bool IsChanged() const override;
    void ClearChanged() override;
    void ShiftReferences(int delta) override;
    bool Holds(const TPDFObject* obj) const override;
    void WriteText(std::string& out, int depth, const TPDFReferenceNumbers* numbers) const override;

protected:
    void ReleaseMembers() override;

private:
    TPDFDictionary* dict_;
    std::string own_;
    std::shared_ptr<const std::string> backing_;
    std::string_view view_;
    std::unique_ptr<TPDFObjectStream> objStm_;
};

// Byte text of a number the engine computed (four decimals, ties to even, no exponent).
void WriteNumber(std::string& out, double v);
// Byte text of a number read from a file: the shortest decimal text that reads back as the
// same double, in fixed notation (never an exponent); -0 and non-finite values write 0.
void WriteExactNumber(std::string& out, double v);

} // namespace pdfedit
