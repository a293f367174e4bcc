#pragma once
// The watermark settings as they apply to one page: the text's variables replaced by the page's
// values, and the marks sized by the page's width where the settings ask for it ("按页宽").
// Whoever puts the marks on a page (the preview, every output) resolves them for that page;
// resolving settings that are resolved already changes nothing.
#include <string>

#include <QStringList>

#include "WatermarkSettings.h"

namespace watermark {

// Font pixel heights the width rule may choose (those --font accepts).
inline constexpr int kMinTextPixels = 1;
inline constexpr int kMaxTextPixels = 2000;

// `pageIndex` is 0-based; `pageWidth` is the page's width in pixels as it is rendered. The
// variables' unknown names (as typed, each once) go to `unknownNames` when given, and a
// chosen picture's first failure to read again (PictureForComposition) to `pictureFailure`.
//  - The text: with settings.document set, its variables get the page's values.
//  - The picture with widthPercent > 0: the scale that makes its width that per cent of the
//    page's width (1..9999 %).
//  - The text with widthPercent > 0: the font's pixel height at which its widest line is that
//    per cent of the page's width (the largest height not past it, within 1..2000 pixels).
// The result has no document and no width per cent left.
WatermarkSettings ResolveForPage(const WatermarkSettings& settings, int pageIndex, int pageWidth,
                                 QStringList* unknownNames = nullptr, std::string* pictureFailure = nullptr);

} // namespace watermark
