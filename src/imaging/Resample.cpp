/*
 * Resizes bitmaps either by nearest pixel or by a separable fixed-point triangle filter, computing
 * only a requested window of the output with values equal to that window of the full resize.
 * Per-axis tap tables are built for the window's columns and rows. A horizontal pass filters just
 * the source rows those rows reach into a 16-bit buffer, then a vertical pass rounds back to
 * bytes. Alpha weighting premultiplies the colours, filters, and divides the alpha back out.
 */
#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace imaging {

// Any empty overlap comes back as the default Rect rather than an inverted one.
Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.empty()) return Rect{};
    return r;
}

// floor((i + 0.5) × src / dst) in integers, the source pixel under output pixel i's centre; with
// src 3 and dst 2, output 0 takes source 0 and output 1 takes source 2.
int nearestSource(std::int64_t i, int src, std::int64_t dst) {
    return static_cast<int>((2 * i + 1) * src / (2 * dst));
}

namespace {

// Fixed-point precision of filter weights: the taps of one output sample sum to exactly 1 << kWeightBits.
constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
// The horizontal pass keeps 6 fraction bits (value × 64) for the vertical pass.
constexpr int kMidShift = 8;                                // 14 weight bits → 6 fraction bits
// 20 bits: the two weight factors of 2^14, less the 8 already shifted off, bring the vertical sum
// back to a byte.
constexpr int kFinalShift = kWeightBits + kWeightBits - kMidShift;

// The taps one output sample draws from, along one axis.
struct Taps {
    int first = 0;                 // first source index
    std::vector<int> weights;      // consecutive source indices from `first`
};

// Triangle-filter taps of output index i for an axis of src → dst samples.
Taps triangleTaps(std::int64_t i, int src, std::int64_t dst) {
    Taps t;
    // Sample centre in source coordinates, aligned on pixel centres.
    const double centre = static_cast<double>((2 * i + 1) * src - dst) / static_cast<double>(2 * dst);
    // Shrinking widens the filter so that every source pixel contributes.
    const double radius = dst >= src ? 1.0 : static_cast<double>(src) / static_cast<double>(dst);
    // Only source pixels within the radius and inside the image weigh. With src 2, dst 4, i 1:
    // centre 0.25, radius 1, taps 0 and 1 weigh 0.75 and 0.25, stored as 12288 and 4096; i 0 has
    // centre −0.25 and only tap 0, which takes the whole weight.
    int lo = static_cast<int>(std::max<double>(0.0, std::ceil(centre - radius)));
    int hi = static_cast<int>(std::min<double>(src - 1, std::floor(centre + radius)));
    std::vector<double> w;
    double total = 0.0;
    int first = -1;
    for (int j = lo; j <= hi; ++j) {
        const double v = 1.0 - std::fabs(j - centre) / radius;
        // Zero taps inside the run are kept so the weights stay at consecutive indices; leading
        // and trailing ones are dropped.
        if (v <= 0.0) {
            if (first < 0) continue;  // skip leading zero taps
            w.push_back(0.0);
            continue;
        }
        if (first < 0) first = j;
        w.push_back(v);
        total += v;
    }
    while (!w.empty() && w.back() <= 0.0) w.pop_back();
    if (first < 0 || total <= 0.0) {
        // Centre outside every tap (cannot happen for valid sizes): nearest source pixel.
        t.first = std::clamp(static_cast<int>(std::lround(centre)), 0, src - 1);
        t.weights = {kWeightOne};
        return t;
    }
    t.first = first;
    t.weights.resize(w.size());
    int sum = 0;
    std::size_t largest = 0;
    for (std::size_t k = 0; k < w.size(); ++k) {
        t.weights[k] = static_cast<int>(std::lround(w[k] / total * kWeightOne));
        sum += t.weights[k];
        if (t.weights[k] > t.weights[largest]) largest = k;
    }
    // Rounding each weight can leave the sum a few units off 16384; the largest tap absorbs the
    // difference, so a flat colour stays exactly flat.
    t.weights[largest] += kWeightOne - sum;  // exact normalisation
    return t;
}

void checkArea(const Bitmap& src, int dstWidth, int dstHeight, const Rect& area) {
    // Rejects an empty source, a non-positive output size, or a window outside or inverted within
    // the output; a window of zero width or height passes and yields an empty bitmap.
    if (src.empty() || dstWidth <= 0 || dstHeight <= 0 || area.left < 0 || area.top < 0 ||
        area.right > dstWidth || area.bottom > dstHeight || area.right < area.left || area.bottom < area.top)
        throw std::invalid_argument("resample: bad size or area");
}

} // namespace

Bitmap resampleTriangle(const Bitmap& src, int dstWidth, int dstHeight, bool weightByAlpha) {
    return resampleTriangle(src, dstWidth, dstHeight, Rect{0, 0, dstWidth, dstHeight}, weightByAlpha);
}

Bitmap resizeNearest(const Bitmap& src, int dstWidth, int dstHeight) {
    return resizeNearest(src, dstWidth, dstHeight, Rect{0, 0, dstWidth, dstHeight});
}

namespace {

// Colours multiplied by their alpha (rounded), alpha kept.
Bitmap premultiplied(const Bitmap& src) {
    Bitmap out = src;
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* p = out.row(y);
        const std::uint8_t* a = out.alphaRow(y);
        for (int x = 0; x < out.width(); ++x, p += 3)
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a[x] + 127) / 255);
    }
    return out;
}

