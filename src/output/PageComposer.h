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

ComposedPage ComposeRenderedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                 const watermark::WatermarkSettings& settings);

PageComposer RendererComposer(PdfRenderer::FPDF_DOCUMENT document, int ppi,
                              const watermark::WatermarkSettings& settings);

} // namespace output
