#pragma once
// The one blending rule every layer uses, per colour channel:
//   new = d + floor(w * (r - d) / 256)
// with d the pixel below, r the layer's value after its combine operation (s, or s AND d),
// and w = min(transparency, alpha) in 0..255. The product can be negative (darkening), so the
// floor is an arithmetic shift, never a truncating division.
#include <cstdint>

namespace imaging {

enum class LayerOperation {
    Normal,  // the layer's pixel replaces the one below (weighted by w)
    And,     // the layer's pixel AND the one below, per channel (weighted by w)
};

inline std::uint8_t blendChannel(std::uint8_t d, std::uint8_t s, int w, LayerOperation op) {
    const int r = op == LayerOperation::And ? (s & d) : s;
    const int delta = w * (r - static_cast<int>(d));  // in -65025..65025
    return static_cast<std::uint8_t>(d + (delta >> 8));  // >> on a negative int is floor (C++20)
}

// Blends one B G R pixel `s` onto `d` in place with weight w.
inline void blendPixel(std::uint8_t* d, const std::uint8_t* s, int w, LayerOperation op) {
    d[0] = blendChannel(d[0], s[0], w, op);
    d[1] = blendChannel(d[1], s[1], w, op);
    d[2] = blendChannel(d[2], s[2], w, op);
}

} // namespace imaging
