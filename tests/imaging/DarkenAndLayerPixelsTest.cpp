// The Darken operation the overlay preview uses against the AND of patch mode, and the layer
// pixels an overlay mark is made of.
#include <gtest/gtest.h>

#include "Blend.h"
#include "PageView.h"

using namespace imaging;

namespace {

struct ChannelCase {
    int page, mark;
    bool agree;       // Darken gives what AND gives
    const char* why;
};

} // namespace

// Darken (what a PDF viewer draws) equals the AND wherever the page or the mark is black or
// white; between those the AND can only be darker, never lighter.
TEST(DarkenAgainstAnd, AgreeOnBlackAndWhiteAndDifferBetween) {
    const ChannelCase cases[] = {
        {255, 0, true, "black mark on white page"},
        {0, 200, true, "any mark over black text keeps the text"},
        {255, 137, true, "white page takes the mark's value"},
        {90, 255, true, "white (keyed) mark leaves the page"},
        {0, 0, true, "black on black"},
        {0x80, 0x7F, false, "AND of 10000000 and 01111111 is 0, Darken keeps 0x7F"},
        {0xC0, 0xA0, false, "AND 0x80, Darken 0xA0"},
        {0xF0, 0x0F, false, "AND 0, Darken 0x0F"},
        {0xAA, 0xAA, true, "equal values"},
    };
    for (const ChannelCase& c : cases) {
        const int w = 255;
        const auto d = static_cast<std::uint8_t>(c.page), s = static_cast<std::uint8_t>(c.mark);
        const int andResult = blendChannel(d, s, w, LayerOperation::And);
        const int darkenResult = blendChannel(d, s, w, LayerOperation::Darken);
        EXPECT_EQ(andResult == darkenResult, c.agree) << c.why << ": AND " << andResult << ", Darken " << darkenResult;
        EXPECT_LE(andResult, darkenResult) << c.why;
        EXPECT_EQ(blendChannel(d, s, 0, LayerOperation::Darken), d) << "weight 0 leaves the page";
    }
}

TEST(DarkenAgainstAnd, KeyedLayerUsesTheOperationItIsGiven) {
    PageView view;
    view.setPage(Bitmap(4, 1, 0x80, 0x80, 0x80));
    const int k = view.addLayer();
    Bitmap mark(4, 1, 0x7F, 0x7F, 0x7F);
    mark.pixel(3, 0)[0] = mark.pixel(3, 0)[1] = mark.pixel(3, 0)[2] = 255;   // keyed out
    SetWatermarkLayer(view, k, mark, 0, 0, 100, 254, 0);
    EXPECT_EQ(view.layers[k].operation, LayerOperation::And);
    const Bitmap anded = FlattenPageView(view);
    SetWatermarkLayer(view, k, mark, 0, 0, 100, 254, 0, LayerOperation::Darken);
    EXPECT_EQ(view.layers[k].operation, LayerOperation::Darken);
    const Bitmap darkened = FlattenPageView(view);
    EXPECT_LT(anded.pixel(0, 0)[0], 0x10);     // 0x80 AND 0x7F = 0
    EXPECT_EQ(darkened.pixel(0, 0)[0], 0x7F);  // min(0x80, 0x7F), weight 254 of 256 rounds to it
    EXPECT_EQ(darkened.pixel(3, 0)[0], 0x80);  // keyed white leaves the page
    SetWatermarkLayer(view, k, mark, 0, 0, 100, 255, 0, LayerOperation::Darken);
    EXPECT_EQ(view.layers[k].operation, LayerOperation::Normal);  // opaque marks cover, whatever the mode
}

namespace {

struct LayerCase {
    const char* what;
    int scale, transparency;
    double angle;
    bool ownAlpha;
};

Bitmap patterned(int w, int h, bool alpha) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 37 + y);
            p[1] = static_cast<std::uint8_t>(y * 53);
            p[2] = (x + y) % 5 == 0 ? 255 : static_cast<std::uint8_t>(x * y);
            if ((x + y) % 5 == 0) p[0] = p[1] = 255;   // white, keyed out below 255
        }
    if (alpha) {
        b.addAlpha(255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.alphaRow(y)[x] = static_cast<std::uint8_t>(x * 20);
    }
    return b;
}

} // namespace

// The pixels of a layer over any window are those of the fully materialised layer there.
TEST(LayerPixels, EqualTheMaterialisedLayerInAnyWindow) {
    const LayerCase cases[] = {
        {"own size, opaque", 100, 255, 0, false},
        {"scaled up, keyed", 250, 200, 0, false},
        {"scaled down, own alpha", 40, 254, 0, true},
        {"turned 30, keyed", 100, 254, 30, false},
        {"turned 90, opaque", 150, 255, 90, false},
        {"turned -135, own alpha", 120, 128, -135, true},
    };
    for (const LayerCase& c : cases) {
        PageView view;
        view.setPage(Bitmap(60, 60));
        const int k = view.addLayer();
        SetWatermarkLayer(view, k, patterned(13, 9, c.ownAlpha), 7, 5, c.scale, c.transparency, c.angle);
        const Layer& l = view.layers[k];
        const MaterialisedLayer m = MaterialiseLayer(l);
        const Rect bounds = LayerBounds(l);
        EXPECT_EQ(bounds, (Rect{m.left, m.top, m.left + m.bitmap.width(), m.top + m.bitmap.height()})) << c.what;
        for (const Rect& area : {bounds, Rect{bounds.left - 3, bounds.top + 2, bounds.left + 9, bounds.bottom + 4}}) {
            const Bitmap px = LayerPixels(l, area);
            ASSERT_EQ(px.width(), area.width());
            ASSERT_TRUE(px.hasAlpha());
            for (int y = area.top; y < area.bottom; ++y)
                for (int x = area.left; x < area.right; ++x) {
                    const bool in = x >= m.left && y >= m.top && x < m.left + m.bitmap.width() &&
                                    y < m.top + m.bitmap.height();
                    const int a = px.alphaRow(y - area.top)[x - area.left];
                    if (!in) {
                        ASSERT_EQ(a, 0) << c.what << " outside at " << x << "," << y;
                        continue;
                    }
                    const int ma = m.bitmap.hasAlpha() ? m.bitmap.alphaRow(y - m.top)[x - m.left] : 255;
                    ASSERT_EQ(a, ma) << c.what << " alpha at " << x << "," << y;
                    if (ma == 0) continue;   // the colour under a transparent pixel is not drawn
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_EQ(px.pixel(x - area.left, y - area.top)[ch], m.bitmap.pixel(x - m.left, y - m.top)[ch])
                            << c.what << " at " << x << "," << y;
                }
        }
    }
}
