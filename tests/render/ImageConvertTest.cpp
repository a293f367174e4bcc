// Pixels between QImage and imaging::Bitmap.
#include <gtest/gtest.h>

#include <QImage>

#include "ImageConvert.h"

namespace {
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
    b.pixel(1, 1)[0] = 1;
    b.pixel(1, 1)[1] = 2;
    b.pixel(1, 1)[2] = 3;
    const QImage image = BitmapToImage(b);
    EXPECT_EQ(image.pixel(1, 1), qRgb(3, 2, 1));
    EXPECT_EQ(ImageToBitmap(image), b);
    EXPECT_EQ(BitmapImageView(b).pixel(1, 1), qRgb(3, 2, 1));
    // A premultiplied or indexed image goes through the same rule.
    QImage premultiplied(1, 1, QImage::Format_ARGB32_Premultiplied);
    premultiplied.fill(qRgba(0, 0, 0, 0));
    EXPECT_EQ(rgb(ImageToBitmap(premultiplied), 0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_TRUE(ImageToBitmap(QImage()).empty());
    EXPECT_TRUE(BitmapToImage(imaging::Bitmap()).isNull());
}
