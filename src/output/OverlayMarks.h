#pragma once
// The watermarks of a page as overlay pictures: each switched-on watermark layer, scaled and
// turned as the preview shows it, becomes one picture whose alpha plane is the weight it is
// drawn with over the untouched page.
//  - transparency 255: the layer as it covers the page, white included; alpha only where the
//    picture has its own transparency or the turned picture leaves its corners free;
//  - below 255: alpha = min(transparency, A), A being the white key combined with the
//    picture's own alpha; drawn with the Darken blend mode (darken = true), the PDF's nearest
//    match of the AND the preview uses in patch mode.
// Pictures are made at `scale` × the page's pixels (max(3, patch scale), lowered only when a
// picture would pass the bitmap cap), and cut to the page.
#include <functional>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Resample.h"
#include "WatermarkSettings.h"

namespace output {

struct OverlayMark {
    std::shared_ptr<const imaging::Bitmap> picture;   // B, G, R with the alpha plane (none: opaque)
    imaging::Rect at;                                  // where it lies, in page pixels × scale
    bool darken = false;
};

struct OverlayPage {
    int scale = 1;                     // picture pixels per page pixel, in each direction
    std::vector<OverlayMark> marks;    // the image watermark first, then the text watermark
};

// Smallest factor overlay pictures are made at.
inline constexpr int kMinOverlayScale = 3;

// The overlay marks of one page of `pageWidth` × `pageHeight` pixels (its displayed size at the
// output's PPI) with `settings`. Throws PictureError for a picture that cannot be read.
OverlayPage ComposeOverlayPage(const watermark::WatermarkSettings& settings, int pageWidth, int pageHeight,
                               int patchScale);

// Page index, its displayed size in pixels → its marks.
using OverlayComposer = std::function<OverlayPage(int index, int pageWidth, int pageHeight)>;

// A composer for the settings of each page (`settingsFor`); pages with the same settings and
// size share their pictures (made once: a document of many pages costs one set of pictures).
OverlayComposer MakeOverlayComposer(std::function<watermark::WatermarkSettings(int index)> settingsFor, int patchScale);

} // namespace output
