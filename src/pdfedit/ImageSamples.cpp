/*
 * Turns BMP and JPEG files into ImageSamples. BMP data is decoded by the imaging library and
 * reduced to 1-bit grey, 8-bit grey or 24-bit RGB, with density converted from pixels per metre.
 * JPEG data is only parsed for its header facts and kept whole for DCTDecode.
 */
#include "ImageSamples.h"

#include "Bitmap.h"
#include "BmpFile.h"
#include "ImageFormat.h"

#include <cmath>
#include <cstdint>
#include <span>

namespace pdfedit {

int dpiFromPixelsPerMetre(int ppm)
{
    // For example, 2835 ppm gives 72.009, which rounds to 72.
    const double dpi = ppm / 1000.0 * 25.4;
    // Non-finite or out-of-range results give 0, meaning unknown, instead of an undefined int
    // conversion.
    if (!(std::fabs(dpi) < 1e9))
        return 0;
    return static_cast<int>(std::nearbyint(dpi));  // default rounding mode: halves to even
}

void bitmapToRgbSamples(const imaging::Bitmap& bm, bool reverseRows, ImageSamples& out)
{
    out.width = bm.width();
    out.height = bm.height();
    out.colorSpace = "DeviceRGB";
    out.bitsPerComponent = 8;
    out.decode.clear();
    out.filter.clear();
    const std::size_t w = static_cast<std::size_t>(bm.width());
    // Three bytes per pixel with no row padding, filled in row order.
    out.data.assign(w * static_cast<std::size_t>(bm.height()) * 3, '\0');
    char* dst = out.data.data();
    for (int i = 0; i < bm.height(); ++i) {
        const std::uint8_t* src = bm.row(reverseRows ? bm.height() - 1 - i : i);
        for (std::size_t x = 0; x < w; ++x) {
            // Each source pixel is 3 bytes in B, G, R order and is written as R, G, B.
            dst[0] = static_cast<char>(src[2]);
            dst[1] = static_cast<char>(src[1]);
            dst[2] = static_cast<char>(src[0]);
            dst += 3;
            src += 3;
        }
    }
}

bool bmpToImageSamples(std::string_view bmp, ImageSamples& out)
{
    out = ImageSamples{};
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size());
    std::optional<imaging::BmpImage> img = imaging::readBmpWithFacts(bytes);
    if (!img || img->bitmap.empty())
        return false;
    const imaging::BmpFacts& f = img->facts;
    const int dpiX = dpiFromPixelsPerMetre(f.xPelsPerMeter);
    const int dpiY = dpiFromPixelsPerMetre(f.yPelsPerMeter);
    const imaging::Bitmap& bm = img->bitmap;
    if (f.bitsPerPixel == 1 && !f.monoRows.empty()) {
        out.width = bm.width();
        out.height = bm.height();
        out.colorSpace = "DeviceGray";
        out.bitsPerComponent = 1;
        out.data.assign(f.monoRows.begin(), f.monoRows.end());
        // Decode [1 0] inverts the bits, so sample 0 renders white when palette entry 0 is
        // non-black in red.
        const bool red0 = !f.palette.empty() && f.palette[0][0] != 0;
        out.decode = red0 ? std::vector<int>{1, 0} : std::vector<int>{0, 1};
    } else if (f.bitsPerPixel == 8 && f.greyRamp) {
        out.width = bm.width();
        out.height = bm.height();
        out.colorSpace = "DeviceGray";
        out.bitsPerComponent = 8;
        out.data.resize(static_cast<std::size_t>(bm.width()) * bm.height());
        char* dst = out.data.data();
        for (int y = 0; y < bm.height(); ++y) {
            const std::uint8_t* src = bm.row(y);
            // On a grey ramp all three channels are equal, so the first byte of each 3-byte pixel
            // is the grey value.
            for (int x = 0; x < bm.width(); ++x)
                *dst++ = static_cast<char>(src[3 * x]);
        }
    } else {
        // The reader hands over rows top row first for bottom-up and top-down files alike, so
        // the rows are never reversed here (reversing for a negative height would turn the
        // picture upside down). An alpha plane of a 32-bit file is left out.
        bitmapToRgbSamples(bm, false, out);
    }
    // Density comes from the header whichever branch built the samples; bitmapToRgbSamples does
    // not touch it.
    out.dpiX = dpiX;
    out.dpiY = dpiY;
    return true;
}

bool jpegToImageSamples(std::string_view jpeg, ImageSamples& out)
{
    out = ImageSamples{};
    JpegInfo info;
    if (!readJpegInfo(jpeg, info))
        return false;
    out.width = info.width;
    out.height = info.height;
    out.dpiX = info.dpiX;
    out.dpiY = info.dpiY;
    out.bitsPerComponent = 8;
    out.filter = "DCTDecode";
    if (info.components == 1) {
        out.colorSpace = "DeviceGray";
    } else if (info.components == 4) {
        out.colorSpace = "DeviceCMYK";
        out.decode = {1, 0, 1, 0, 1, 0, 1, 0};
    } else {
        out.colorSpace = "DeviceRGB";
    }
    // The whole file becomes the stream data, and DCTDecode decodes it.
    out.data.assign(jpeg.data(), jpeg.size());
    return true;
}

} // namespace pdfedit
