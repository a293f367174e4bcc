#pragma once
// The page composers the PDF outputs use with a document open in the renderer: the page is
// rendered afresh WITHOUT annotations (they stay live annotations in the PDF, so they must not
// be burned into the patch as well) and the watermarks are put on it.
#include "PdfOutput.h"
#include "PdfRenderer.h"
#include "WatermarkSettings.h"

namespace output {

// Flags for the patches of the PDF outputs: the window's flags without annotations.
inline constexpr int kPatchRenderFlags = PdfRenderer::kWindowRenderFlags & ~PdfRenderer::FPDF_ANNOT;

// Largest patch scale: each patch is an image of patchScale × the pixels of its rectangle.
inline constexpr int kMaxPatchScale = 4;

// What the PDF outputs use: only the page's pixels under the patches are rendered (PageClips), at
// the scale and offset of the whole page, and the watermark layers are composited over them by
// the same rules as over the whole page. `flat` stays empty; `patchImage` gives each patch.
// The page's size and the watermark positions are those of the whole page at `ppi`. A page too
// large for the bitmap cap still gets its patches at `ppi` when every patch fits the cap; only
// when one does not is the page taken at the lower PPI at which the whole page fits (FittingPpi).
// `patchScale` 1: one patch pixel per page pixel. Above 1 (sharper patches): each patch is drawn
// at patchScale × the pixels of the same rectangle, over the page's pixels there at patchScale ×
// the PPI, with the watermark layers built at that scale (PrepareScaledPageView); it lands on the
// same place in the PDF. A page whose patches do not fit the cap at that scale keeps 1× patches.
// Throws std::out_of_range for a page that cannot be loaded, PageTooLarge for one that fits at
// no PPI, PictureError for a picture that cannot be read.
ComposedPage ComposeRenderedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                 const watermark::WatermarkSettings& settings, int patchScale = 1);

// The whole page rendered, with its watermarks, flattened into `flat`, its patches cut from it one
// to one (no `patchImage`). The reference the patches of ComposeRenderedPage are held against.
ComposedPage ComposeFullPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                             const watermark::WatermarkSettings& settings);

// As ComposeFullPage over `plain`: the page rendered before, without annotations and marks
// (RenderPlainPage with kPatchRenderFlags) at `ppi`. For a caller that stamps one page many
// times with different marks: the page is rendered once.
ComposedPage ComposeOverPlainPage(const imaging::Bitmap& plain, int ppi, const watermark::WatermarkSettings& settings);

PageComposer RendererComposer(PdfRenderer::FPDF_DOCUMENT document, int ppi,
                              const watermark::WatermarkSettings& settings, int patchScale = 1);

} // namespace output
