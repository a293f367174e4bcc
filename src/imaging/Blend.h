#pragma once
// The one blending rule every layer uses, per colour channel:
//   new = d + floor(w * (r - d) / 256)
// with d the pixel below, r the layer's value after its combine operation (s, s AND d, or the
// darker of s and d),
// and w = min(transparency, alpha) in 0..255. The product can be negative (darkening), so the
// floor is an arithmetic shift, never a truncating division.
#include <cstdint>

namespace imaging {

enum class LayerOperation {
    Normal,  // the layer's pixel replaces the one below (weighted by w)
    And,     // the layer's pixel AND the one below, per channel (weighted by w)
    // The darker of the layer's pixel and the one below, per channel (weighted by w): what a PDF
    // viewer shows for an image drawn with the Darken blend mode. Equals And wherever either
    // value is 0 or 255; elsewhere And can only be darker (s AND d <= min(s, d)).
    Darken,
};

inline int combineChannel(int d, int s, LayerOperation op) {
    switch (op) {
    case LayerOperation::And: return s & d;
    case LayerOperation::Darken: return s < d ? s : d;
    default: return s;
    }
}

inline std::uint8_t blendChannel(std::uint8_t d, std::uint8_t s, int w, LayerOperation op) {
    const int r = combineChannel(d, s, op);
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
