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
            o[0] = static_cast<std::uint8_t>(qBlue(p));
            o[1] = static_cast<std::uint8_t>(qGreen(p));
            o[2] = static_cast<std::uint8_t>(qRed(p));
            o += 3;
        }
    }
    return out;
}

QImage BitmapToQImage(const imaging::Bitmap& bitmap) {
    QImage out(bitmap.width(), bitmap.height(), QImage::Format_RGB888);
    for (int y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* in = bitmap.row(y);
        uchar* o = out.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x) {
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
