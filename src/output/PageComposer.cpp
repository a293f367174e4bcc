#include "PageComposer.h"

#include <algorithm>
#include <memory>

#include "PageRendering.h"
#include "PageView.h"
#include "PatchRects.h"
#include "WatermarkLayers.h"

namespace output {

namespace {

// The page at patchScale × the resolution with its watermarks, built on the first patch that
// needs it and shared by all patches of the page. A page too large for the bitmap cap at that
// resolution keeps its 1× patches, cut from the flattened page.
struct ScaledPage {
    PdfRenderer::FPDF_DOCUMENT document;
    int index, ppi, scale;
    watermark::WatermarkSettings settings;
    imaging::Bitmap flat;
    std::unique_ptr<imaging::PageView> view;
    bool capped = false;

    imaging::Bitmap patch(const imaging::Rect& r) {
        if (!view && !capped) {
            int used = 0;
            imaging::Bitmap page = watermark::RenderPlainPage(document, index, ppi * scale, kPatchRenderFlags, &used);
            capped = used != ppi * scale;
            if (!capped) {
                view = std::make_unique<imaging::PageView>();
                watermark::PrepareScaledPageView(*view, std::move(page), settings, scale);
            }
        }
        if (capped) return imaging::WatermarkPatch(flat, r);
        return imaging::Composite(*view, {r.left * scale, r.top * scale, r.right * scale, r.bottom * scale});
    }
};

} // namespace

ComposedPage ComposeRenderedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                 const watermark::WatermarkSettings& settings, int patchScale) {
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
    if (patchScale > 1) {
        auto scaled = std::make_shared<ScaledPage>(
            ScaledPage{document, index, usedPpi, std::min(patchScale, kMaxPatchScale), settings, page.flat, nullptr});
        page.patchImage = [scaled](const imaging::Rect& r) { return scaled->patch(r); };
    }
    return page;
}

PageComposer RendererComposer(PdfRenderer::FPDF_DOCUMENT document, int ppi,
                              const watermark::WatermarkSettings& settings, int patchScale) {
    return [document, ppi, settings, patchScale](int index) {
        return ComposeRenderedPage(document, index, ppi, settings, patchScale);
    };
}

} // namespace output
