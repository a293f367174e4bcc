#include "OverlayMarks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "PageMarks.h"
#include "PageView.h"
#include "WatermarkFont.h"
#include "WatermarkLayers.h"

namespace output {

namespace {

using imaging::Rect;

// Largest overlay picture: a mark past it is made at a lower scale.
constexpr long long kMaxOverlayPixels = 64LL * 1024 * 1024;

bool fits(const Rect& r) {
    return r.width() <= imaging::Bitmap::kMaxSide && r.height() <= imaging::Bitmap::kMaxSide &&
           static_cast<long long>(r.width()) * r.height() <= kMaxOverlayPixels;
}

// The part of a layer that lies on the page, at the view's scale.
Rect onPage(const imaging::Layer& l, int width, int height) {
    return imaging::intersect(imaging::LayerBounds(l), Rect{0, 0, width, height});
}

// The mark of one layer over `area` (cut to the pixels that show), or none when nothing shows.
std::optional<OverlayMark> layerMark(const imaging::Layer& l, Rect area, int scale) {
    imaging::Bitmap px = imaging::LayerPixels(l, area);
    const int T = std::clamp(l.transparency, 0, 255);
    const bool darken = T < 255;
    int left = px.width(), top = px.height(), right = -1, bottom = -1;
    bool partial = false;   // some pixel shows with less than the full weight
    for (int y = 0; y < px.height(); ++y) {
        std::uint8_t* a = px.alphaRow(y);
        for (int x = 0; x < px.width(); ++x) {
            if (a[x] == 0) {
                if (darken) std::fill_n(px.pixel(x, y), 3, std::uint8_t(255));   // white: Darken leaves the page
                continue;
            }
            partial = partial || a[x] < 255;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return std::nullopt;
    OverlayMark mark;
    mark.scale = scale;
    mark.darken = darken;
    mark.opacity = darken ? T : 255;
    imaging::Bitmap cut(right - left + 1, bottom - top + 1);
    // A Darken mark's left-out pixels are white, so only partial weights need a mask (relative
    // to the opacity); a normal mark needs one wherever a pixel is left out or partial.
    const bool mask = darken ? partial : (partial || left > 0 || top > 0 || right < px.width() - 1 ||
                                          bottom < px.height() - 1 || [&] {
                                              for (int y = top; y <= bottom; ++y)
                                                  for (int x = left; x <= right; ++x)
                                                      if (px.alphaRow(y)[x] == 0) return true;
                                              return false;
                                          }());
    if (mask) cut.addAlpha(0);
    for (int y = top; y <= bottom; ++y) {
        std::copy_n(px.pixel(left, y), cut.width() * 3, cut.pixel(0, y - top));
        if (!mask) continue;
        const std::uint8_t* a = px.alphaRow(y) + left;
        std::uint8_t* m = cut.alphaRow(y - top);
        for (int x = 0; x < cut.width(); ++x)
            m[x] = !darken ? a[x] : a[x] == 0 ? 255 : static_cast<std::uint8_t>((std::min<int>(a[x], T) * 255 + T / 2) / T);
    }
    if (!mask) cut.dropAlpha();
    mark.at = Rect{area.left + left, area.top + top, area.left + right + 1, area.top + bottom + 1};
    mark.picture = std::make_shared<const imaging::Bitmap>(std::move(cut));
    return mark;
}

// The settings that decide a page's pictures, as one comparable text.
std::string signature(const watermark::WatermarkSettings& s, int width, int height) {
    const auto& i = s.image;
    const auto& t = s.text;
    std::string k;
    auto add = [&](long long v) { k += std::to_string(v) + ','; };
    add(width), add(height), add(static_cast<int>(s.mode));
    add(i.enabled), add(i.x), add(i.y), add(i.scale), add(i.transparency), add(i.angle);
    add(reinterpret_cast<std::uintptr_t>(i.preview.get())), add(reinterpret_cast<std::uintptr_t>(i.chosen.get()));
    k += i.picturePath.toStdString() + '\n';
    add(t.enabled), add(t.x), add(t.y), add(t.transparency), add(t.angle), add(t.shadow), add(t.shadowColor);
    add(static_cast<int>(t.align));
    k += vmutil::FontToText(t.font) + '\n' + t.text.toStdString() + '\n';
    add(s.tile.enabled), add(s.tile.gapPoints), add(s.tile.stagger), add(s.tile.ppi);
    return k;
}

} // namespace

OverlayPage ComposeOverlayPage(const watermark::WatermarkSettings& settings, int pageWidth, int pageHeight,
                               int patchScale) {
    OverlayPage page;
    if (pageWidth <= 0 || pageHeight <= 0) return page;
    // The picture at the page's own pixels, exactly as the preview builds it.
    if (settings.image.enabled) {
        watermark::WatermarkSettings imageOnly = settings;
        imageOnly.text.enabled = false;
        imaging::PageView view;
        const auto idx = watermark::PreparePageView(view, imaging::Bitmap(1, 1), imageOnly, {pageWidth, pageHeight});
        const imaging::Layer& l = view.layers[idx.image];
        const Rect area = onPage(l, pageWidth, pageHeight);
        if (l.visible && !l.bitmap.empty() && l.transparency > 0 && !area.empty())
            if (auto mark = layerMark(l, area, 1)) page.marks.push_back(std::move(*mark));
    }
    if (!settings.text.enabled) return page;
    watermark::WatermarkSettings textOnly = settings;
    textOnly.image.enabled = false;
    for (int scale = std::max(kMinOverlayScale, patchScale); scale >= 1; --scale) {
        imaging::PageView view;
        const auto idx =
            watermark::PrepareScaledPageView(view, imaging::Bitmap(1, 1), textOnly, scale, {pageWidth, pageHeight});
        const imaging::Layer& l = view.layers[idx.text];
        const Rect area = onPage(l, pageWidth * scale, pageHeight * scale);
        if (!fits(area) && scale > 1) continue;
        if (l.visible && !l.bitmap.empty() && l.transparency > 0 && !area.empty())
            if (auto mark = layerMark(l, area, scale)) page.marks.push_back(std::move(*mark));
        break;
    }
    return page;
}

OverlayComposer MakeOverlayComposer(std::function<watermark::WatermarkSettings(int index)> settingsFor,
                                    int patchScale) {
    // A handful of recent settings is enough: a document's pages mostly share one or two.
    auto memo = std::make_shared<std::map<std::string, OverlayPage>>();
    return [settingsFor = std::move(settingsFor), patchScale, memo](int index, int width, int height) {
        // Resolved for the page first: a text whose variables read differently on each page
        // gives each page pictures of its own.
        const watermark::WatermarkSettings s = watermark::ResolveForPage(settingsFor(index), index, width);
        const std::string key = signature(s, width, height);
        if (auto it = memo->find(key); it != memo->end()) return it->second;
        OverlayPage page = ComposeOverlayPage(s, width, height, patchScale);
        if (memo->size() >= 8) memo->clear();
        memo->emplace(key, page);
        return page;
    };
}

} // namespace output
