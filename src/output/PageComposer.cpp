#include "PageComposer.h"

#include "PageRendering.h"
#include "PageView.h"
#include "PatchRects.h"
#include "WatermarkLayers.h"

namespace output {

ComposedPage ComposeRenderedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                 const watermark::WatermarkSettings& settings) {
    imaging::PageView view;
    int usedPpi = 0;
    const auto layers = watermark::PreparePageView(
        view, watermark::RenderPlainPage(document, index, ppi, kPatchRenderFlags, &usedPpi), settings);
    ComposedPage page;
    page.ppi = usedPpi;
    imaging::FlattenPageView(view, page.flat);
    const int w = page.flat.width(), h = page.flat.height();
    if (layers.image != 0) {
        page.imageRect = imaging::WatermarkRect(view.layers[layers.image]);
        page.imagePatches = imaging::PatchRects(view.layers[layers.image], w, h);
    }
    if (layers.text != 0) {
        page.textRect = imaging::WatermarkRect(view.layers[layers.text]);
        page.textPatches = imaging::PatchRects(view.layers[layers.text], w, h);
    }
    return page;
}

PageComposer RendererComposer(PdfRenderer::FPDF_DOCUMENT document, int ppi,
                              const watermark::WatermarkSettings& settings) {
    return [document, ppi, settings](int index) { return ComposeRenderedPage(document, index, ppi, settings); };
}

} // namespace output
