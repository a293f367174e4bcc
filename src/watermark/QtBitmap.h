#pragma once
// QImage to 24-bit Bitmap conversions used by the watermark pictures.
#include <QImage>

#include "Bitmap.h"

namespace watermark {

// The colour values of every pixel (an alpha channel is ignored, not composited).
// Throws imaging::BitmapTooLarge past the Bitmap caps.
imaging::Bitmap QImageToBitmapDropAlpha(const QImage& image);
// Same; intended for images that are already opaque.
inline imaging::Bitmap QImageToBitmap(const QImage& image) { return QImageToBitmapDropAlpha(image); }
// The colour values and, when the image has any pixel that is not fully opaque, its alpha as the
// bitmap's alpha plane (colours not premultiplied). A fully opaque image gives no alpha plane.
imaging::Bitmap QImageToBitmapKeepAlpha(const QImage& image);
// A copy of a bitmap for painting it or writing it through Qt: RGB888, or non-premultiplied
// ARGB32 when the bitmap has an alpha plane.
QImage BitmapToQImage(const imaging::Bitmap& bitmap);

} // namespace watermark
