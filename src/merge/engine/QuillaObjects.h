#pragma once
// The merge engine's object model: nine kinds of PDF objects held in a tree.
//
// Ownership: containers (arrays, dictionaries, streams) own their direct members through
// unique_ptr. Indirect objects (those with their own "obj" frame) are owned by their
// document's object list (TQuilla); a container refers to them through a TQuillaLink.
//
// Keys are stored and compared exactly (PDF keys are case-sensitive: /CA and /ca are two
// different graphics-state keys). FindStandard adds a case-insensitive fallback for the
// engine's own look-ups of standard keys in sloppy files.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quilla {

// Every error of the merge engine: the message is the text the caller shows.
class EQuillaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TQuillaKind : std::uint8_t {
    qkBoolean = 0,
    qkNumeric = 1,
    qkString = 2,
    qkName = 3,
    qkArray = 4,
    qkDictionary = 5,
    qkStream = 6,
    qkNull = 7,
    qkLink = 8,
};

// An object number and generation together; two objects are the same when both match.
struct TQuillaRef {
    std::int32_t Number = 0;
    std::int32_t Generation = 0;
    std::uint64_t Key() const
    {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(Number)) << 32)
            | static_cast<std::uint32_t>(Generation);
    }
    bool operator==(const TQuillaRef&) const = default;
};

class TQuillaObject {
public:
    virtual ~TQuillaObject() = default;
    TQuillaObject(const TQuillaObject&) = delete;
    TQuillaObject& operator=(const TQuillaObject&) = delete;

    TQuillaKind Kind() const { return kind_; }
    TQuillaRef Ref() const { return {ObjectNumber, Generation}; }

    std::int32_t ObjectNumber = 0;
    std::int32_t Generation = 0;
    TQuillaObject* Owner = nullptr;  // the container holding it; nil at the top level
    bool IsIndirect = false;         // written in its own obj frame, referred to by links
    bool IsDeleted = false;          // left out when the document is written

protected:
    explicit TQuillaObject(TQuillaKind kind) : kind_(kind) {}

private:
    TQuillaKind kind_;
};

using TQuillaObjectPtr = std::unique_ptr<TQuillaObject>;

class TQuillaBooleanObject : public TQuillaObject {
public:
    explicit TQuillaBooleanObject(bool v = false) : TQuillaObject(TQuillaKind::qkBoolean), Value(v) {}
    bool Value;
};

// Integers of the file are held exactly as 64-bit integers (offsets, lengths, flags above
// 2^24 survive); numbers written with a fraction are doubles, so every digit a file gives
// (up to 15 significant ones) is written back as it was read.
class TQuillaNumericObject : public TQuillaObject {
public:
    TQuillaNumericObject() : TQuillaObject(TQuillaKind::qkNumeric) {}
    static std::unique_ptr<TQuillaNumericObject> Integer(std::int64_t v);
    static std::unique_ptr<TQuillaNumericObject> Real(double v);

    bool IsInteger = true;
    std::int64_t IntValue = 0;
    double RealValue = 0;

    double AsDouble() const { return IsInteger ? static_cast<double>(IntValue) : RealValue; }
    // Rounded to the nearest integer (lengths, offsets).
    std::int64_t AsInteger() const;
};

class TQuillaStringObject : public TQuillaObject {
public:
    TQuillaStringObject(std::string v = {}, bool hex = false)
        : TQuillaObject(TQuillaKind::qkString), Value(std::move(v)), IsHex(hex) {}
    // Literal strings: the bytes with escapes decoded. Hex strings: the digits as written.
    std::string Value;
    bool IsHex;
};

class TQuillaNameObject : public TQuillaObject {
public:
    explicit TQuillaNameObject(std::string v = {}) : TQuillaObject(TQuillaKind::qkName), Value(std::move(v)) {}
    std::string Value;  // without the leading "/", "#xx" escapes as written
};

class TQuillaNullObject : public TQuillaObject {
public:
    TQuillaNullObject() : TQuillaObject(TQuillaKind::qkNull) {}
};

class TQuillaLink : public TQuillaObject {
public:
    TQuillaLink(std::int32_t number = 0, std::int32_t generation = 0)
        : TQuillaObject(TQuillaKind::qkLink), TargetNumber(number), TargetGeneration(generation) {}
    explicit TQuillaLink(TQuillaRef r) : TQuillaLink(r.Number, r.Generation) {}
    TQuillaRef Target() const { return {TargetNumber, TargetGeneration}; }
    std::int32_t TargetNumber;
    std::int32_t TargetGeneration;
};

// A direct member for an object: a new link when it is indirect (the object stays where it
// is owned), else the object itself.
TQuillaObjectPtr MakeLinkTo(const TQuillaObject& indirect);

class TQuillaArrayObject : public TQuillaObject {
public:
    TQuillaArrayObject() : TQuillaObject(TQuillaKind::qkArray) {}
    // Appends a direct item (nil is ignored).
    void Add(TQuillaObjectPtr item);
    // Appends a link to an indirect object, or nothing when nil.
    void Add(const TQuillaObject* indirect);
    void Insert(std::size_t index, TQuillaObjectPtr item);
    void Insert(std::size_t index, const TQuillaObject* indirect);
    void AddNumber(std::int64_t v);
    void AddReal(double v);
    void AddName(std::string v);
    std::size_t Count() const { return Items.size(); }
    TQuillaObject* ItemAt(std::size_t i) const { return Items[i].get(); }

