#pragma once
// Moving pixels between QImage and the shared 24-bit imaging::Bitmap without detours.
#include <QImage>

#include "Bitmap.h"

// Draws `image` over `target` with its top-left corner at (x, y), clipped to the target:
// out = round((s × a + d × (255 − a)) / 255) per channel, so an opaque pixel is copied
// exactly and a transparent one leaves the target unchanged. Over a white target this is
// "the rendered page composited over white".
void CompositeOver(imaging::Bitmap& target, const QImage& image, int x, int y);

// A QImage that shares the bitmap's pixels (no copy); valid while the bitmap is unchanged.
QImage BitmapImageView(const imaging::Bitmap& bitmap);
// A deep copy of the bitmap as an RGB32 QImage (fast to paint and scale).
QImage BitmapToImage(const imaging::Bitmap& bitmap);
// A 24-bit bitmap from any QImage, composited over white where the image has transparency.
imaging::Bitmap ImageToBitmap(const QImage& image);
