#include "WatermarkLayers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "PictureLoader.h"
#include "Rotate.h"
#include "TiledLayer.h"
#include "TextBitmap.h"

namespace watermark {

namespace {

// The page the marks are tiled over: given, or the page layer's size divided by `factor` (rounded up).
TilePage tilePageOf(const imaging::PageView& view, TilePage given, int factor) {
    if (given.width > 0 && given.height > 0) return given;
    if (view.layers.empty()) return {};
    const imaging::Layer& page = view.layers[0];
    return {(page.effectiveWidth() + factor - 1) / factor, (page.effectiveHeight() + factor - 1) / factor};
}

// Replaces the placed mark `l` by its copies over the page. The grid is planned on the mark's 1×
// geometry (w1 × h1 at (x1, y1)) and the page at 1×; `l` may be the same mark at `factor` × the
// pixels, whose copies then lie at factor × the 1× offsets on the page of `pageN` pixels.
void tileMark(imaging::Layer& l, int x1, int y1, int w1, int h1, const WatermarkSettings& s, TilePage page1,
              int factor, const imaging::Rect& pageN) {
    imaging::Layer probe;   // the 1× geometry alone; LayerBounds needs no pixels
    probe.x = x1;
    probe.y = y1;
    probe.displayWidth = w1;
    probe.displayHeight = h1;
    probe.rotation = l.rotation;
    imaging::TileRequest q;
    q.pageWidth = page1.width;
    q.pageHeight = page1.height;
    q.markWidth = w1;
    q.markHeight = h1;
    q.angle = l.rotation;
    q.gap = imaging::TileGapPixels(s.tile.gapPoints, s.tile.ppi, h1);
    q.stagger = s.tile.stagger;
    q.markBounds = imaging::LayerBounds(probe);
    std::vector<imaging::TileOffset> offsets;
    try {
        offsets = imaging::PlanTiles(q);
    } catch (const imaging::TooManyTiles&) {
        throw std::length_error(kTooManyTilesText);
    }
    imaging::TileLayer(l, offsets, factor, pageN);
}

} // namespace

void BuildWatermarkLayers(imaging::PageView& view, int imageIndex, int textIndex,
                          const WatermarkSettings& settings, std::string* pictureFailure, TilePage tilePage) {
    if (imageIndex == 0 || textIndex == 0)
        return;
    const TilePage page = settings.tile.enabled ? tilePageOf(view, tilePage, 1) : TilePage{};
    auto tile = [&](int index) {
        imaging::Layer& l = view.layers[index];
        if (!settings.tile.enabled || !l.visible) return;
        tileMark(l, l.x, l.y, l.effectiveWidth(), l.effectiveHeight(), settings, page, 1,
                 imaging::Rect{0, 0, page.width, page.height});
    };
    // The image watermark first, then the text watermark.
    const ImageWatermarkSettings& img = settings.image;
    if (img.enabled) {
        const imaging::Bitmap picture = PictureForComposition(img, pictureFailure);
        if (imaging::SetWatermarkLayer(view, imageIndex, picture, img.x, img.y, img.scale, img.transparency,
                                       img.angle, KeyedOperation(settings)))
            tile(imageIndex);
    } else {
        imaging::HideWatermarkLayer(view, imageIndex);
    }
    const TextWatermarkSettings& txt = settings.text;
    if (txt.enabled) {
        const imaging::Bitmap text = TextWatermarkBitmap(txt);
        if (imaging::SetWatermarkLayer(view, textIndex, text, txt.x, txt.y, 100, txt.transparency, txt.angle,
                                       KeyedOperation(settings)))
            tile(textIndex);
    } else {
        imaging::HideWatermarkLayer(view, textIndex);
    }
}

WatermarkLayerIndexes PreparePageView(imaging::PageView& view, imaging::Bitmap page,
                                      const WatermarkSettings& settings, TilePage tilePage) {
    view.clear();
    if (page.empty())
        return {};
    view.setPage(std::move(page));
    // Two watermark layers, unselectable and 1 × 1. A freshly added layer would carry a
    // page-sized bitmap of the background colour, but building replaces or hides both layers
    // right away, so a 1 × 1 background bitmap gives the same picture without two page-sized
    // allocations per page.
    WatermarkLayerIndexes idx;
    for (int* index : {&idx.image, &idx.text}) {
        imaging::Layer layer;
        layer.bitmap = imaging::Bitmap(1, 1, view.background.r, view.background.g, view.background.b);
        layer.selectable = false;
        layer.displayWidth = 1;
        layer.displayHeight = 1;
        view.layers.push_back(std::move(layer));
        *index = static_cast<int>(view.layers.size()) - 1;
    }
    view.currentLayer = idx.text;
    BuildWatermarkLayers(view, idx.image, idx.text, settings, nullptr, tilePage);
    return idx;
}

namespace {

// A turned layer at `factor` × the pixels: places it so that the centre of its turned picture
// lies at factor × the centre it has at 1× (w1 × h1 at (x1, y1)). Placing the N× layer at N × its
// position instead would turn it about a centre that rounds differently and shift the mark by a
// fraction of a 1× pixel.
void placeScaledTurn(imaging::Layer& l, int x1, int y1, int w1, int h1, int factor) {
    if (imaging::NormalizedAngle(l.rotation) == 0.0)
        return;
    const imaging::Turn turn = imaging::Turn::degrees(l.rotation);
    const imaging::RotatedGeometry g1 = imaging::rotatedGeometry(w1, h1, turn);
    const imaging::RotatedGeometry gn = imaging::rotatedGeometry(w1 * factor, h1 * factor, turn);
    const double cx = factor * (x1 + g1.offsetX + g1.width / 2.0);
    const double cy = factor * (y1 + g1.offsetY + g1.height / 2.0);
    l.x = static_cast<int>(std::lround(cx - gn.width / 2.0)) - gn.offsetX;
    l.y = static_cast<int>(std::lround(cy - gn.height / 2.0)) - gn.offsetY;
}

} // namespace

WatermarkLayerIndexes PrepareScaledPageView(imaging::PageView& view, imaging::Bitmap page,
                                            const WatermarkSettings& settings, int factor, TilePage tilePage) {
    WatermarkSettings none = settings;
    none.image.enabled = none.text.enabled = false;
    const WatermarkLayerIndexes idx = PreparePageView(view, std::move(page), none);
    if (idx.image == 0)
        return idx;
    factor = std::max(factor, 1);
    const TilePage page1 = tilePageOf(view, tilePage, factor);
    const imaging::Rect pageN = tilePage.width > 0 && tilePage.height > 0
                                    ? imaging::Rect{0, 0, page1.width * factor, page1.height * factor}
                                    : imaging::Rect{0, 0, view.layers[0].effectiveWidth(), view.layers[0].effectiveHeight()};
    auto tile = [&](int index, int x1, int y1, int w1, int h1) {
        if (settings.tile.enabled && view.layers[index].visible)
            tileMark(view.layers[index], x1, y1, w1, h1, settings, page1, factor, pageN);
    };
    const ImageWatermarkSettings& img = settings.image;
    if (img.enabled) {
        const imaging::Bitmap picture = PictureForComposition(img);
        imaging::SetWatermarkLayer(view, idx.image, picture, img.x * factor, img.y * factor, img.scale,
                                   img.transparency, img.angle, KeyedOperation(settings));
        imaging::Layer& l = view.layers[idx.image];
        if (!picture.empty()) {
            // The 1× size (a side that rounds to 0 is drawn at the picture's own size), × factor.
            const int w = imaging::DisplaySize(img.scale, picture.width());
            const int h = imaging::DisplaySize(img.scale, picture.height());
            const int w1 = w != 0 ? w : picture.width(), h1 = h != 0 ? h : picture.height();
            l.displayWidth = w1 * factor;
            l.displayHeight = h1 * factor;
            placeScaledTurn(l, img.x, img.y, w1, h1, factor);
            tile(idx.image, img.x, img.y, w1, h1);
        }
    }
    const TextWatermarkSettings& txt = settings.text;
    if (txt.enabled) {
        const imaging::Bitmap text = TextWatermarkBitmap(txt, factor);
        if (imaging::SetWatermarkLayer(view, idx.text, text, txt.x * factor, txt.y * factor, 100, txt.transparency,
                                       txt.angle, KeyedOperation(settings))) {
            placeScaledTurn(view.layers[idx.text], txt.x, txt.y, text.width() / factor, text.height() / factor, factor);
            tile(idx.text, txt.x, txt.y, text.width() / factor, text.height() / factor);
        }
    }
    return idx;
}

imaging::Bitmap WatermarkedPage(imaging::Bitmap page, const WatermarkSettings& settings) {
    imaging::PageView view;
    PreparePageView(view, std::move(page), settings);
    return imaging::FlattenPageView(view);
}

} // namespace watermark
