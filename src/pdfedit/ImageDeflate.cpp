/*
 * Deflates raw image samples for an image stream, optionally after PNG row filtering. ShapeOf
 * checks that the byte count matches the width, height and bits per pixel. PngFilterRows then
 * picks, for each row, the one of five filters whose bytes have the smallest signed magnitude, and
 * writes that filter's type byte before the row. DeflateSamples deflates the plain data, the
 * filtered data, or both, and keeps the smaller; for large images it first judges on sampled
 * blocks of rows. SetDeflatedImageData writes the result into a stream with /Length, /Filter and,
 * for filtered rows, the /DecodeParms a reader needs to undo the filters.
 */
#include "ImageDeflate.h"

#include "Filters.h"
#include "PdfObjects.h"
#include "PdfStructure.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace pdfedit {
namespace {

// Predicts from left (a), above (b) and upper-left (c) by taking whichever is closest to a + b -
// c, with ties going to a, then b. For example, a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so
// c is returned.
int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Bytes per row and the filters' byte distance to the same component of the pixel before
// (at least 1), or 0 rows when the shape does not match the data.
struct Shape {
    // Includes the padding of the last partial byte, so a 10-pixel 1-bit row takes 2 bytes.
    std::size_t rowBytes = 0;
    // Zero marks a shape that does not fit the data; callers test this field and no other.
    std::size_t rows = 0;
    std::size_t pixelBytes = 1;
};

// For example, width 3, 3 colours and 8 bits give 72 bits, so rowBytes is 9, and height 2 is
// accepted only for exactly 18 bytes. Any other size yields an empty Shape.
Shape ShapeOf(std::size_t size, int width, int height, int colors, int bitsPerComponent)
{
    Shape s;
    if (width <= 0 || height <= 0 || colors <= 0 || bitsPerComponent <= 0)
        return s;
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(colors) *
                             static_cast<std::size_t>(bitsPerComponent);
    const std::size_t rowBytes = (bits + 7) / 8;
    if (rowBytes == 0 || rowBytes * static_cast<std::size_t>(height) != size)
        return s;
    s.rowBytes = rowBytes;
    s.rows = static_cast<std::size_t>(height);
    // Sub-byte pixels (for example 1-bit grey, where colors * bitsPerComponent / 8 is 0) are
    // raised to a distance of 1 byte.
    s.pixelBytes = std::max<std::size_t>(1, static_cast<std::size_t>(colors * bitsPerComponent) / 8);
    return s;
}

} // namespace

// The output holds rows * (rowBytes + 1) bytes: each row is preceded by its filter type 0..4.
std::string PngFilterRows(std::string_view samples, int width, int height, int colors, int bitsPerComponent)
{
    const Shape shape = ShapeOf(samples.size(), width, height, colors, bitsPerComponent);
    if (shape.rows == 0)
        return {};
    const std::size_t n = shape.rowBytes, bpp = shape.pixelBytes;
    std::string out;
    out.reserve(shape.rows * (n + 1));
    // For the first row, the row above is taken as all zeros, as the PNG filters define it.
    const std::string zeros(n, '\0');
    // One buffer per filter, sized once and overwritten for every row, so no allocation happens
    // inside the loop.
    std::array<std::string, 5> candidate;
    for (std::string& c : candidate)
        c.resize(n);
    for (std::size_t r = 0; r < shape.rows; ++r) {
        const auto* cur = reinterpret_cast<const std::uint8_t*>(samples.data() + r * n);
        const auto* up = reinterpret_cast<const std::uint8_t*>(r ? samples.data() + (r - 1) * n : zeros.data());
        // Each filter's row, and the sum of its bytes read as signed: the usual measure of how
        // well a row will deflate (smaller is better).
        std::array<long, 5> cost{};
        for (std::size_t i = 0; i < n; ++i) {
            const int x = cur[i], b = up[i];
            // Bytes of the first pixel have no left neighbour, so a and c are 0 there.
            const int a = i >= bpp ? cur[i - bpp] : 0, c = i >= bpp ? up[i - bpp] : 0;
            // The index is the PNG filter type: None, Sub, Up, Average, Paeth. The uint8 casts
            // wrap the differences modulo 256, and (a + b) / 2 floors because both values are
            // non-negative.
            const std::uint8_t v[5] = {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x - a),
                                       static_cast<std::uint8_t>(x - b), static_cast<std::uint8_t>(x - (a + b) / 2),
                                       static_cast<std::uint8_t>(x - Paeth(a, b, c))};
            for (int f = 0; f < 5; ++f) {
                candidate[static_cast<std::size_t>(f)][i] = static_cast<char>(v[f]);
                // Each byte counts by its distance from zero when read as signed: 3 counts 3, 255
                // counts 1, 128 counts 128.
                cost[static_cast<std::size_t>(f)] += v[f] < 128 ? v[f] : 256 - v[f];
            }
        }
        // Only a strictly smaller cost replaces the choice, so ties keep the lower filter type.
        std::size_t best = 0;
        for (std::size_t f = 1; f < 5; ++f)
            if (cost[f] < cost[best])
                best = f;
        out += static_cast<char>(best);
        out += candidate[best];
    }
    return out;
}

