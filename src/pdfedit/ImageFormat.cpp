/*
 * Recognises image formats from their leading bytes, and reads a JPEG's size, component count and
 * density without decoding its pixels. Small little- and big-endian readers serve both tasks.
 * TiffReader adds bounds checks and the byte order chosen by an Exif block's "II" or "MM" header.
 * readJpegInfo walks the marker segments in order, takes the density from the first JFIF or Exif
 * segment that gives one, and stops at the first SOF0..SOF3 frame header.
 */
#include "ImageFormat.h"

#include <cmath>

namespace pdfedit {
namespace {

std::uint16_t le16(std::string_view d, std::size_t at)
{
    // Does no bounds check: callers must guarantee that at + 1 is inside d.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) | (static_cast<std::uint8_t>(d[at + 1]) << 8));
}
std::uint32_t le32(std::string_view d, std::size_t at)
{
    return le16(d, at) | (static_cast<std::uint32_t>(le16(d, at + 2)) << 16);
}
std::uint16_t be16(std::string_view d, std::size_t at)
{
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(d[at]) << 8) | static_cast<std::uint8_t>(d[at + 1]));
}

// TIFF-style reads with the byte order of an Exif block.
struct TiffReader {
    std::string_view d;
    bool little = true;
    // Tests at against the size before subtracting, so at + n can never overflow, even for offsets
    // read from the file.
    bool ok(std::size_t at, std::size_t n) const { return at <= d.size() && n <= d.size() - at; }
    std::uint16_t u16(std::size_t at) const { return little ? le16(d, at) : be16(d, at); }
    std::uint32_t u32(std::size_t at) const
    {
        // The big-endian case combines two big-endian halves, high word first.
        return little ? le32(d, at) : (static_cast<std::uint32_t>(be16(d, at)) << 16) | be16(d, at + 2);
    }
};

// XResolution / YResolution / ResolutionUnit of IFD0 of an Exif TIFF block.
void readExifDensity(std::string_view tiff, JpegInfo& info)
{
    TiffReader r{tiff};
    if (!r.ok(0, 8))
        return;
    if (tiff.substr(0, 2) == "II")
        r.little = true;
    else if (tiff.substr(0, 2) == "MM")
        r.little = false;
    else
        return;
    // Byte 4 holds the offset of the first IFD, counted from the start of the TIFF block.
    const std::uint32_t ifd = r.u32(4);
    if (!r.ok(ifd, 2))
        return;
    const unsigned count = r.u16(ifd);
    double xres = 0, yres = 0;
    unsigned unit = 2;  // inches by default
    for (unsigned i = 0; i < count; ++i) {
        // Entries are 12 bytes each and follow the 2-byte entry count. A truncated table ends the
        // read with no density.
        const std::size_t e = ifd + 2 + static_cast<std::size_t>(i) * 12;
        if (!r.ok(e, 12))
            return;
        const unsigned tag = r.u16(e);
        const unsigned type = r.u16(e + 2);
        // Rational entries keep their two 32-bit words (numerator, then denominator) at the offset
        // stored in the entry's value field.
        if ((tag == 0x011A || tag == 0x011B) && type == 5) {
            const std::uint32_t off = r.u32(e + 8);
            if (!r.ok(off, 8))
                continue;
            const std::uint32_t num = r.u32(off), den = r.u32(off + 4);
            if (den == 0)
                continue;
            (tag == 0x011A ? xres : yres) = static_cast<double>(num) / den;
        } else if (tag == 0x0128 && type == 3) {
            // The short unit value sits inline, at the start of the entry's value field.
            unit = r.u16(e + 8);
        }
    }
    // Unit 3 (centimetres) scales by 2.54 and unit 2 (inches) by 1; any other unit gives no
    // density. For example, 28.35 per centimetre gives 72 dpi.
    const double f = unit == 3 ? 2.54 : (unit == 2 ? 1.0 : 0.0);
    // The upper bound keeps the rounded values within int range. Both axes are required, or
    // neither is set.
    if (f > 0 && xres > 0 && yres > 0 && xres * f < 1e6 && yres * f < 1e6) {
        info.dpiX = static_cast<int>(std::nearbyint(xres * f));
        info.dpiY = static_cast<int>(std::nearbyint(yres * f));
    }
}

} // namespace

