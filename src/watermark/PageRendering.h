#pragma once
// The flattened watermarked page of a PDF page, rendered afresh: what every output writes or
// cuts its patches from.
#include "Bitmap.h"
#include "PdfRenderer.h"
#include "WatermarkSettings.h"

namespace watermark {

// Renders page `index` (0-based) of `document` at `ppi` with `flags`, puts the watermarks of
// `settings` on it and flattens it: a bitmap of exactly the page's size (at a lower PPI for a
// page too large for the bitmap cap). Throws PageTooLarge for a page that fits at no PPI, PictureError for a picture that cannot be
// read, std::out_of_range when the document or index is not usable.
imaging::Bitmap RenderWatermarkedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                      const WatermarkSettings& settings,
                                      int flags = PdfRenderer::kWindowRenderFlags);

// The page alone, without watermarks (same errors, none from pictures). A page too large for
// the bitmap cap at `ppi` comes at a lower PPI; `usedPpi`, when given, receives the PPI used.
imaging::Bitmap RenderPlainPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                int flags = PdfRenderer::kWindowRenderFlags, int* usedPpi = nullptr);

} // namespace watermark
