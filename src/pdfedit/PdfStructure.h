#pragma once
// TPDFStructure: the pool that creates, owns and destroys every object of one document.
#include "PdfObjects.h"

#include <array>
#include <functional>

namespace pdfedit {

class TPDFStructure {
public:
    TPDFStructure();
    ~TPDFStructure();
    TPDFStructure(const TPDFStructure&) = delete;
    TPDFStructure& operator=(const TPDFStructure&) = delete;

    // --- creating objects (the pool keeps them; pointers are borrowed) ---
    TPDFBoolean* NewBoolean(bool v);
    TPDFName* NewName(std::string_view v);          // always a fresh object
    // A name from the shared table (MediaBox, Length, Type, ...) is reused and marked shared;
    // any other name is created fresh.
    TPDFName* SharedName(std::string_view v);
    TPDFNumeric* NewNumber(double v);
    TPDFString* NewString(std::string v, uint8_t mode = TPDFString::smLiteral);
    TPDFDictionary* NewDictionary();
    TPDFNull* NewNull();
    TPDFArray* NewArray();
    TPDFArray* NewArray(const std::vector<TPDFObject*>& items);
    TPDFArray* NewIntArray(const std::vector<int32_t>& values);
    TPDFArray* NewRealArray(const std::vector<double>& values);
    TPDFIndRef* NewReference(int32_t number, int32_t generation);
    // A stream with a new empty dictionary and SetData(data, compress).
    TPDFStream* NewStream(std::string data, bool compress = false);
    // A stream taking dict as its dictionary (dict must belong to this pool).
    TPDFStream* NewStreamWithDict(TPDFDictionary* dict);

    // --- parsing (Parser.cpp) ---
    // Parses one object starting at the 0-based offset start of text. consumed receives the
    // number of bytes from start to just after the object. On failure the result is a new
    // TPDFNull and consumed is 0. Never throws. Objects made here have changed == false.
    TPDFObject* ParseObject(std::string_view text, size_t start, size_t& consumed);
    // Convenience: parse a whole text from its start.
    TPDFObject* ParseObject(std::string_view text) { size_t c = 0; return ParseObject(text, 0, c); }

    // Destroys every object; restores the number format.
    void Reset();
    // Number of live objects in the pool.
    size_t ObjectCount() const { return slots_.size(); }

    // True when v is one of the shared-table names.
    static bool IsSharedTableName(std::string_view v);

    // Number format of ToText (always "0.0000", 4 decimals) and one entry per line.
    std::string numberFormat = "0.0000";
    int decimalCount = 4;
    bool oneEntryPerLine = true;

    // Resolves an indirect reference; installed by the object store / document.
    std::function<TPDFObject*(const TPDFIndRef&)> OnLookupIndirect;
    // Makes obj a new indirect object; returns its (number, generation). Installed by the
    // object store / document.
    std::function<std::pair<int32_t, int32_t>(TPDFObject*)> OnNewIndirect;

    // Destroys obj when it is unused (called by TPDFObject::Release; not for direct use).
    void Destroy(TPDFObject* obj);

private:
    template <class T, class... Args> T* Make(Args&&... args);
    std::vector<TPDFObject*> slots_;
    std::array<TPDFName*, 31> shared_{};
};

} // namespace pdfedit
