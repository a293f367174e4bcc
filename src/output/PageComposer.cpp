#include "PageComposer.h"

#include "PageRendering.h"
#include "PageView.h"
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
    if (layers.image != 0) page.imageRect = imaging::WatermarkRect(view.layers[layers.image]);
    if (layers.text != 0) page.textRect = imaging::WatermarkRect(view.layers[layers.text]);
    imaging::FlattenPageView(view, page.flat);
    return page;
}

PageComposer RendererComposer(PdfRenderer::FPDF_DOCUMENT document, int ppi,
                              const watermark::WatermarkSettings& settings) {
    return [document, ppi, settings](int index) { return ComposeRenderedPage(document, index, ppi, settings); };
}

} // namespace output
