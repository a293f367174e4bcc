/*
 * Builds bitmaps inside the size caps and fills their planes; the constructor checks the size
 * before allocating anything, then paints every pixel one colour in B, G, R byte order.
 */
#include "Bitmap.h"

namespace imaging {

Bitmap::Bitmap(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The product is taken in 64 bits, so 65535 × 65535 cannot overflow int before kMaxPixels
    // rejects it.
    if (width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
        static_cast<std::int64_t>(width) * height > kMaxPixels)
        throw BitmapTooLarge{width, height};
    width_ = width;
    height_ = height;
    bgr_.resize(static_cast<std::size_t>(width) * height * 3);
    fill(r, g, b);
}

void Bitmap::addAlpha(std::uint8_t value) {
    if (alpha_.empty()) alpha_.assign(static_cast<std::size_t>(width_) * height_, value);
}

void Bitmap::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::size_t i = 0; i + 2 < bgr_.size(); i += 3) {
        bgr_[i] = b;
        bgr_[i + 1] = g;
        bgr_[i + 2] = r;
    }
}

} // namespace imaging
