#pragma once
// Image data ready to become an image XObject: the sample bytes and the few dictionary facts
// that describe them. Built from BMP files (normalised to 24-bit RGB, 8-bit grey or 1-bit) and
// from JPEG files (embedded whole). Knows nothing of the object model.
#include <string>
#include <string_view>
#include <vector>

namespace imaging {
class Bitmap;
}

namespace pdfedit {

struct ImageSamples {
    int width = 0;
    int height = 0;
    std::string colorSpace = "DeviceRGB";  // DeviceRGB, DeviceGray or DeviceCMYK (name without slash)
    int bitsPerComponent = 8;
    std::string filter;                    // empty (raw samples) or "DCTDecode"
    std::vector<int> decode;               // the /Decode array, empty when absent
    std::string data;                      // the stream data
    int dpiX = 0;                          // resolution from the file header (0 when unknown)
    int dpiY = 0;
    bool has16BitSamples = false;          // never for BMP or JPEG
};

// Dots per inch from pixels per metre: ppm / 1000 × 25.4, rounded to the nearest integer,
// halves to even (2835 gives 72).
int dpiFromPixelsPerMetre(int ppm);

// A BMP file as image samples:
//  - 1-bit: the bits as stored, top row first, rows padded to whole bytes, DeviceGray 1 bit,
//    /Decode [1 0] when palette entry 0 has a non-zero red part, else [0 1];
//  - 8-bit with the grey-ramp palette (entry i = i, i, i): one byte per pixel, DeviceGray 8 bits;
//  - everything else (4/8-bit palettes, 16-bit, 24-bit, 32-bit taken as 24-bit) as 24-bit RGB.
// Decoding is done by the imaging library's BMP reader.
// Rows always come out top row first, whatever the sign of the header's height.
// False for data the readers cannot decode.
bool bmpToImageSamples(std::string_view bmp, ImageSamples& out);

// 24-bit samples of a decoded bitmap: each row's B, G, R bytes reordered to R, G, B, top row
// first (bottom row first with reverseRows, for a bitmap whose rows were delivered bottom up).
void bitmapToRgbSamples(const imaging::Bitmap& bitmap, bool reverseRows, ImageSamples& out);

// A JPEG file embedded unchanged: size and components from its frame header, DeviceGray for
// 1 component, DeviceCMYK with /Decode [1 0 1 0 1 0 1 0] for 4, else DeviceRGB; /DCTDecode.
bool jpegToImageSamples(std::string_view jpeg, ImageSamples& out);

} // namespace pdfedit
