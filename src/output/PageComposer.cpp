#include "PageComposer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "PageClips.h"
#include "PageMarks.h"
#include "PageRendering.h"
#include "PageSource.h"
#include "PageView.h"
#include "PatchRects.h"
#include "WatermarkLayers.h"

namespace output {

namespace {

using imaging::Rect;

long long area(const Rect& r) { return static_cast<long long>(r.width()) * r.height(); }

Rect bounds(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

Rect scaled(const Rect& r, int factor) {
    return {r.left * factor, r.top * factor, r.right * factor, r.bottom * factor};
}

// Rectangles for the renderer: every render parses the page anew, so consecutive patches (the
// bands of a turned mark) share one render while their bounding box stays within twice their
// area and within the bitmap cap.
std::vector<Rect> renderRegions(const std::vector<Rect>& patches) {
    std::vector<Rect> regions;
    long long covered = 0;
    for (const Rect& r : patches) {
        if (r.empty()) continue;
        if (!regions.empty()) {
            const Rect joined = bounds(regions.back(), r);
            if (area(joined) <= 2 * (covered + area(r)) && PageBitmapFits(joined.width(), joined.height())) {
                regions.back() = joined;
                covered += area(r);
                continue;
            }
        }
        regions.push_back(r);
        covered = area(r);
    }
    return regions;
}

// The pictures of a page's patches at one scale: the page's pixels under them, rendered a region
// at a time, with the watermark layers composited over them. Layer 0 of `view` stands in for the
// page: before each patch it becomes the rendered region holding it, placed where that region
// lies on the page, so compositing the patch's rectangle blends exactly the layer pixels a whole
// page would give there.
class PatchPictures {
public:
    PatchPictures(std::shared_ptr<const PageClips> clips, int ppi, int scale, imaging::PageView view,
                  const std::vector<Rect>& patches, bool oneRegion)
        : clips_(std::move(clips)), ppi_(ppi), scale_(scale), view_(std::move(view)) {
        std::vector<Rect> at;
        for (const Rect& r : patches) at.push_back(scaled(r, scale_));
        regions_ = renderRegions(at);
        // Tiled marks scatter hundreds of patches over the page: one render of the box holding
        // them all (when it fits the cap) costs far less than a render per patch.
        if (oneRegion && regions_.size() > 1) {
            Rect all = regions_.front();
            for (const Rect& g : regions_) all = bounds(all, g);
            if (PageBitmapFits(all.width(), all.height())) regions_ = {all};
        }
        rendered_.resize(regions_.size());
    }

    imaging::Bitmap picture(const Rect& patch) {
        const Rect r = scaled(patch, scale_);
        if (r.empty()) return imaging::Bitmap();
        for (size_t k = 0; k < regions_.size(); ++k) {
            const Rect& g = regions_[k];
            if (r.left < g.left || r.top < g.top || r.right > g.right || r.bottom > g.bottom) continue;
            if (rendered_[k].empty()) rendered_[k] = clips_->render(ppi_, g);
            return over(rendered_[k], g, r);
        }
        imaging::Bitmap alone = clips_->render(ppi_, r);
        return over(alone, r, r);
    }

private:
    // Composites `r` with layer 0 borrowing `pixels` (the page inside `at`) for the call.
    imaging::Bitmap over(imaging::Bitmap& pixels, const Rect& at, const Rect& r) {
        imaging::Layer& page = view_.layers[0];
        std::swap(page.bitmap, pixels);
        page.x = at.left;
        page.y = at.top;
        imaging::Bitmap out = imaging::Composite(view_, r);
        std::swap(page.bitmap, pixels);
        return out;
    }

    std::shared_ptr<const PageClips> clips_;
    int ppi_, scale_;
    imaging::PageView view_;
    std::vector<Rect> regions_;
    std::vector<imaging::Bitmap> rendered_;
};

// The rectangles of both watermarks on a page of `width` × `height` pixels.
void placeWatermarks(ComposedPage& page, const imaging::PageView& view, const watermark::WatermarkLayerIndexes& layers) {
    const int w = page.width, h = page.height;
    page.imagePatches.clear();
    page.textPatches.clear();
    if (layers.image != 0) {
        page.imageRect = imaging::WatermarkRect(view.layers[layers.image]);
        page.imagePatches = imaging::PatchRects(view.layers[layers.image], w, h);
    }
    if (layers.text != 0) {
        page.textRect = imaging::WatermarkRect(view.layers[layers.text]);
        page.textPatches = imaging::PatchRects(view.layers[layers.text], w, h);
    }
}

std::vector<Rect> allPatches(const ComposedPage& page) {
    std::vector<Rect> all = page.imagePatches;
    all.insert(all.end(), page.textPatches.begin(), page.textPatches.end());
    return all;
}

// Every patch, at `scale` × its pixels, fits the bitmap cap.
bool patchesFit(const std::vector<Rect>& patches, int scale) {
    for (const Rect& r : patches)
        if (!PageBitmapFits(r.width() * scale, r.height() * scale)) return false;
    return true;
}

[[noreturn]] void unusablePage(int index) {
    throw std::out_of_range("page " + std::to_string(index + 1) + " cannot be rendered");
}

} // namespace

ComposedPage ComposeRenderedPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                                 const watermark::WatermarkSettings& pageSettings, int patchScale) {
    auto clips = std::make_shared<const PageClips>(document, index, kPatchRenderFlags);
    if (!clips->loaded()) unusablePage(index);
    // The marks as they read and measure on this page.
    const watermark::WatermarkSettings settings = watermark::ResolveForPage(pageSettings, index, clips->size(ppi).width);
    // The layers without the page: a 1 × 1 stand-in holds layer 0 until a patch needs the page.
    imaging::PageView view;
    const watermark::WatermarkLayerIndexes layers = watermark::PreparePageView(view, imaging::Bitmap(1, 1), settings);

    ComposedPage page;
    auto placeAt = [&](int p) {
        const PagePixelSize size = clips->size(p);
        page.ppi = p;
        page.width = size.width;
        page.height = size.height;
        // Tiled marks cover the page of this size (the stand-in page has none).
        if (settings.tile.enabled)
            watermark::BuildWatermarkLayers(view, layers.image, layers.text, settings, nullptr, {page.width, page.height});
        placeWatermarks(page, view, layers);
    };
    placeAt(ppi);
    if (page.width <= 0 || page.height <= 0) unusablePage(index);
    if (!clips->renderable(ppi) || !patchesFit(allPatches(page), 1)) {
        const int fitting = FittingPpi(clips->widthPoints(), clips->heightPoints(), ppi);
        if (fitting <= 0) throw PageTooLarge(page.width, page.height);
        placeAt(fitting);
    }

    int scale = std::clamp(patchScale, 1, kMaxPatchScale);
    if (scale > 1 && (!clips->renderable(page.ppi * scale) || !patchesFit(allPatches(page), scale))) scale = 1;
    imaging::PageView scaledView;
    if (scale > 1)
        watermark::PrepareScaledPageView(scaledView, imaging::Bitmap(1, 1), settings, scale, {page.width, page.height});
    auto pictures = std::make_shared<PatchPictures>(clips, page.ppi * scale, scale,
                                                    scale > 1 ? std::move(scaledView) : std::move(view),
                                                    allPatches(page), settings.tile.enabled);
    page.patchImage = [pictures](const Rect& r) { return pictures->picture(r); };
    return page;
}

ComposedPage ComposeFullPage(PdfRenderer::FPDF_DOCUMENT document, int index, int ppi,
                             const watermark::WatermarkSettings& settings) {
    imaging::PageView view;
    int usedPpi = 0;
    imaging::Bitmap plain = watermark::RenderPlainPage(document, index, ppi, kPatchRenderFlags, &usedPpi);
    const int width = plain.width();
    const auto layers = watermark::PreparePageView(view, std::move(plain), watermark::ResolveForPage(settings, index, width));
    ComposedPage page;
    page.ppi = usedPpi;
    imaging::FlattenPageView(view, page.flat);
    page.width = page.flat.width();
    page.height = page.flat.height();
    placeWatermarks(page, view, layers);
    return page;
}

ComposedPage ComposeOverPlainPage(const imaging::Bitmap& plain, int ppi, const watermark::WatermarkSettings& settings) {
    imaging::PageView view;
    const auto layers = watermark::PreparePageView(view, plain, settings);
    ComposedPage page;
    page.ppi = ppi;
    imaging::FlattenPageView(view, page.flat);
    page.width = page.flat.width();
    page.height = page.flat.height();
    placeWatermarks(page, view, layers);
    return page;
}

PageComposer RendererComposer(PdfRenderer::FPDF_DOCUMENT document, int ppi,
                              const watermark::WatermarkSettings& settings, int patchScale) {
    return [document, ppi, settings, patchScale](int index) {
        return ComposeRenderedPage(document, index, ppi, settings, patchScale);
    };
}

} // namespace output