namespace {

// Samples up to this size are deflated both ways and the smaller kept. Larger ones are judged
// on a few blocks of rows spread over the image and then deflated once, the way the blocks
// came out smaller: deflating every patch twice took longer than everything else a stamp does.
constexpr std::size_t kWholeTrialBytes = 32 * 1024;
// Four blocks of at most eight rows each make up the trial data for a large image.
constexpr std::size_t kTrialBlocks = 4, kTrialRows = 8;

// Whether the PNG filters deflate blocks of the image's rows smaller than the rows as they are.
bool FiltersLookSmaller(std::string_view samples, const Shape& shape, int width, int colors, int bitsPerComponent)
{
    // An image shorter than eight rows uses all its rows in every block.
    const std::size_t blockRows = std::min(kTrialRows, shape.rows);
    std::string trial;
    for (std::size_t b = 0; b < kTrialBlocks; ++b) {
        // The blocks start evenly between the top and the last possible start. For example, 100
        // rows give starts 0, 30, 61 and 92; the last block ends at the bottom row. Short images
        // repeat the same rows.
        const std::size_t first = (shape.rows - blockRows) * b / (kTrialBlocks - 1);
        trial.append(samples.substr(first * shape.rowBytes, blockRows * shape.rowBytes));
    }
    // Equals kTrialBlocks * blockRows, since every block appended whole rows.
    const int trialHeight = static_cast<int>(trial.size() / shape.rowBytes);
    const std::string rows = PngFilterRows(trial, width, trialHeight, colors, bitsPerComponent);
    if (rows.empty())
        return false;
    const std::string plain = filters::FlateEncode(trial), filtered = filters::FlateEncode(rows);
    // A failed deflate of the filtered rows counts as "not smaller", so the caller falls back to
    // plain data.
    return !filtered.empty() && filtered.size() < plain.size();
}

} // namespace

DeflatedSamples DeflateSamples(std::string_view samples, int width, int height, int colors, int bitsPerComponent)
{
    DeflatedSamples result;
    const Shape shape = ShapeOf(samples.size(), width, height, colors, bitsPerComponent);
    // Only large data with a valid shape takes the sampled route; data with a mismatched shape
    // always goes the plain route below.
    if (shape.rows != 0 && samples.size() > kWholeTrialBytes) {
        if (FiltersLookSmaller(samples, shape, width, colors, bitsPerComponent)) {
            result.data = filters::FlateEncode(PngFilterRows(samples, width, height, colors, bitsPerComponent));
            // predicted is set only when the filtered deflate produced bytes; otherwise the plain
            // deflate below is used.
            result.predicted = !result.data.empty();
        }
        if (result.data.empty())
            result.data = filters::FlateEncode(samples);
        return result;
    }
    // Small data is deflated both ways. When the shape does not fit, PngFilterRows returns empty
    // and only this plain result is kept.
    result.data = filters::FlateEncode(samples);
    const std::string rows = PngFilterRows(samples, width, height, colors, bitsPerComponent);
    if (rows.empty())
        return result;
    std::string predicted = filters::FlateEncode(rows);
    // Strictly smaller only: on a tie, the plain data wins and no /DecodeParms is written.
    if (!predicted.empty() && predicted.size() < result.data.size()) {
        result.data = std::move(predicted);
        result.predicted = true;
    }
    return result;
}

bool SetDeflatedImageData(TPDFStream& stream, std::string_view samples, int width, int height, int colors,
                          int bitsPerComponent)
{
    DeflatedSamples d = DeflateSamples(samples, width, height, colors, bitsPerComponent);
    // When deflating yields nothing, the stream and its dictionary are left as they were.
    if (d.data.empty())
        return false;
    TPDFStructure& pool = *stream.Owner();
    TPDFDictionary* dict = stream.Dict();
    // The size is taken before the data is moved into the stream.
    const double size = static_cast<double>(d.data.size());
    stream.SetRawData(std::move(d.data));
    // A numeric /Length is updated in place. A missing or non-numeric /Length is replaced by a new
    // number.
    if (TPDFObject* len = dict->Get("Length", false); len && len->AsNumeric())
        len->AsNumeric()->SetValue(size);
    else
        dict->Set("Length", pool.NewNumber(size));
    dict->Set("Filter", pool.SharedName("FlateDecode"));
    if (d.predicted) {
        TPDFDictionary* parms = pool.NewDictionary();
        // Predictor 15 tells a reader that each row starts with its own PNG filter type byte.
        // Colors, BitsPerComponent and Columns let the reader derive the same row length and byte
        // distance that ShapeOf computed.
        parms->Set("Predictor", pool.NewNumber(15));
        parms->Set("Colors", pool.NewNumber(colors));
        parms->Set("BitsPerComponent", pool.NewNumber(bitsPerComponent));
        parms->Set("Columns", pool.NewNumber(width));
        dict->Set("DecodeParms", parms);
    }
    stream.changed = true;
    return true;
}

// Returns the Colors value passed to SetDeflatedImageData. DeviceGray and any unrecognised name
// give 1.
int ComponentsOf(std::string_view colorSpace)
{
    if (colorSpace == "DeviceRGB")
        return 3;
    if (colorSpace == "DeviceCMYK")
        return 4;
    return 1;
}

} // namespace pdfedit
