// Image data for embedding: format detection, JPEG frame facts, BMP normalisation.
#include "Bitmap.h"
#include "BmpFile.h"
#include "ImageFormat.h"
#include "ImageSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace pdfedit;

namespace {

void put16(std::string& s, std::size_t at, unsigned v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v)
{
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A BMP with a 40-byte info header, the given palette (B, G, R, 0 per entry) and raw rows as stored.
std::string makeBmp(int width, int height, int bitCount, const std::vector<std::uint32_t>& paletteRgb,
                    const std::string& rows, int ppm = 0)
{
    const std::size_t pixelsAt = 14 + 40 + paletteRgb.size() * 4;
    std::string s(pixelsAt, '\0');
    s[0] = 'B';
    s[1] = 'M';
    put32(s, 2, static_cast<std::uint32_t>(pixelsAt + rows.size()));
    put32(s, 10, static_cast<std::uint32_t>(pixelsAt));
    put32(s, 14, 40);
    put32(s, 18, static_cast<std::uint32_t>(width));
    put32(s, 22, static_cast<std::uint32_t>(height));
    put16(s, 26, 1);
    put16(s, 28, static_cast<unsigned>(bitCount));
    put32(s, 34, static_cast<std::uint32_t>(rows.size()));
    put32(s, 38, static_cast<std::uint32_t>(ppm));
    put32(s, 42, static_cast<std::uint32_t>(ppm));
    put32(s, 46, static_cast<std::uint32_t>(paletteRgb.size()));
    for (std::size_t i = 0; i < paletteRgb.size(); ++i) {
        const std::uint32_t c = paletteRgb[i];
        s[54 + i * 4] = static_cast<char>(c & 0xFF);             // blue
        s[54 + i * 4 + 1] = static_cast<char>((c >> 8) & 0xFF);  // green
        s[54 + i * 4 + 2] = static_cast<char>((c >> 16) & 0xFF); // red
    }
    return s + rows;
}

std::string hex(const std::string& bytes)
{
    static const char* d = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The 2 x 2 picture red, green (top row) and blue, white (bottom row), as a 24-bit BMP.
std::string twoByTwo24(bool topDown, int ppm = 0)
{
    // Stored rows are padded to 4 bytes: 6 pixel bytes + 2 padding bytes.
    const std::string top("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8);      // red, green (B G R)
    const std::string bottom("\xFF\x00\x00\xFF\xFF\xFF\x00\x00", 8);   // blue, white
    return makeBmp(2, topDown ? -2 : 2, 24, {}, topDown ? top + bottom : bottom + top, ppm);
}

} // namespace

TEST(ImageFormatDetection, FirstMatchingSignatureWins)
{
    std::string wmf(22, '\0');
    put32(wmf, 0, 0x9AC6CDD7u);
    put16(wmf, 6, 0x1234);
    std::uint16_t x = 0;
    for (int i = 0; i < 10; ++i)
        x ^= static_cast<std::uint16_t>(static_cast<unsigned char>(wmf[2 * i]) | (static_cast<unsigned char>(wmf[2 * i + 1]) << 8));
    put16(wmf, 20, x);
    std::string wmfBadSum = wmf;
    put16(wmfBadSum, 20, x ^ 1);
    std::string emf(44, '\0');
    put32(emf, 0, 1);
    emf.replace(40, 4, " EMF");

    struct Case {
        const char* what;
        std::string data;
        ImageFormat expected;
    } cases[] = {
        {"placeable metafile", wmf, ImageFormat::WindowsMetafile},
        {"metafile key with a wrong checksum", wmfBadSum, ImageFormat::Unknown},
        {"enhanced metafile", emf, ImageFormat::EnhancedMetafile},
        {"bmp", twoByTwo24(false), ImageFormat::Bmp},
        {"BM with reserved field set", std::string("BM\0\0\0\0\1\0\0\0", 10), ImageFormat::Unknown},
        {"jpeg", std::string("\xFF\xD8\xFF\xE0", 4), ImageFormat::Jpeg},
        {"tiff big endian", "MM\0*", ImageFormat::Tiff},
        {"tiff little endian", "II*\0", ImageFormat::Tiff},
        {"png", std::string("\x89PNG\r\n\x1A\n\0\0", 10), ImageFormat::Png},
        {"gif89a", "GIF89a....", ImageFormat::Gif},
        {"gif87a", "GIF87a", ImageFormat::Gif},
        {"text", "Hello, this is not a picture", ImageFormat::Unknown},
        {"empty", "", ImageFormat::Unknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectImageFormat(c.data), c.expected) << c.what;
}

TEST(JpegInfo, SizeAndComponentsFromFirstFrameHeader)
{
    // SOI, APP0 JFIF with 300 dpi, SOF2 (progressive) 640 x 480 x 3, then a second SOF that must be ignored.
    std::string jfif("\xFF\xD8"
                     "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x01\x01\x2C\x01\x2C\x00\x00"
                     "\xFF\xFF\xC2\x00\x11\x08\x01\xE0\x02\x80\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01"
                     "\xFF\xC0\x00\x11\x08\x00\x10\x00\x10\x01\x01\x22\x00\x02\x11\x01\x03\x11\x01"
                     "\xFF\xD9",
                     2 + 18 + 1 + 19 + 19 + 2);
    JpegInfo info;
    ASSERT_TRUE(readJpegInfo(jfif, info));
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.components, 3);
    EXPECT_EQ(info.dpiX, 300);
    EXPECT_EQ(info.dpiY, 300);

    ImageSamples s;
    ASSERT_TRUE(jpegToImageSamples(jfif, s));
    EXPECT_EQ(s.colorSpace, "DeviceRGB");
    EXPECT_EQ(s.filter, "DCTDecode");
    EXPECT_EQ(s.data, jfif) << "JPEG data is embedded unchanged";

    // Four components: CMYK with an inverted /Decode.
    std::string cmyk("\xFF\xD8\xFF\xC1\x00\x0E\x08\x00\x02\x00\x03\x04\x01\x11\x00\x02\x11\x00", 18);
    ASSERT_TRUE(jpegToImageSamples(cmyk, s));
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.colorSpace, "DeviceCMYK");
    EXPECT_EQ(s.decode, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0}));
    std::string grey("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x05\x00\x07\x01\x01\x11\x00", 15);
    ASSERT_TRUE(jpegToImageSamples(grey, s));
    EXPECT_EQ(s.colorSpace, "DeviceGray");
    EXPECT_TRUE(s.decode.empty());
}

