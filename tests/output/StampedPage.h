#pragma once
// What a stamped page must look like, for tests that draw a saved PDF and compare: the whole page
// with its watermarks (ComposeFullPage) in which every patch is replaced by the picture the PDF
// outputs compose for it over the page's pixels rendered under the patch alone
// (ComposeRenderedPage). Inside the patches a reader must draw these pixels; outside them the page
// is its source.
#include <cstring>

#include "PageComposer.h"
#include "PageView.h"

inline output::ComposedPage StampedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                        const watermark::WatermarkSettings& settings) {
    output::ComposedPage page = output::ComposeFullPage(document, index, ppi, settings);
    const output::ComposedPage clip = output::ComposeRenderedPage(document, index, ppi, settings);
    EXPECT_EQ(clip.ppi, page.ppi);
    EXPECT_EQ(clip.imagePatches, page.imagePatches);
    EXPECT_EQ(clip.textPatches, page.textPatches);
    std::vector<imaging::Rect> all = clip.imagePatches;
    all.insert(all.end(), clip.textPatches.begin(), clip.textPatches.end());
    for (const imaging::Rect& r : all) {
        const imaging::Bitmap patch = clip.patchImage(r);
        if (patch.width() != r.width() || patch.height() != r.height()) {
            ADD_FAILURE() << "patch of " << r.width() << " x " << r.height() << " pixels drawn as " << patch.width()
                          << " x " << patch.height();
            continue;
        }
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(page.flat.pixel(r.left, r.top + y), patch.row(y), static_cast<size_t>(r.width()) * 3);
    }
    return page;
}

// Mean difference per colour channel of `a` and `b` over `r` after a 3 × 3 box blur of each
// (pixels of the blur window outside `r` are left out). The clip render and the whole-page render
// may differ in single edge pixels; a misplaced or rescaled page differs everywhere.
inline double BlurredMeanDifference(const imaging::Bitmap& a, const imaging::Bitmap& b, const imaging::Rect& r) {
    auto blurred = [&](const imaging::Bitmap& bm, int x, int y, int c) {
        int sum = 0, n = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if (u < r.left || u >= r.right || v < r.top || v >= r.bottom) continue;
                sum += bm.pixel(u, v)[c];
                ++n;
            }
        return double(sum) / n;
    };
    double total = 0;
    long long samples = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            for (int c = 0; c < 3; ++c) {
                total += std::abs(blurred(a, x, y, c) - blurred(b, x, y, c));
                ++samples;
            }
    return samples ? total / double(samples) : 0.0;
}
