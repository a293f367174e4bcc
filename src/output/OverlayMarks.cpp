#include "OverlayMarks.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>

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

// The picture of one layer over `area`: its pixels with the weight each is drawn with, trimmed
// to the pixels that show. Null when nothing of it shows.
std::shared_ptr<const imaging::Bitmap> markPicture(const imaging::Layer& l, Rect& area) {
    imaging::Bitmap px = imaging::LayerPixels(l, area);
    const int T = std::clamp(l.transparency, 0, 255);
    int left = px.width(), top = px.height(), right = -1, bottom = -1;
    for (int y = 0; y < px.height(); ++y) {
        std::uint8_t* a = px.alphaRow(y);
        for (int x = 0; x < px.width(); ++x) {
            a[x] = std::min<int>(a[x], T);
            if (a[x] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return nullptr;
    if (left == 0 && top == 0 && right == px.width() - 1 && bottom == px.height() - 1)
        return std::make_shared<const imaging::Bitmap>(std::move(px));
    imaging::Bitmap cut(right - left + 1, bottom - top + 1);
    cut.addAlpha(0);
    for (int y = top; y <= bottom; ++y) {
        std::copy_n(px.pixel(left, y), cut.width() * 3, cut.pixel(0, y - top));
        std::copy_n(px.alphaRow(y) + left, cut.width(), cut.alphaRow(y - top));
    }
    area = Rect{area.left + left, area.top + top, area.left + right + 1, area.top + bottom + 1};
    return std::make_shared<const imaging::Bitmap>(std::move(cut));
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
    k += vmutil::FontToText(t.font) + '\n' + t.text.toStdString();
    return k;
}

} // namespace

OverlayPage ComposeOverlayPage(const watermark::WatermarkSettings& settings, int pageWidth, int pageHeight,
                               int patchScale) {
    OverlayPage page;
    if (pageWidth <= 0 || pageHeight <= 0) return page;
    for (int scale = std::max(kMinOverlayScale, patchScale); scale >= 1; --scale) {
        imaging::PageView view;
        const watermark::WatermarkLayerIndexes idx =
            watermark::PrepareScaledPageView(view, imaging::Bitmap(1, 1), settings, scale);
        const int w = pageWidth * scale, h = pageHeight * scale;
        std::vector<int> layers;
        if (settings.image.enabled) layers.push_back(idx.image);
        if (settings.text.enabled) layers.push_back(idx.text);
        bool allFit = true;
        for (int k : layers) allFit = allFit && fits(onPage(view.layers[k], w, h));
        if (!allFit && scale > 1) continue;
        page.scale = scale;
        for (int k : layers) {
            const imaging::Layer& l = view.layers[k];
            if (!l.visible || l.bitmap.empty() || l.transparency <= 0) continue;
            Rect area = onPage(l, w, h);
            if (area.empty()) continue;
            std::shared_ptr<const imaging::Bitmap> picture = markPicture(l, area);
            if (!picture) continue;
            page.marks.push_back({std::move(picture), area, l.transparency < 255});
        }
        break;
    }
    return page;
}

OverlayComposer MakeOverlayComposer(std::function<watermark::WatermarkSettings(int index)> settingsFor,
                                    int patchScale) {
    // A handful of recent settings is enough: a document's pages mostly share one or two.
    auto memo = std::make_shared<std::map<std::string, OverlayPage>>();
    return [settingsFor = std::move(settingsFor), patchScale, memo](int index, int width, int height) {
        const watermark::WatermarkSettings s = settingsFor(index);
        const std::string key = signature(s, width, height);
        if (auto it = memo->find(key); it != memo->end()) return it->second;
        OverlayPage page = ComposeOverlayPage(s, width, height, patchScale);
        if (memo->size() >= 8) memo->clear();
        memo->emplace(key, page);
        return page;
    };
}

} // namespace output
