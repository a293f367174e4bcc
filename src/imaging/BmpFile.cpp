#include "BmpFile.h"

namespace imaging {

const char* bmpErrorText(BmpError e) {
    switch (e) {
    case BmpError::None: return "no error";
    case BmpError::NotBmp: return "not a BMP file";
    case BmpError::Truncated: return "BMP data truncated";
    case BmpError::Unsupported: return "unsupported BMP format";
    case BmpError::TooLarge: return "BMP size out of range";
    case BmpError::Corrupt: return "corrupt BMP header";
    }
    return "unknown";
}

std::optional<BmpFacts> readBmpFacts(std::span<const std::uint8_t>, BmpError* error) {
    if (error) *error = BmpError::Unsupported;
    return std::nullopt;
}
std::optional<BmpImage> readBmpWithFacts(std::span<const std::uint8_t>, BmpError* error) {
    if (error) *error = BmpError::Unsupported;
    return std::nullopt;
}
std::optional<Bitmap> readBmp(std::span<const std::uint8_t> bytes, BmpError* error) {
    auto r = readBmpWithFacts(bytes, error);
    if (!r) return std::nullopt;
    return std::move(r->bitmap);
}
std::uint64_t bmpFileSize(const Bitmap&, const BmpWriteOptions&) { return 0; }
std::vector<std::uint8_t> writeBmp(const Bitmap&, const BmpWriteOptions&) { return {}; }
bool writeBmp(const Bitmap&, const ByteSink&, const BmpWriteOptions&) { return false; }

} // namespace imaging