    std::vector<TQuillaObjectPtr> Items;
};

struct TQuillaDictionaryItem {
    std::string Key;  // without "/", exactly as given
    TQuillaObjectPtr Value;
};

class TQuillaDictionaryObject : public TQuillaObject {
public:
    TQuillaDictionaryObject() : TQuillaObject(TQuillaKind::qkDictionary) {}

    // Position of the entry whose key is exactly `key`, or -1.
    int IndexOfKey(std::string_view key) const;
    // The engine's look-up of a standard key: the exact key, else the first key that matches
    // it ignoring letter case, else nil.
    TQuillaObject* FindStandard(std::string_view key) const;
    int IndexOfStandard(std::string_view key) const;
    TQuillaObject* Find(std::string_view key) const;  // exact key only

    // Replaces the value of an existing key in place, or appends a new entry. Nil is ignored.
    void SetItem(std::string_view key, TQuillaObjectPtr value);
    // Stores a link to an indirect object (nil is ignored).
    void SetItem(std::string_view key, const TQuillaObject* indirect);
    // Removes the key first, so the entry moves to the end.
    void ReplaceItem(std::string_view key, TQuillaObjectPtr value);
    void ReplaceItem(std::string_view key, const TQuillaObject* indirect);
    void RemoveItem(std::string_view key);
    // Appends an entry without looking for the key: for copies of dictionaries whose keys
    // are known to be distinct, so large ones cost no quadratic search.
    void AppendUnique(std::string key, TQuillaObjectPtr value);

    void AddBoolean(std::string_view key, bool v);
    void AddNumber(std::string_view key, std::int64_t v);
    void AddReal(std::string_view key, double v);
    void AddName(std::string_view key, std::string v);
    void AddString(std::string_view key, std::string v);

    std::size_t Count() const { return Items.size(); }
    TQuillaObject* ValueAt(std::size_t i) const { return Items[i].Value.get(); }
    const std::string& KeyAt(std::size_t i) const { return Items[i].Key; }

    std::vector<TQuillaDictionaryItem> Items;
};

// Stream data: a view into a shared buffer (the source file's bytes, or data made by the
// engine), so loading and copying a stream copies no bytes.
class TQuillaData {
public:
    TQuillaData() = default;
    TQuillaData(std::shared_ptr<const std::string> buf, std::size_t offset, std::size_t size)
        : buf_(std::move(buf)), offset_(offset), size_(size) {}
    explicit TQuillaData(std::string bytes);
    std::string_view View() const
    {
        return buf_ ? std::string_view(*buf_).substr(offset_, size_) : std::string_view();
    }
    std::size_t Size() const { return size_; }

private:
    std::shared_ptr<const std::string> buf_;
    std::size_t offset_ = 0;
    std::size_t size_ = 0;
};

class TQuillaStreamObject : public TQuillaObject {
public:
    TQuillaStreamObject();
    // Sets /Length; raises "This stream without a length item" when the key is absent.
    void SetStreamLength(std::int64_t n);

    std::unique_ptr<TQuillaDictionaryObject> Dictionary;  // Owner = this stream
    TQuillaData Data;  // the bytes as stored, still encoded by the stream's filters
};

// Helpers for typed access: nil for an object of another kind.
template <class T, TQuillaKind K>
T* As(TQuillaObject* o)
{
    return o && o->Kind() == K ? static_cast<T*>(o) : nullptr;
}
inline TQuillaDictionaryObject* AsDictionary(TQuillaObject* o)
{
    return As<TQuillaDictionaryObject, TQuillaKind::qkDictionary>(o);
}
inline TQuillaArrayObject* AsArray(TQuillaObject* o) { return As<TQuillaArrayObject, TQuillaKind::qkArray>(o); }
inline TQuillaStreamObject* AsStream(TQuillaObject* o) { return As<TQuillaStreamObject, TQuillaKind::qkStream>(o); }
inline TQuillaNameObject* AsName(TQuillaObject* o) { return As<TQuillaNameObject, TQuillaKind::qkName>(o); }
inline TQuillaNumericObject* AsNumber(TQuillaObject* o) { return As<TQuillaNumericObject, TQuillaKind::qkNumeric>(o); }
inline TQuillaLink* AsLink(TQuillaObject* o) { return As<TQuillaLink, TQuillaKind::qkLink>(o); }
inline TQuillaStringObject* AsString(TQuillaObject* o) { return As<TQuillaStringObject, TQuillaKind::qkString>(o); }

// Case-insensitive comparison of ASCII keys and names.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace quilla

namespace quilla {
// A deep copy of a direct object within one document: links stay links.
TQuillaObjectPtr CloneDirect(const TQuillaObject& o);

// Appends the direct members of a container to `work`: an array's items, a dictionary's values
// but its /Parent (the way back up a page tree, which page walks must not take), a stream's
// dictionary. Scalars and links add nothing.
void AppendMembersButParent(const TQuillaObject& o, std::vector<const TQuillaObject*>& work);
} // namespace quilla
