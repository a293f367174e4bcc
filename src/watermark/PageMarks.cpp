#include "PageMarks.h"

#include <algorithm>
#include <cmath>

#include "MarkVariables.h"
#include "PictureLoader.h"
#include "TextBitmap.h"

namespace watermark {

namespace {

int textWidthAt(TextWatermarkSettings text, int pixels) {
    text.font.height = -pixels;
    return LayOutWatermarkText(text).textWidth;
}

// The largest pixel height whose text is at most `target` pixels wide (at least the smallest).
// Widths grow with the height but not in exact proportion (hinting, whole-pixel advances): a
// first guess in proportion, then a binary search around it.
int pixelsForWidth(const TextWatermarkSettings& text, double target) {
    const int current = std::clamp(std::abs(text.font.height), kMinTextPixels, kMaxTextPixels);
    const int width = textWidthAt(text, current);
    if (width <= 0) return current;   // nothing to measure (an empty text): the font stays
    int lo = kMinTextPixels, hi = kMaxTextPixels;
    const int guess = std::clamp(static_cast<int>(std::lround(current * target / width)), lo, hi);
    // Narrow [lo, hi] to the answer: lo fits (or is the smallest), hi + 1 does not.
    if (textWidthAt(text, guess) <= target) {
        lo = guess;
        hi = std::min(kMaxTextPixels, guess * 2 + 1);
        while (hi < kMaxTextPixels && textWidthAt(text, hi) <= target) hi = std::min(kMaxTextPixels, hi * 2);
    } else {
        hi = guess - 1;
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (textWidthAt(text, mid) <= target) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

} // namespace

WatermarkSettings ResolveForPage(const WatermarkSettings& settings, int pageIndex, int pageWidth,
                                 QStringList* unknownNames, std::string* pictureFailure) {
    WatermarkSettings s = settings;
    if (s.document && s.text.enabled) {
        ExpandedText expanded = ExpandMarkVariables(s.text.text, *s.document, pageIndex);
        s.text.text = expanded.text;
        if (unknownNames) *unknownNames = expanded.unknownNames;
    }
    s.document.reset();
    if (s.image.widthPercent > 0 && s.image.enabled && pageWidth > 0) {
        const imaging::Bitmap picture = PictureForComposition(s.image, pictureFailure);
        if (picture.width() > 0) {
            const double target = s.image.widthPercent * pageWidth / 100.0;
            s.image.scale = std::clamp(static_cast<int>(std::lround(target * 100.0 / picture.width())), 1, 9999);
        }
    }
    if (s.text.widthPercent > 0 && s.text.enabled && pageWidth > 0)
        s.text.font.height = -pixelsForWidth(s.text, s.text.widthPercent * pageWidth / 100.0);
    s.image.widthPercent = 0;
    s.text.widthPercent = 0;
    return s;
}

} // namespace watermark
