#pragma once
// A 24-bit picture in memory: rows top first, each row width × 3 bytes in B, G, R order
// (no padding), plus an optional 8-bit alpha plane of width × height bytes.
// This is the one picture type shared by compositing, BMP files, the renderer layer,
// the watermark pictures and the PDF engine's image embedding.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging {

class Bitmap {
public:
    // Largest width or height and largest pixel count a Bitmap accepts; bigger requests
    // throw BitmapTooLarge so callers can report a clear message instead of running out of memory.
    static constexpr int kMaxSide = 65535;
    static constexpr std::int64_t kMaxPixels = 256LL * 1024 * 1024;

    Bitmap() = default;
    // A new bitmap of the given size filled with one colour (white by default), without alpha.
    Bitmap(int width, int height, std::uint8_t r = 255, std::uint8_t g = 255, std::uint8_t b = 255);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ <= 0 || height_ <= 0; }

    std::uint8_t* row(int y) { return bgr_.data() + static_cast<std::size_t>(y) * width_ * 3; }
    const std::uint8_t* row(int y) const { return bgr_.data() + static_cast<std::size_t>(y) * width_ * 3; }
    std::uint8_t* pixel(int x, int y) { return row(y) + static_cast<std::size_t>(x) * 3; }
    const std::uint8_t* pixel(int x, int y) const { return row(y) + static_cast<std::size_t>(x) * 3; }

    bool hasAlpha() const { return !alpha_.empty(); }
    // Adds an alpha plane filled with `value` (keeps an existing one).
    void addAlpha(std::uint8_t value = 255);
    void dropAlpha() { alpha_.clear(); alpha_.shrink_to_fit(); }
    std::uint8_t* alphaRow(int y) { return alpha_.data() + static_cast<std::size_t>(y) * width_; }
    const std::uint8_t* alphaRow(int y) const { return alpha_.data() + static_cast<std::size_t>(y) * width_; }

    void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b);

    std::vector<std::uint8_t>& bgrData() { return bgr_; }
    const std::vector<std::uint8_t>& bgrData() const { return bgr_; }
    std::vector<std::uint8_t>& alphaData() { return alpha_; }
    const std::vector<std::uint8_t>& alphaData() const { return alpha_; }

    bool operator==(const Bitmap& o) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> bgr_;
    std::vector<std::uint8_t> alpha_;
};

// Thrown when a requested size is negative or past the caps above.
struct BitmapTooLarge {
    int width;
    int height;
};

} // namespace imaging