ImageFormat detectImageFormat(std::string_view d)
{
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(d[i]); };
    // A placeable WMF must also have the XOR of its first ten 16-bit words equal to the word at
    // byte 20.
    if (d.size() >= 22 && le32(d, 0) == 0x9AC6CDD7u) {
        std::uint16_t x = 0;
        for (int i = 0; i < 10; ++i)
            x ^= le16(d, static_cast<std::size_t>(i) * 2);
        if (x == le16(d, 20))
            return ImageFormat::WindowsMetafile;
    }
    if (d.size() >= 44 && le32(d, 0) == 1 && d.substr(40, 4) == " EMF")
        return ImageFormat::EnhancedMetafile;
    if (d.size() >= 10 && d[0] == 'B' && d[1] == 'M' && le16(d, 6) == 0 && le16(d, 8) == 0)
        return ImageFormat::Bmp;
    if (d.size() >= 2 && b(0) == 0xFF && b(1) == 0xD8)
        return ImageFormat::Jpeg;
    // Only the two-byte order mark is checked, so any data starting with "MM" or "II" counts as
    // TIFF.
    if (d.size() >= 2 && ((d[0] == 'M' && d[1] == 'M') || (d[0] == 'I' && d[1] == 'I')))
        return ImageFormat::Tiff;
    if (d.size() >= 8 && d.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8))
        return ImageFormat::Png;
    if (d.size() >= 6 && (d.substr(0, 6) == "GIF87a" || d.substr(0, 6) == "GIF89a"))
        return ImageFormat::Gif;
    return ImageFormat::Unknown;
}

bool readJpegInfo(std::string_view d, JpegInfo& info)
{
    // Reset first, so fields not found stay 0 even when the function returns false.
    info = JpegInfo{};
    if (d.size() < 4 || static_cast<std::uint8_t>(d[0]) != 0xFF || static_cast<std::uint8_t>(d[1]) != 0xD8)
        return false;
    std::size_t p = 2;
    while (p < d.size()) {
        if (static_cast<std::uint8_t>(d[p]) != 0xFF)
            return false;  // not at a marker: broken data
        // Any number of 0xFF bytes may precede a marker code.
        while (p < d.size() && static_cast<std::uint8_t>(d[p]) == 0xFF)
            ++p;  // fill bytes
        if (p >= d.size())
            return false;
        const std::uint8_t marker = static_cast<std::uint8_t>(d[p++]);
        // SOI, TEM and RST0..RST7 carry no length, so the walk moves on to the next marker.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;  // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            return false;  // end of image or start of scan before any frame header
        if (p + 2 > d.size())
            return false;
        // The length counts its own two bytes, so values below 2 are invalid and the payload is
        // len - 2 bytes.
        const std::size_t len = be16(d, p);
        if (len < 2 || len > d.size() - p)
            return false;
        const std::string_view seg = d.substr(p + 2, len - 2);
        if (marker >= 0xC0 && marker <= 0xC3) {
            if (seg.size() < 6)
                return false;
            // The frame header holds a precision byte, then the 16-bit height, the 16-bit width
            // and the component count.
            info.height = be16(seg, 1);
            info.width = be16(seg, 3);
            info.components = static_cast<std::uint8_t>(seg[5]);
            return info.width > 0 && info.height > 0 && info.components > 0;
        }
        // The dpiX == 0 guard means the first segment giving a density wins. A JFIF unit byte of 1
        // means per inch, 2 means per centimetre (for example, 28 gives 71), and any other value
        // sets nothing.
        if (marker == 0xE0 && info.dpiX == 0 && seg.size() >= 12 && seg.substr(0, 5) == std::string_view("JFIF\0", 5)) {
            const int units = static_cast<std::uint8_t>(seg[7]);
            const int x = be16(seg, 8), y = be16(seg, 10);
            if (units == 1) {
                info.dpiX = x;
                info.dpiY = y;
            } else if (units == 2) {
                info.dpiX = static_cast<int>(std::nearbyint(x * 2.54));
                info.dpiY = static_cast<int>(std::nearbyint(y * 2.54));
            }
        } else if (marker == 0xE1 && info.dpiX == 0 && seg.size() > 6 && seg.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
            // The TIFF block starts right after the 6-byte "Exif\0\0" header.
            readExifDensity(seg.substr(6), info);
        }
        p += len;
    }
    // The data ran out before any frame header was found.
    return false;
}

} // namespace pdfedit
