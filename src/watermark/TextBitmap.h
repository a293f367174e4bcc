#pragma once
// The text watermark as a bitmap: one line of text in the watermark font and colour on white,
// with an optional shadow copy.
#include <QFont>

#include "Bitmap.h"
#include "WatermarkSettings.h"

namespace watermark {

// Largest side of a text-watermark bitmap; a longer text raises a PictureError with
// kTextTooLargeText instead of running out of memory.
inline constexpr int kMaxTextBitmapSide = 32767;
inline constexpr const char* kTextTooLargeText = "文字水印图像过大!";

// The QFont the text is drawn with (font aliases installed first).
QFont TextWatermarkQFont(const vmutil::WatermarkFont& font);

// (w + 4) × (h + 4) pixels, w = horizontalAdvance(text) and h = height() of the font's metrics,
// white; the text drawn with its top-left corner at (0, 0) in the font colour; with the shadow
// on, the same text drawn again at (1, 1) in the shadow colour, over the first copy.
// With `factor` above 1 the same bitmap at factor × the pixels in each direction: the text is
// laid out exactly as at 1 and drawn through a painter scaled by the factor (sharper patches).
imaging::Bitmap TextWatermarkBitmap(const TextWatermarkSettings& settings, int factor = 1);

} // namespace watermark