TEST(JpegInfo, BrokenDataIsRejected)
{
    const std::string cases[] = {
        std::string("\xFF\xD8", 2),                                          // nothing after SOI
        std::string("\xFF\xD8\xFF\xDA\x00\x02", 6),                          // scan before any frame
        std::string("\xFF\xD8\xFF\xE0\x7F\xFF\x00", 7),                      // segment runs past the end
        std::string("\xFF\xD8\xFF\xC0\x00\x05\x08\x00\x01", 9),              // frame header too short
        std::string("\xFF\xD8\x00\x00\x00", 5),                              // not at a marker
        std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x00\x00\x07\x01\x01\x11\x00", 15),  // zero height
    };
    for (const std::string& c : cases) {
        JpegInfo info;
        EXPECT_FALSE(readJpegInfo(c, info)) << hex(c);
    }
}

TEST(BmpSamples, TwentyFourBitBecomesRgbTopRowFirst)
{
    ImageSamples s;
    ASSERT_TRUE(bmpToImageSamples(twoByTwo24(false, 2835), s));
    EXPECT_EQ(s.width, 2);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.colorSpace, "DeviceRGB");
    EXPECT_EQ(s.bitsPerComponent, 8);
    EXPECT_TRUE(s.filter.empty());
    EXPECT_TRUE(s.decode.empty());
    EXPECT_EQ(hex(s.data), "FF 00 00 00 FF 00 00 00 FF FF FF FF");
    EXPECT_EQ(s.dpiX, 72);
    EXPECT_EQ(s.dpiY, 72);

    // A top-down file (negative height) shows the same picture, so it gives the same samples.
    ImageSamples t;
    ASSERT_TRUE(bmpToImageSamples(twoByTwo24(true), t));
    EXPECT_EQ(t.data, s.data);
}

