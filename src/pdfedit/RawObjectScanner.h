#pragma once
// RawObjectScanner: rebuilds a cross-reference table by scanning the file for
// "<number> <generation> obj" headers and the last trailer dictionary.
#include <cstdint>
#include <string_view>
#include <vector>

namespace pdfedit {

class TPDFObjectStore;

struct RawObjectHeader {
    int32_t number;
    int32_t generation;
    int64_t offset;     // offset of the number's first digit
};

class RawObjectScanner {
public:
    explicit RawObjectScanner(std::string_view source) : src_(source) {}
    // Every object header, in file order.
    std::vector<RawObjectHeader> ScanHeaders() const;
    // Offset of the "<<" after the last "trailer", or -1.
    int64_t FindTrailerDictionary() const;
    // Offset of the "<<" after every "trailer" keyword, in file order.
    std::vector<int64_t> FindTrailerDictionaries() const;

private:
    std::string_view src_;
};

} // namespace pdfedit
