/*
 * Converts pixels between QImage and the 24-bit imaging::Bitmap, whose bytes run blue, green, red.
 * CompositeOver does all the blending, and ImageToBitmap reuses it over a fresh white bitmap.
 * BitmapImageView wraps the bitmap's bytes without copying, and BitmapToImage copies them into an
 * opaque 32-bit image.
 */
#include "ImageConvert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// round(v / 255) for 0 <= v <= 255 × 255, exact for that range.
inline std::uint8_t div255(std::uint32_t v) {
    // Adding 128 rounds to nearest, and the added v >> 8 makes the shift divide by 255 instead of
    // 256. For 255 × 255 = 65025: 65153, plus 254 gives 65407, and the shift gives 255. An input
    // of 127 gives 0 and 128 gives 1.
    v += 128;
    return static_cast<std::uint8_t>((v + (v >> 8)) >> 8);
}

} // namespace

void CompositeOver(imaging::Bitmap& target, const QImage& source, int x, int y) {
    if (source.isNull() || target.empty()) return;
    // QtPdf hands out Format_ARGB32 (straight alpha, B G R A in memory on little-endian
    // machines and A R G B as a 32-bit word everywhere). Anything else is converted once.
    const QImage image = source.format() == QImage::Format_ARGB32 || source.format() == QImage::Format_RGB32
                             ? source
                             : source.convertToFormat(QImage::Format_ARGB32);
    const bool opaqueFormat = image.format() == QImage::Format_RGB32;
    // With x = −10, a 50-wide image and a 30-wide target, target columns 0 .. 29 are written from
    // source columns 10 .. 39.
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(target.width(), x + image.width());
    const int y1 = std::min(target.height(), y + image.height());
    if (x0 >= x1 || y0 >= y1) return;
    for (int ty = y0; ty < y1; ++ty) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(ty - y)) + (x0 - x);
        std::uint8_t* dst = target.pixel(x0, ty);
        for (int tx = x0; tx < x1; ++tx, ++src, dst += 3) {
            const std::uint32_t p = *src;
            // RGB32 is treated as opaque whatever its top byte holds.
            const std::uint32_t a = opaqueFormat ? 255u : (p >> 24);
            const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Opaque pixels skip the blend so they are copied exactly, and a == 0 writes nothing.
            // Bytes are stored blue first to match the bitmap's order.
            if (a == 255) {
                dst[0] = static_cast<std::uint8_t>(b);
                dst[1] = static_cast<std::uint8_t>(g);
                dst[2] = static_cast<std::uint8_t>(r);
            } else if (a != 0) {
                const std::uint32_t na = 255 - a;
                dst[0] = div255(b * a + dst[0] * na);
                dst[1] = div255(g * a + dst[1] * na);
                dst[2] = div255(r * a + dst[2] * na);
            }
        }
    }
}

QImage BitmapImageView(const imaging::Bitmap& bitmap) {
    if (bitmap.empty()) return QImage();
    // The stride of width × 3 requires rows packed without padding, and the image reads the
    // bitmap's own buffer.
    return QImage(bitmap.bgrData().data(), bitmap.width(), bitmap.height(), bitmap.width() * 3,
                  QImage::Format_BGR888);
}

QImage BitmapToImage(const imaging::Bitmap& bitmap) {
    if (bitmap.empty()) return QImage();
    QImage image(bitmap.width(), bitmap.height(), QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* s = bitmap.row(y);
        auto* d = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x, s += 3)
            d[x] = 0xFF000000u | (std::uint32_t(s[2]) << 16) | (std::uint32_t(s[1]) << 8) | s[0];
    }
    return image;
}

imaging::Bitmap ImageToBitmap(const QImage& image) {
    if (image.isNull()) return imaging::Bitmap();
    imaging::Bitmap bitmap(image.width(), image.height());
    CompositeOver(bitmap, image, 0, 0);
    return bitmap;
}
