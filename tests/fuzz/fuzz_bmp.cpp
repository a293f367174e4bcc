// The BMP reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "BmpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)imaging::readBmpFacts(bytes);
    // Only a bitmap the reader accepted is written back, so the writer is fed only bitmaps the
    // reader produced.
    if (auto bitmap = imaging::readBmp(bytes)) (void)imaging::writeBmp(*bitmap);
    return 0;
}
