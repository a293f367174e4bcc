#pragma once
// Windows BMP files: reading any common uncompressed BMP into a Bitmap, and writing a
// Bitmap as a plain 24-bit (or 32-bit) BMP.
//
// Reading accepts the info header sizes 12 (OS/2 core), 40, 52, 56, 108 and 124; 1, 4 and 8 bits
// per pixel with a palette; 16 bits (5-5-5 by default, any masks with BI_BITFIELDS); 24 bits;
// 32 bits (BI_RGB or BI_BITFIELDS, alpha kept when the file carries one); bottom-up and top-down
// rows. Every size read from the header is checked against the bytes present before anything
// is allocated, so truncated or hostile headers fail cleanly.
#include "Bitmap.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imaging {

enum class BmpError {
    None,
    NotBmp,       // no "BM" signature or too short for the headers
    Truncated,    // the pixel data (or palette, or masks) runs past the end of the bytes
    Unsupported,  // compression or bit depth this reader does not decode (RLE, JPEG/PNG in BMP)
    TooLarge,     // width or height zero, negative, or past Bitmap's caps
    Corrupt,      // inconsistent header (bad offsets, bad masks, palette too big)
};

// Short English description of an error, for logs and test messages.
const char* bmpErrorText(BmpError e);

// Facts about the file as stored, for consumers that embed the data without going through
// 24-bit pixels (the PDF engine keeps 1-bit and grey-ramp images in their own form).
struct BmpFacts {
    int width = 0;                 // pixels
    int height = 0;                // pixels, always positive
    bool topDown = false;          // the header's height was negative (rows stored top first)
    int bitsPerPixel = 0;          // 1, 4, 8, 16, 24 or 32
    std::uint32_t compression = 0; // 0 BI_RGB, 3 BI_BITFIELDS, 6 BI_ALPHABITFIELDS
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    // Palette entries as stored (at most 1 << bitsPerPixel of them), each {red, green, blue}.
    std::vector<std::array<std::uint8_t, 3>> palette;
    // 8 bits per pixel with exactly 256 palette entries where entry i is (i, i, i).
    bool greyRamp = false;
    // 1 bit per pixel only: the sample bits, rows TOP FIRST whatever the file's row order,
    // (width + 7) / 8 bytes per row, bit 7 of the first byte is the leftmost pixel;
    // bits past the width in the last byte of a row are zero. Empty for other depths.
    std::vector<std::uint8_t> monoRows;
    bool hasAlpha = false;         // the decoded bitmap carries an alpha plane
};

struct BmpImage {
    Bitmap bitmap;   // decoded pixels, rows top first, B G R (+ alpha when the file has one)
    BmpFacts facts;
};

// Decodes a BMP held in memory. On failure returns nothing and sets *error when given.
std::optional<Bitmap> readBmp(std::span<const std::uint8_t> bytes, BmpError* error = nullptr);
// The same, also reporting the stored format facts.
std::optional<BmpImage> readBmpWithFacts(std::span<const std::uint8_t> bytes, BmpError* error = nullptr);
// Reads only the headers (no pixel decoding, no allocation of pixels); monoRows stays empty.
std::optional<BmpFacts> readBmpFacts(std::span<const std::uint8_t> bytes, BmpError* error = nullptr);

struct BmpWriteOptions {
    int bitsPerPixel = 24;           // 24, or 32 (B G R 0; alpha is never written)
    std::int32_t xPelsPerMeter = 0;  // 0 = unspecified, what picture editors write by default
    std::int32_t yPelsPerMeter = 0;
};

// Size in bytes of the file writeBmp produces for this bitmap.
std::uint64_t bmpFileSize(const Bitmap& bitmap, const BmpWriteOptions& options = {});

// The whole file in memory: BITMAPFILEHEADER (14 bytes) + BITMAPINFOHEADER (40 bytes, BI_RGB,
// positive height = bottom-up rows), then the rows bottom first, each padded to 4 bytes.
// An alpha plane is ignored.
std::vector<std::uint8_t> writeBmp(const Bitmap& bitmap, const BmpWriteOptions& options = {});

// Hands the same bytes to a sink in one call (one write per file, never one per row). False
// when the sink returns false or the file would pass the format's 4 GiB limit.
using ByteSink = std::function<bool(const std::uint8_t* data, std::size_t size)>;
bool writeBmp(const Bitmap& bitmap, const ByteSink& sink, const BmpWriteOptions& options = {});

} // namespace imaging
