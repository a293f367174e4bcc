/*
 * Renders a PDF page to a bitmap and, for the watermarked version, resolves the settings for that
 * page before compositing.
 */
#include "PageRendering.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "PageMarks.h"
#include "PageSource.h"
#include "WatermarkLayers.h"

namespace watermark {

imaging::Bitmap RenderPlainPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi, int flags, int* usedPpi) {
    imaging::Bitmap page;
    // A failed render and an empty bitmap both throw, so callers never receive an empty page.
    if (!RenderPageBitmap(document, index, ppi, flags, page, usedPpi) || page.empty())
        throw std::out_of_range("page " + std::to_string(index + 1) + " cannot be rendered");
    return page;
}

imaging::Bitmap RenderWatermarkedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                      const WatermarkSettings& settings, int flags) {
    imaging::Bitmap page = RenderPlainPage(document, index, ppi, flags);
    // Width-based sizing uses the bitmap actually rendered, which may be at a lower PPI.
    const int width = page.width();
    return WatermarkedPage(std::move(page), ResolveForPage(settings, index, width));
}

} // namespace watermark
