/*
 * Undoes the TIFF and PNG predictors on decoded data. ShapeOf turns the parameters into a row
 * length and a left-neighbour distance, clamping or defaulting values that are out of range. TIFF
 * rows are undone in place, with each sample adding the same colour's sample one pixel to its
 * left. PNG rows each start with a filter-type byte and are rebuilt into a new string against the
 * previous rebuilt row, which starts as zeros.
 */
#include "Predictor.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pdfsyntax {

namespace {

struct RowShape {
    int colors;
    int bpc;
    std::int64_t columns;
    std::size_t rowBytes;   // bytes of one row's samples
    std::size_t bpp;        // bytes per pixel, at least 1 (the PNG filters' left neighbour)
};

RowShape ShapeOf(const DecodeParams& p, std::size_t dataSize) {
    RowShape s;
    // Colours are clamped to 1..64, an unsupported bit depth becomes 8, and columns are at least
    // 1. For example, colors 3, bpc 8 and columns 100 give rowBytes 300 and bpp 3.
    s.colors = std::clamp(p.colors, 1, 64);
    s.bpc = p.bitsPerComponent;
    if (s.bpc != 1 && s.bpc != 2 && s.bpc != 4 && s.bpc != 8 && s.bpc != 16) s.bpc = 8;
    s.columns = std::max(p.columns, 1);
    const std::int64_t bitsPerPixel = static_cast<std::int64_t>(s.colors) * s.bpc;
    // A row never needs to be longer than the data: this keeps a huge /Columns from
    // allocating more than the data itself.
    const std::int64_t rowBytes = std::min((bitsPerPixel * s.columns + 7) / 8, static_cast<std::int64_t>(dataSize) + 1);
    s.rowBytes = static_cast<std::size_t>(std::max<std::int64_t>(rowBytes, 1));
    // Rounded up, so sub-byte pixels such as 1 colour at 1 bit give bpp 1 and the PNG filters use
    // the previous byte.
    s.bpp = static_cast<std::size_t>(std::max<std::int64_t>((bitsPerPixel + 7) / 8, 1));
    return s;
}

void UndoTiffRow(unsigned char* row, std::size_t len, const RowShape& s) {
    const auto colors = static_cast<std::size_t>(s.colors);
    if (s.bpc == 8) {
        // With 8 bits, each byte adds the byte one pixel (colors bytes) back, wrapping modulo 256.
        for (std::size_t i = colors; i < len; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - colors]);
    } else if (s.bpc == 16) {
        const std::size_t step = colors * 2;
        // With 16 bits, samples are big-endian pairs; each adds the sample one pixel back, and the
        // sum keeps only its low 16 bits.
        for (std::size_t i = step; i + 1 < len; i += 2) {
            const unsigned v = (row[i] << 8 | row[i + 1]) + (row[i - step] << 8 | row[i - step + 1]);
            row[i] = static_cast<unsigned char>(v >> 8);
            row[i + 1] = static_cast<unsigned char>(v);
        }
    } else {
        // 1, 2 or 4 bits: sample by sample.
        const std::int64_t samples = std::min<std::int64_t>(s.columns * s.colors, static_cast<std::int64_t>(len) * 8 / s.bpc);
        const unsigned mask = (1u << s.bpc) - 1;
        auto get = [&](std::int64_t i) {
            const std::int64_t bit = i * s.bpc;
            // Samples are packed from the high bit down: with bpc 2, sample 1 sits at shift 4 of
            // byte 0.
            return (row[bit / 8] >> (8 - s.bpc - bit % 8)) & mask;
        };
        auto put = [&](std::int64_t i, unsigned v) {
            const std::int64_t bit = i * s.bpc;
            const int shift = static_cast<int>(8 - s.bpc - bit % 8);
            row[bit / 8] = static_cast<unsigned char>((row[bit / 8] & ~(mask << shift)) | ((v & mask) << shift));
        };
        for (std::int64_t i = s.colors; i < samples; ++i) put(i, get(i) + get(i - s.colors));
    }
}

// Predicts from left a, above b and upper-left c by picking whichever is closest to a + b - c;
// ties prefer a, then b.
unsigned Paeth(unsigned a, unsigned b, unsigned c) {
    const int pa = std::abs(static_cast<int>(b) - static_cast<int>(c));
    const int pb = std::abs(static_cast<int>(a) - static_cast<int>(c));
    const int pc = std::abs(static_cast<int>(a) + static_cast<int>(b) - 2 * static_cast<int>(c));
    return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

} // namespace

DecodeResult UndoPredictor(std::string data, const DecodeParams& p) {
    DecodeResult r;
    // Predictor 1, values below it, and 3 through 9 leave the data unchanged.
    if (p.predictor != 2 && p.predictor < 10) {
        r.bytes = std::move(data);
        return r;
    }
    const RowShape s = ShapeOf(p, data.size());
    if (p.predictor == 2) {
        for (std::size_t at = 0; at < data.size(); at += s.rowBytes) {
            const std::size_t len = std::min(s.rowBytes, data.size() - at);
            UndoTiffRow(reinterpret_cast<unsigned char*>(data.data() + at), len, s);
        }
        // A last partial row is still undone, but it marks the result Truncated.
        if (data.size() % s.rowBytes) r.status = DecodeStatus::Truncated;
        r.bytes = std::move(data);
        return r;
    }
    std::string& out = r.bytes;
    out.reserve(data.size());
    std::vector<unsigned char> prior(s.rowBytes, 0), cur(s.rowBytes, 0);
    const std::size_t bpp = s.bpp;
    std::size_t pos = 0;
    while (pos < data.size()) {
        // A predictor of 10 or more only selects PNG rows; each row's own type byte chooses the
        // filter.
        const int type = static_cast<unsigned char>(data[pos++]);
        const std::size_t len = std::min(s.rowBytes, data.size() - pos);
        // Truncated is set only over Ok, so a Corrupt status from an earlier row is kept.
        if (len < s.rowBytes && r.status == DecodeStatus::Ok) r.status = DecodeStatus::Truncated;
        std::memcpy(cur.data(), data.data() + pos, len);
        pos += len;
        switch (type) {
        case 0: break;
        case 1:
            for (std::size_t i = bpp; i < len; ++i) cur[i] = static_cast<unsigned char>(cur[i] + cur[i - bpp]);
            break;
        case 2:
            for (std::size_t i = 0; i < len; ++i) cur[i] = static_cast<unsigned char>(cur[i] + prior[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < len; ++i) {
                // Average takes the byte bpp back (0 within the first pixel) plus the byte above,
                // summed as unsigned before halving, so a = 200 and above = 100 add 150.
                const unsigned a = i >= bpp ? cur[i - bpp] : 0;
                cur[i] = static_cast<unsigned char>(cur[i] + (a + prior[i]) / 2);
            }
            break;
        case 4:
            for (std::size_t i = 0; i < len; ++i) {
                const unsigned a = i >= bpp ? cur[i - bpp] : 0;
                const unsigned c = i >= bpp ? prior[i - bpp] : 0;
                cur[i] = static_cast<unsigned char>(cur[i] + Paeth(a, prior[i], c));
            }
            break;
        default:
            // An unknown type appends the row as it stands and marks the result Corrupt; the
            // following rows still decode.
            r.status = DecodeStatus::Corrupt;
            break;
        }
        out.append(reinterpret_cast<const char*>(cur.data()), len);
        // The rebuilt row becomes the row above for the next one.
        std::swap(prior, cur);
    }
    return r;
}

} // namespace pdfsyntax
