#pragma once
// The text watermark as a bitmap: its lines in the watermark font and colour on white, with an
// optional shadow copy.
#include <vector>

#include <QFont>
#include <QPoint>
#include <QStringList>

#include "Bitmap.h"
#include "WatermarkSettings.h"

namespace watermark {

// Largest side of a text-watermark bitmap; a longer text raises a PictureError with
// kTextTooLargeText instead of running out of memory.
inline constexpr int kMaxTextBitmapSide = 32767;
inline constexpr const char* kTextTooLargeText = "文字水印图像过大!";

// The QFont the text is drawn with (font aliases installed first).
QFont TextWatermarkQFont(const vmutil::WatermarkFont& font);

// Where the lines of a text go. The text's box is w × h: w the widest line's horizontalAdvance,
// h = height() + (lines - 1) × lineSpacing() of the font's metrics (one line: its height, as
// ever). Each line's top-left corner: x = 0 (left), ⌊(w − its advance) / 2⌋ (centred) or
// w − its advance (right); y = its index × lineSpacing().
struct TextLayout {
    QStringList lines;
    std::vector<QPoint> origins;   // top-left corner of each line
    int textWidth = 0;
    int textHeight = 0;
    int ascent = 0;
};
TextLayout LayOutWatermarkText(const TextWatermarkSettings& settings);

// (w + 4) × (h + 4) pixels, w × h the text's box (LayOutWatermarkText), white; each line drawn
// at its origin in the font colour; with the shadow on, the same lines drawn again one pixel
// right and down in the shadow colour, over the first copy.
// With `factor` above 1 the same bitmap at factor × the pixels in each direction: the text is
// laid out exactly as at 1 and drawn through a painter scaled by the factor (sharper patches).
imaging::Bitmap TextWatermarkBitmap(const TextWatermarkSettings& settings, int factor = 1);

} // namespace watermark