// Back from premultiplied colours; fully transparent pixels get black.
void unpremultiply(Bitmap& bm) {
    for (int y = 0; y < bm.height(); ++y) {
        std::uint8_t* p = bm.row(y);
        const std::uint8_t* a = bm.alphaRow(y);
        for (int x = 0; x < bm.width(); ++x, p += 3)
            for (int c = 0; c < 3; ++c)
                p[c] = a[x] == 0 ? 0 : static_cast<std::uint8_t>(std::min(255, (p[c] * 255 + a[x] / 2) / a[x]));
    }
}

} // namespace

Bitmap resampleTriangle(const Bitmap& src, int dstWidth, int dstHeight, const Rect& area, bool weightByAlpha) {
    // The area is checked before the whole source is premultiplied, so bad arguments throw first;
    // the inner call filters four channels, because the premultiplied copy keeps its alpha.
    if (weightByAlpha && src.hasAlpha()) {
        checkArea(src, dstWidth, dstHeight, area);
        Bitmap out = resampleTriangle(premultiplied(src), dstWidth, dstHeight, area, false);
        unpremultiply(out);
        return out;
    }
    checkArea(src, dstWidth, dstHeight, area);
    // Starts black, with zero alpha when the source has alpha; every pixel of the window is
    // written below.
    Bitmap out(area.width(), area.height(), 0, 0, 0);
    if (out.empty()) return out;
    const bool alpha = src.hasAlpha();
    if (alpha) out.addAlpha(0);
    const int nc = alpha ? 4 : 3;

    std::vector<Taps> cols(area.width()), rows(area.height());
    for (int i = 0; i < area.width(); ++i) cols[i] = triangleTaps(area.left + i, src.width(), dstWidth);
    // r0..r1 spans the source rows that any visible output row draws from, so the intermediate
    // buffer holds only those rows, 8 bytes per visible column at most.
    int r0 = src.height(), r1 = -1;
    for (int j = 0; j < area.height(); ++j) {
        rows[j] = triangleTaps(area.top + j, src.height(), dstHeight);
        r0 = std::min(r0, rows[j].first);
        r1 = std::max(r1, rows[j].first + static_cast<int>(rows[j].weights.size()) - 1);
    }

    // Horizontal pass over only the source rows the visible output rows need.
    const std::size_t midRow = static_cast<std::size_t>(area.width()) * nc;
    std::vector<std::uint16_t> mid(midRow * static_cast<std::size_t>(r1 - r0 + 1));
    for (int r = r0; r <= r1; ++r) {
        const std::uint8_t* s = src.row(r);
        const std::uint8_t* sa = alpha ? src.alphaRow(r) : nullptr;
        std::uint16_t* m = mid.data() + midRow * (r - r0);
        for (int i = 0; i < area.width(); ++i) {
            const Taps& t = cols[i];
            int acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const int w = t.weights[k];
                const int x = t.first + static_cast<int>(k);
                acc[0] += w * s[x * 3];
                acc[1] += w * s[x * 3 + 1];
                acc[2] += w * s[x * 3 + 2];
                if (sa) acc[3] += w * sa[x];
            }
            for (int c = 0; c < nc; ++c)
                m[i * nc + c] = static_cast<std::uint16_t>((acc[c] + (1 << (kMidShift - 1))) >> kMidShift);
        }
    }

    // Vertical pass.
    for (int j = 0; j < area.height(); ++j) {
        const Taps& t = rows[j];
        std::uint8_t* d = out.row(j);
        std::uint8_t* da = alpha ? out.alphaRow(j) : nullptr;
        for (int i = 0; i < area.width(); ++i) {
            int acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                // Mid rows are stored from r0, so source row t.first + k lives at row offset
                // t.first + k − r0.
                const std::uint16_t* m = mid.data() + midRow * (t.first + k - r0) + static_cast<std::size_t>(i) * nc;
                for (int c = 0; c < nc; ++c) acc[c] += t.weights[k] * m[c];
            }
            for (int c = 0; c < nc; ++c) {
                const int v = std::min(255, (acc[c] + (1 << (kFinalShift - 1))) >> kFinalShift);
                if (c < 3)
                    d[i * 3 + c] = static_cast<std::uint8_t>(v);
                else
                    da[i] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return out;
}

Bitmap resizeNearest(const Bitmap& src, int dstWidth, int dstHeight, const Rect& area) {
    checkArea(src, dstWidth, dstHeight, area);
    Bitmap out(area.width(), area.height(), 0, 0, 0);
    if (out.empty()) return out;
    const bool alpha = src.hasAlpha();
    if (alpha) out.addAlpha(0);
    std::vector<int> sx(area.width());
    // Column sources are computed once for all rows; the same formula as the full resize keeps any
    // window identical to that part of it.
    for (int i = 0; i < area.width(); ++i) sx[i] = nearestSource(area.left + i, src.width(), dstWidth);
    for (int j = 0; j < area.height(); ++j) {
        const int sy = nearestSource(area.top + j, src.height(), dstHeight);
        const std::uint8_t* s = src.row(sy);
        std::uint8_t* d = out.row(j);
        for (int i = 0; i < area.width(); ++i) {
            d[i * 3] = s[sx[i] * 3];
            d[i * 3 + 1] = s[sx[i] * 3 + 1];
            d[i * 3 + 2] = s[sx[i] * 3 + 2];
        }
        if (alpha) {
            const std::uint8_t* sa = src.alphaRow(sy);
            std::uint8_t* da = out.alphaRow(j);
            for (int i = 0; i < area.width(); ++i) da[i] = sa[sx[i]];
        }
    }
    return out;
}

} // namespace imaging
