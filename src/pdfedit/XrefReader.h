#pragma once
// TPDFXRefReader: reads the cross-reference sections of a file (classic tables and
// cross-reference streams, /Prev chains, /XRefStm) and reports entries and trailers to the
// object store.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pdfedit {

class TPDFObjectStore;
class TPDFStructure;

class TPDFXRefReader {
public:
    TPDFXRefReader(TPDFObjectStore& store, std::string_view source);

    // Offset named by the last "startxref" of the file, or -1.
    int64_t FindNewestSection() const;
    // Reads the section at offset and every section it chains to. False when any section
    // fails or the /Prev chain comes back to a section already read.
    bool ReadChain(int64_t offset);
    bool ReadAnyXRefStream() const { return readXRefStream_; }

private:
    // One section; prev receives its /Prev (-1 when none).
    bool ReadSection(int64_t offset, int64_t& prev);
    bool ReadTable(size_t pos, int64_t& prev);
    bool ReadXRefStream(size_t pos, int64_t& prev);
    bool AlreadyRead(int64_t offset) const;

    TPDFObjectStore& store_;
    std::string_view src_;
    std::unordered_set<int64_t> visited_;     // sections already read
    int64_t lastPrev_ = -1;
    bool readXRefStream_ = false;
};

} // namespace pdfedit
