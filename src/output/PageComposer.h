#pragma once
// The page composer the PDF outputs use with a document open in the renderer: the page is
// rendered afresh WITHOUT annotations (they stay live annotations in the PDF, so they must not
// be burned into the patch as well), the watermarks are put on it and it is flattened.
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "WatermarkSettings.h"

namespace output {

// Flags for the patches of the PDF outputs: the window's flags without annotations.
inline constexpr int kPatchRenderFlags = PdfRenderer::kWindowRenderFlags & ~PdfRenderer::FPDF_ANNOT;

// Largest patch scale: each patch is an image of patchScale × the pixels of its rectangle.
inline constexpr int kMaxPatchScale = 4;

// `patchScale` 1: patches are cut from the flattened page, one pixel per page pixel. Above 1
// (sharper patches): each patch is drawn anew at patchScale × the pixels of the same rectangle,
// from the page rendered at patchScale × ppi and the watermark layers built at that scale
// (PrepareScaledPageView); it lands on the same place in the PDF.
ComposedPage ComposeRenderedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                 const watermark::WatermarkSettings& settings, int patchScale = 1);

PageComposer RendererComposer(PdfRenderer::FPDF_DOCUMENT document, int ppi,
                              const watermark::WatermarkSettings& settings, int patchScale = 1);

} // namespace output
