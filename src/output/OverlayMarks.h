#pragma once
// The watermarks of a page as overlay pictures: each switched-on watermark layer, scaled and
// turned as the preview shows it, becomes one picture drawn over the untouched page.
//  - transparency 255: the layer as it covers the page, white included; its alpha plane (the
//    soft mask) only where the picture has its own transparency or the turned picture leaves
//    corners free;
//  - below 255: drawn with the Darken blend mode (the PDF's match of the preview's AND, exact
//    wherever page or mark is black or white) at opacity T / 255. Pixels the white key (or the
//    picture's alpha, or a turn) leaves out become white, which Darken leaves unchanged, so a
//    picture without partial alpha needs no soft mask at all; one with partial alpha keeps
//    min(T, A) / T as its mask.
// The text watermark is drawn at `scale` × the page's pixels (max(3, patch scale), lowered only
// when a picture would pass the bitmap cap), so text stays sharp when printed or zoomed. The
// picture watermark has no more detail than its pixels at the page's resolution: it is taken at
// 1 ×, exactly the pixels the preview shows, and the reader scales it. Pictures are cut to the
// page and to the pixels that show.
#include <functional>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Resample.h"
#include "WatermarkSettings.h"

namespace output {

struct OverlayMark {
    std::shared_ptr<const imaging::Bitmap> picture;   // B, G, R with the alpha plane (none: no soft mask)
    imaging::Rect at;                                  // where it lies, in page pixels × scale
    int scale = 1;                                     // picture pixels per page pixel
    bool darken = false;                               // Darken blend mode (else normal)
    int opacity = 255;                                 // constant weight 0..255 (darken marks: T)
};

struct OverlayPage {
    std::vector<OverlayMark> marks;    // the image watermark first, then the text watermark
};

// Smallest factor text marks are made at.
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
