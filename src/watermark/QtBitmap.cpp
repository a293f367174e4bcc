/*
 * Converts between QImage and the 24-bit bitmap type, whose rows hold blue, green and red bytes
 * and which may carry a separate alpha plane. Drop-alpha copies only colour. Keep-alpha builds on
 * it and adds the plane only when some pixel is not fully opaque. BitmapToQImage goes the other
 * way.
 */
#include "QtBitmap.h"

#include <cstring>

namespace watermark {

imaging::Bitmap QImageToBitmapDropAlpha(const QImage& image) {
    // Non-premultiplied ARGB keeps the stored colour of transparent pixels.
    const QImage src = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
                           ? image
                           : image.convertToFormat(QImage::Format_ARGB32);
    imaging::Bitmap out(src.width(), src.height());
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        std::uint8_t* o = out.row(y);
        for (int x = 0; x < src.width(); ++x) {
            const QRgb p = in[x];
            // Bytes are written blue, green, red, three per pixel.
            o[0] = static_cast<std::uint8_t>(qBlue(p));
            o[1] = static_cast<std::uint8_t>(qGreen(p));
            o[2] = static_cast<std::uint8_t>(qRed(p));
            o += 3;
        }
    }
    return out;
}

imaging::Bitmap QImageToBitmapKeepAlpha(const QImage& image) {
    imaging::Bitmap out = QImageToBitmapDropAlpha(image);
    // An image without an alpha channel gets no alpha plane.
    if (!image.hasAlphaChannel())
        return out;
    const QImage src = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
    bool opaque = true;
    // The outer condition stops the scan at the first non-opaque pixel, since the inner break
    // leaves only one loop.
    for (int y = 0; y < src.height() && opaque; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x)
            if (qAlpha(in[x]) != 255) {
                opaque = false;
                break;
            }
    }
    if (opaque)
        return out;
    // Every alpha value is then overwritten from the source, row by row.
    out.addAlpha(255);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        std::uint8_t* a = out.alphaRow(y);
        for (int x = 0; x < src.width(); ++x)
            a[x] = static_cast<std::uint8_t>(qAlpha(in[x]));
    }
    return out;
}

QImage BitmapToQImage(const imaging::Bitmap& bitmap) {
    if (bitmap.hasAlpha()) {
        // ARGB32 is not premultiplied, so colours come back as stored beside their alpha.
        QImage out(bitmap.width(), bitmap.height(), QImage::Format_ARGB32);
        for (int y = 0; y < bitmap.height(); ++y) {
            const std::uint8_t* in = bitmap.row(y);
            const std::uint8_t* a = bitmap.alphaRow(y);
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < bitmap.width(); ++x, in += 3)
                o[x] = qRgba(in[2], in[1], in[0], a[x]);
        }
        return out;
    }
    QImage out(bitmap.width(), bitmap.height(), QImage::Format_RGB888);
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* in = bitmap.row(y);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
            // RGB888 stores red first, so the bitmap's blue, green, red bytes are reversed.
            o[0] = in[2];
            o[1] = in[1];
            o[2] = in[0];
            o += 3;
            in += 3;
        }
    }
    return out;
}

} // namespace watermark