TEST(BmpSamples, ResolutionFromPixelsPerMetre)
{
    struct Case {
        int ppm, dpi;
    } cases[] = {{2835, 72}, {3780, 96}, {0, 0}, {11811, 300}, {39, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(dpiFromPixelsPerMetre(c.ppm), c.dpi) << c.ppm;
}

TEST(BmpSamples, ThirtyTwoBitAndPalettesBecomeRgb)
{
    // 32-bit: B G R X per pixel, no row padding.
    const std::string rows32("\xFF\x00\x00\x00\xFF\xFF\xFF\x00\x00\x00\xFF\x00\x00\xFF\x00\x00", 16);
    ImageSamples s;
    ASSERT_TRUE(bmpToImageSamples(makeBmp(2, 2, 32, {}, rows32), s));
    EXPECT_EQ(s.colorSpace, "DeviceRGB");
    EXPECT_EQ(hex(s.data), "FF 00 00 00 FF 00 00 00 FF FF FF FF");

    // 8-bit palette that is not the grey ramp: indices 0..3 of a colour palette.
    std::vector<std::uint32_t> pal = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const std::string rows8("\x02\x03\x00\x00\x00\x01\x00\x00", 8);  // bottom row: blue, white; top: red, green
    ASSERT_TRUE(bmpToImageSamples(makeBmp(2, 2, 8, pal, rows8), s));
    EXPECT_EQ(s.colorSpace, "DeviceRGB");
    EXPECT_EQ(hex(s.data), "FF 00 00 00 FF 00 00 00 FF FF FF FF");
}

TEST(BmpSamples, GreyRampStaysEightBitGrey)
{
    std::vector<std::uint32_t> ramp(256);
    for (std::uint32_t i = 0; i < 256; ++i)
        ramp[i] = i * 0x010101u;
    const std::string rows("\x10\x20\x30\x00\x40\x50\x60\x00", 8);  // 3 x 2, bottom row first
    ImageSamples s;
    ASSERT_TRUE(bmpToImageSamples(makeBmp(3, 2, 8, ramp, rows), s));
    EXPECT_EQ(s.colorSpace, "DeviceGray");
    EXPECT_EQ(s.bitsPerComponent, 8);
    EXPECT_EQ(hex(s.data), "40 50 60 10 20 30");

    // One entry off the ramp: the picture goes to RGB.
    ramp[7] = 0x070708;
    ASSERT_TRUE(bmpToImageSamples(makeBmp(3, 2, 8, ramp, rows), s));
    EXPECT_EQ(s.colorSpace, "DeviceRGB");
    EXPECT_EQ(s.data.size(), 18u);
}

TEST(BmpSamples, OneBitKeepsBitsAndChoosesDecodeByPaletteEntryZero)
{
    // 10 x 2 pixels: two bytes of bits per row, stored rows padded to 4 bytes, bottom row first.
    const std::string rows("\x0F\xFF\x00\x00\xA5\xC0\x00\x00", 8);
    struct Case {
        std::vector<std::uint32_t> palette;
        std::vector<int> decode;
    } cases[] = {
        {{0x000000, 0xFFFFFF}, {0, 1}},   // black, white: bits read as grey levels
        {{0xFFFFFF, 0x000000}, {1, 0}},   // white first: inverted
        {{0x800000, 0x000000}, {1, 0}},   // any red part in entry 0 counts
        {{0x00FFFF, 0xFFFFFF}, {0, 1}},   // no red part in entry 0
    };
    for (const Case& c : cases) {
        ImageSamples s;
        ASSERT_TRUE(bmpToImageSamples(makeBmp(10, 2, 1, c.palette, rows), s));
        EXPECT_EQ(s.colorSpace, "DeviceGray");
        EXPECT_EQ(s.bitsPerComponent, 1);
        EXPECT_EQ(hex(s.data), "A5 C0 0F C0") << "top row first, bits past the width cleared";
        EXPECT_EQ(s.decode, c.decode);
    }
}

TEST(BmpSamples, UnreadableDataFails)
{
    std::string truncated = twoByTwo24(false);
    truncated.resize(truncated.size() - 5);
    const std::string cases[] = {
        "BM",
        truncated,
        makeBmp(0, 2, 24, {}, std::string(8, '\0')),
        makeBmp(2, 2, 24, {}, "") ,
        makeBmp(60000, 60000, 24, {}, std::string(16, '\0')),  // giant header, a few bytes of pixels
        std::string("Hello, this is a text file and not a picture at all......"),
    };
    for (const std::string& c : cases) {
        ImageSamples s;
        EXPECT_FALSE(bmpToImageSamples(c, s)) << hex(c.substr(0, 30));
    }
}
