// Pixels between QImage and imaging::Bitmap.
#include <gtest/gtest.h>

#include <QImage>

#include "ImageConvert.h"
#include "ThumbnailStrip.h"

#include <algorithm>
#include <array>

namespace {
// Returns the pixel as red, green, blue; the bitmap stores each pixel blue first, so the byte
// order is reversed.
std::array<int, 3> rgb(const imaging::Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.pixel(x, y);
    return {p[2], p[1], p[0]};
}
} // namespace

TEST(CompositeOver, StraightAlphaOverTheTargetRoundedPerChannel) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 20, 30, 255));   // opaque: copied
    image.setPixel(1, 0, qRgba(10, 20, 30, 0));     // transparent: target stays
    image.setPixel(2, 0, qRgba(0, 0, 0, 128));      // half black over white
    image.setPixel(3, 0, qRgba(255, 0, 100, 51));   // 20 %
    // The target starts white, so each expected channel below is the image channel mixed with 255.
    imaging::Bitmap target(4, 1, 255, 255, 255);
    CompositeOver(target, image, 0, 0);
    EXPECT_EQ(rgb(target, 0, 0), (std::array<int, 3>{10, 20, 30}));
    EXPECT_EQ(rgb(target, 1, 0), (std::array<int, 3>{255, 255, 255}));
    // round((0 * 128 + 255 * 127) / 255) = 127
    EXPECT_EQ(rgb(target, 2, 0), (std::array<int, 3>{127, 127, 127}));
    // round((255*51 + 255*204)/255) = 255; round((0*51+255*204)/255) = 204; round((100*51+255*204)/255) = 224
    EXPECT_EQ(rgb(target, 3, 0), (std::array<int, 3>{255, 204, 224}));
}

TEST(CompositeOver, ClipsToTheTargetAtAnyOffset) {
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 255));
    // These offsets place the 3×3 black image partly off the top left, partly off the bottom
    // right, wholly off the left and wholly past the target; only the overlap may turn black.
    for (QPoint at : {QPoint(-2, -2), QPoint(3, 3), QPoint(-5, 0), QPoint(10, 10)}) {
        imaging::Bitmap target(4, 4, 255, 255, 255);
        CompositeOver(target, image, at.x(), at.y());
        int black = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool inside = x >= at.x() && x < at.x() + 3 && y >= at.y() && y < at.y() + 3;
                EXPECT_EQ(rgb(target, x, y)[0], inside ? 0 : 255) << at.x() << "," << at.y();
                black += inside;
            }
        (void)black;
    }
}

TEST(ImageConvert, RoundTripsAndOtherFormats) {
    imaging::Bitmap b(3, 2);
    // Bytes 1, 2, 3 are blue, green, red, so the image pixel reads as qRgb(3, 2, 1) and converting
    // back must give an equal bitmap.
    b.pixel(1, 1)[0] = 1;
    b.pixel(1, 1)[1] = 2;
    b.pixel(1, 1)[2] = 3;
    const QImage image = BitmapToImage(b);
    EXPECT_EQ(image.pixel(1, 1), qRgb(3, 2, 1));
    EXPECT_EQ(ImageToBitmap(image), b);
    EXPECT_EQ(BitmapImageView(b).pixel(1, 1), qRgb(3, 2, 1));
    // A premultiplied or indexed image goes through the same rule.
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    // A fully transparent pixel comes out white, so the conversion lays transparency over white
    // here too.
    premultiplied.fill(qRgba(0, 0, 0, 0));
    EXPECT_EQ(rgb(ImageToBitmap(premultiplied), 0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_TRUE(ImageToBitmap(QImage()).empty());
    EXPECT_TRUE(BitmapToImage(imaging::Bitmap()).isNull());
}

TEST(Thumbnail, FitsTheBoxKeepsProportionsAndAveragesColours) {
    struct Case {
        int w, h;
        QSize expected;
    } cases[] = {{794, 1123, {84, 120}}, {1123, 794, {120, 84}}, {5, 5, {120, 120}}, {120, 60, {120, 60}}};
    for (const Case& c : cases) {
        imaging::Bitmap page(c.w, c.h, 200, 100, 50);
        const QImage thumb = MakeThumbnail(page, 120, 120);
        EXPECT_EQ(thumb.size(), c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(thumb.pixel(thumb.width() / 2, thumb.height() / 2), qRgb(200, 100, 50));
    }
    // Black and white stripes average to grey.
    imaging::Bitmap stripes(800, 800);
    // Every even row turns black over the default white, so each thumbnail pixel, which averages
    // many rows, should be near 128.
    for (int y = 0; y < 800; y += 2) std::fill(stripes.row(y), stripes.row(y) + 800 * 3, 0);
    const QImage grey = MakeThumbnail(stripes, 100, 100);
    EXPECT_NEAR(qRed(grey.pixel(50, 50)), 128, 2);
    // An empty page gives a null image, not a white one of the box's size.
    EXPECT_TRUE(MakeThumbnail(imaging::Bitmap(), 120, 120).isNull());
}
