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
// An RGB888 copy of a bitmap (for painting it or writing it through Qt).
QImage BitmapToQImage(const imaging::Bitmap& bitmap);

} // namespace watermark
