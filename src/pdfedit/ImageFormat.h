#pragma once
// Recognising image data by its first bytes, and the facts of a JPEG file the engine embeds
// whole (size, components, density).
#include <cstdint>
#include <string_view>

namespace pdfedit {

enum class ImageFormat {
    Unknown,
    WindowsMetafile,   // placeable WMF (key 9AC6CDD7 with a matching header checksum)
    EnhancedMetafile,  // EMF (record type 1, " EMF" at offset 40)
    Bmp,               // "BM" with both reserved fields 0
    Jpeg,              // FF D8
    Tiff,              // "MM" or "II"
    Png,               // 89 50 4E 47 0D 0A 1A 0A
    Gif,               // "GIF87a" or "GIF89a"
};

// The first matching format in this order: WMF, EMF, BMP, JPEG, TIFF, PNG, GIF.
ImageFormat detectImageFormat(std::string_view data);

struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 RGB/YCbCr, 4 CMYK
    int dpiX = 0;        // from the JFIF or Exif segment; 0 when neither gives one
    int dpiY = 0;
};

// Reads size and components from the first SOF0..SOF3 marker (baseline, extended, progressive,
// lossless) and the density from JFIF or Exif. False when the data ends, a segment length runs
// past the data, or the scan starts before any such frame header.
bool readJpegInfo(std::string_view data, JpegInfo& info);

} // namespace pdfedit
