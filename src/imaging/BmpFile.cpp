/*
 * Reads BMP bytes into a Bitmap and writes a Bitmap back as an uncompressed BMP. Reading takes two
 * steps. parseHeader checks every header field and the extent of the pixel area against the byte
 * count, and fills a Header with the facts, masks, stride and pixel offset. decode then walks only
 * rows that parseHeader has proved present. readBmpFacts stops after the first step;
 * readBmpWithFacts and readBmp run both and report allocation failures as TooLarge. Writing builds
 * the whole file in one buffer through encodeBmp, which both writeBmp forms share.
 */
#include "BmpFile.h"

#include <bit>
#include <cstring>
#include <limits>

namespace imaging {

// The final return covers a value outside the enum, which no case matches.
const char* bmpErrorText(BmpError e) {
    switch (e) {
    case BmpError::None: return "no error";
    case BmpError::NotBmp: return "not a BMP file";
    case BmpError::Truncated: return "BMP data truncated";
    case BmpError::Unsupported: return "unsupported BMP format";
    case BmpError::TooLarge: return "BMP size out of range";
    case BmpError::Corrupt: return "corrupt BMP header";
    }
    return "unknown";
}

namespace {

// Compression codes from the info header: 0 is plain samples, 3 is R, G, B masks, and 6 is masks
// including alpha.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// Little-endian reads; every caller has already checked that these bytes lie inside the input.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One colour component described by a bit mask: where it sits and how to widen it to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;  // largest value after shifting; 0 when the mask is empty

    // False when the mask's bits are not one contiguous run.
    bool set(std::uint32_t m) {
        mask = m;
        // An empty mask is accepted and max stays 0, so get yields 0 for that channel.
        if (m == 0) return true;
        // Example: mask 0x03E0 gives shift 5 and run 0x1F. The test run & (run + 1) is 0 only for
        // a solid run of ones, so a gapped run such as 0b1011 fails (0b1011 & 0b1100 = 0b1000).
        shift = std::countr_zero(m);
        const std::uint32_t run = m >> shift;
        if ((run & (run + 1)) != 0) return false;
        max = run;
        return true;
    }
    std::uint8_t get(std::uint32_t v) const {
        if (max == 0) return 0;
        const std::uint64_t x = (v & mask) >> shift;
        // Widens to 8 bits with rounding, in 64 bits because a 32-bit mask times 255 overflows 32
        // bits. For a 5-bit channel, 31 gives (7905 + 15) / 31 = 255 and 16 gives (4080 + 15) / 31
        // = 132.
        return static_cast<std::uint8_t>((x * 255 + max / 2) / max);
    }
};

struct Header {
    BmpFacts facts;
    std::uint32_t headerSize = 0;
    bool core = false;               // 12-byte OS/2 header: 3-byte palette entries
    std::size_t pixelOffset = 0;
    // Bytes per stored row, padded to a multiple of 4.
    std::size_t stride = 0;
    Channel red, green, blue, alpha;
};

// Records the error when a pointer is given and returns false, so every check can end with return
// fail(...).
bool fail(BmpError* error, BmpError e) {
    if (error) *error = e;
    return false;
}

// Parses and checks everything up to the pixel data; on success every row lies inside `bytes`.
bool parseHeader(std::span<const std::uint8_t> bytes, Header& h, BmpError* error) {
    const std::size_t n = bytes.size();
    const std::uint8_t* b = bytes.data();
    // 18 bytes cover the 14-byte file header plus the 4-byte size field of the info header.
    if (n < 18 || b[0] != 'B' || b[1] != 'M') return fail(error, BmpError::NotBmp);
    const std::uint32_t offBits = le32(b + 10);
    h.headerSize = le32(b + 14);
    BmpFacts& f = h.facts;
    std::int64_t width = 0, height = 0;
    std::uint32_t clrUsed = 0;
    // The core header stores width and height as unsigned 16-bit values and has no compression
    // field.
    if (h.headerSize == 12) {
        if (n < 14 + 12) return fail(error, BmpError::NotBmp);
        h.core = true;
        width = le16(b + 18);
        height = le16(b + 20);
        f.bitsPerPixel = le16(b + 24);
        f.compression = kBiRgb;
    } else if (h.headerSize >= 40 && h.headerSize <= 4096) {
        // 40 bytes is the layout whose fields are read below. A larger declared size must also be
        // fully present, or the file counts as truncated.
        if (n < 14 + 40) return fail(error, BmpError::NotBmp);
        if (n < 14 + static_cast<std::size_t>(h.headerSize)) return fail(error, BmpError::Truncated);
        // Read as signed 32-bit, so a negative height marks top-down rows.
        width = static_cast<std::int32_t>(le32(b + 18));
        height = static_cast<std::int32_t>(le32(b + 22));
        f.bitsPerPixel = le16(b + 28);
        f.compression = le32(b + 30);
        f.xPelsPerMeter = static_cast<std::int32_t>(le32(b + 38));
        f.yPelsPerMeter = static_cast<std::int32_t>(le32(b + 42));
        clrUsed = le32(b + 46);
    } else {
        // Sizes 13 to 39 match no layout read here and count as Unsupported. Any other size, below
        // 12 or past 4096, counts as Corrupt.
        return fail(error, h.headerSize > 12 && h.headerSize < 40 ? BmpError::Unsupported : BmpError::Corrupt);
    }
    if (height < 0) {
        f.topDown = true;
        height = -height;  // int32 min becomes 2^31, rejected below
    }
    // 65535 × 65535 passes both side checks but exceeds kMaxPixels (268435456), so it is rejected
    // here before anything is allocated.
    if (width <= 0 || height <= 0 || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide ||
        width * height > Bitmap::kMaxPixels)
        return fail(error, BmpError::TooLarge);
    f.width = static_cast<int>(width);
    f.height = static_cast<int>(height);

    const int bpp = f.bitsPerPixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail(error, BmpError::Unsupported);
    // pos is the next unread byte after the info header; masks, then the palette, may follow from
    // here.
    std::size_t pos = 14 + h.headerSize;

    // Colour masks: inside the header from 52 bytes on, else right after a 40-byte header.
    if (f.compression == kBiBitfields || f.compression == kBiAlphaBitfields) {
        if (bpp != 16 && bpp != 32) return fail(error, BmpError::Corrupt);
        const int count = f.compression == kBiAlphaBitfields ? 4 : 3;
        // The masks are always read at byte 54. After a 40-byte header they lie outside it and
        // push pos on by 12 or 16 bytes. In a longer header they lie inside it, and pos is already
        // past them.
        std::size_t at = 14 + 40;
        if (h.headerSize == 40) {
            if (pos + 4u * count > n) return fail(error, BmpError::Truncated);
            pos += 4u * count;
        }
        // A header of 56 bytes or more holds an alpha mask even under plain BI_BITFIELDS.
        const bool haveAlphaMask = count == 4 || h.headerSize >= 56;
        // A header between 40 and 52 bytes long claims masks inside it that are not all there.
        if (at + (haveAlphaMask ? 16u : 12u) > n) return fail(error, BmpError::Truncated);
        // Each mask must be one contiguous run of bits, or the header counts as corrupt.
        if (!h.red.set(le32(b + at)) || !h.green.set(le32(b + at + 4)) || !h.blue.set(le32(b + at + 8)) ||
            !h.alpha.set(haveAlphaMask ? le32(b + at + 12) : 0))
            return fail(error, BmpError::Corrupt);
    } else if (f.compression == kBiRgb) {
        // Plain 16-bit samples use 5-5-5 masks with the top bit unused. 24- and 32-bit BI_RGB
        // samples need no masks, because decode copies their bytes.
        if (bpp == 16) {
            h.red.set(0x7C00);
            h.green.set(0x03E0);
            h.blue.set(0x001F);
        }
    } else {
        return fail(error, BmpError::Unsupported);  // RLE, JPEG, PNG inside BMP
    }

    // Palette.
    if (bpp <= 8) {
        const std::uint32_t full = 1u << bpp;
        if (clrUsed > 256) return fail(error, BmpError::Corrupt);
        // With clrUsed 0 the full table of 1 << bpp entries is expected. A shorter table is
        // allowed, and indices past it decode as black.
        const std::uint32_t count = clrUsed != 0 ? clrUsed : full;
        const std::size_t entry = h.core ? 3 : 4;
        // count × entry is at most 1024, so the sum cannot overflow before it is compared with n.
        if (pos + count * entry > n) return fail(error, BmpError::Truncated);
        f.palette.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = b + pos + i * entry;
            // Entries are stored B, G, R (plus a reserved byte when 4 bytes long) and kept as
            // {red, green, blue}.
            f.palette[i] = {e[2], e[1], e[0]};
        }
        pos += count * entry;
        // Only a full 256-entry 8-bit palette can be a grey ramp; the loop stops at the first
        // entry that is not (i, i, i).
        if (bpp == 8 && count == 256) {
            f.greyRamp = true;
            for (std::uint32_t i = 0; i < 256 && f.greyRamp; ++i)
                f.greyRamp = f.palette[i][0] == i && f.palette[i][1] == i && f.palette[i][2] == i;
        }
    }

    // Pixel rows: the stated offset when sane, else right after the palette.
    if (offBits != 0) {
        // An offset that points into the file header or the first info-header bytes cannot be
        // pixel data. An offset of 0 means none is stated, and rows start after the palette.
        if (offBits < 14 + std::min<std::uint32_t>(h.headerSize, 40)) return fail(error, BmpError::Corrupt);
        pos = offBits;
    }
    h.pixelOffset = pos;
    // Rows pad to 32 bits: width 3 at 24 bpp is 72 bits, (72 + 31) / 32 = 3 words, so 12 bytes.
    h.stride = ((static_cast<std::size_t>(f.width) * bpp + 31) / 32) * 4;
    // The last row needs only its pixel bytes, not its padding: width 3 at 24 bpp needs 9 of its
    // 12 bytes.
    const std::size_t lastRow = (static_cast<std::size_t>(f.width) * bpp + 7) / 8;
    // Dividing first keeps stride × (height − 1) from overflowing. The final test lets the data
    // end right after the last row's pixels.
    if (pos > n || (n - pos) / h.stride < static_cast<std::size_t>(f.height - 1) ||
        n - pos - h.stride * static_cast<std::size_t>(f.height - 1) < lastRow)
        return fail(error, BmpError::Truncated);
    if (error) *error = BmpError::None;
    return true;
}

// Decodes the rows into a new Bitmap (alpha plane when the file carries alpha).
BmpImage decode(std::span<const std::uint8_t> bytes, Header& h) {
    BmpFacts& f = h.facts;
    BmpImage out;
    Bitmap& bm = out.bitmap;
    // The whole bitmap is allocated here before any row is written; its BitmapTooLarge or
    // bad_alloc is caught by readBmpWithFacts.
    bm = Bitmap(f.width, f.height, 0, 0, 0);
    const int bpp = f.bitsPerPixel;
    const std::size_t monoBytes = (static_cast<std::size_t>(f.width) + 7) / 8;
    // monoRows is kept only for 1-bit files, with rows top first and without the file's 4-byte
    // padding.
    if (bpp == 1) f.monoRows.assign(monoBytes * f.height, 0);

    // 32-bit BI_RGB: the fourth byte is alpha only if some pixel has it non-zero.
    bool rgbAlpha = false;
    // Read as alpha, a fourth byte that is 0 everywhere would make the whole image invisible. So
    // it counts as alpha only when some pixel has it non-zero, and the scan stops at the first
    // such byte.
    if (bpp == 32 && f.compression == kBiRgb) {
        for (int y = 0; y < f.height && !rgbAlpha; ++y) {
            const std::uint8_t* src = bytes.data() + h.pixelOffset + h.stride * y;
            for (int x = 0; x < f.width; ++x)
                if (src[x * 4 + 3] != 0) {
                    rgbAlpha = true;
                    break;
                }
        }
    }
    // Masked samples carry alpha only when the header gave a non-empty alpha mask.
    const bool maskAlpha = (bpp == 16 || bpp == 32) && h.alpha.max != 0;
    f.hasAlpha = rgbAlpha || maskAlpha;
    if (f.hasAlpha) bm.addAlpha(255);

    // Palette entries are {red, green, blue}, so they are written reversed into the B, G, R pixel.
    const auto paletteColour = [&](std::uint32_t index, std::uint8_t* d) {
        if (index < f.palette.size()) {
            d[0] = f.palette[index][2];
            d[1] = f.palette[index][1];
            d[2] = f.palette[index][0];
        } else {
            d[0] = d[1] = d[2] = 0;  // index past the palette: black
        }
    };

    for (int fileRow = 0; fileRow < f.height; ++fileRow) {
        // Bottom-up files store the last picture row first: with height 4, file row 0 lands in row
        // 3.
        const int y = f.topDown ? fileRow : f.height - 1 - fileRow;
        const std::uint8_t* src = bytes.data() + h.pixelOffset + h.stride * fileRow;
        std::uint8_t* dst = bm.row(y);
        std::uint8_t* a = f.hasAlpha ? bm.alphaRow(y) : nullptr;
        switch (bpp) {
        case 1:
            // Bit 7 of each byte is the leftmost pixel: x = 9 reads byte 1, bit 6.
            for (int x = 0; x < f.width; ++x) paletteColour((src[x >> 3] >> (7 - (x & 7))) & 1, dst + x * 3);
            std::memcpy(f.monoRows.data() + monoBytes * y, src, monoBytes);
            // Clears the bits past the width in the row's last byte. Width 10 leaves 2 bits, and
            // 0xFF00 >> 2 = 0x3FC0 narrows to 0xC0, which keeps just those two.
            if (f.width % 8 != 0)
                f.monoRows[monoBytes * y + monoBytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (f.width % 8));
            break;
        case 4:
            // The high nibble is the left pixel of each byte.
            for (int x = 0; x < f.width; ++x)
                paletteColour((x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4), dst + x * 3);
            break;
        case 8:
            for (int x = 0; x < f.width; ++x) paletteColour(src[x], dst + x * 3);
            break;
        case 16:
            for (int x = 0; x < f.width; ++x) {
                const std::uint32_t v = le16(src + x * 2);
                dst[x * 3] = h.blue.get(v);
                dst[x * 3 + 1] = h.green.get(v);
                dst[x * 3 + 2] = h.red.get(v);
                if (a) a[x] = h.alpha.get(v);
            }
            break;
        case 24:
            // 24-bit rows are already in B, G, R order; only the padding is left behind.
            std::memcpy(dst, src, static_cast<std::size_t>(f.width) * 3);
            break;
        case 32:
            if (f.compression == kBiRgb) {
                for (int x = 0; x < f.width; ++x) {
                    dst[x * 3] = src[x * 4];
                    dst[x * 3 + 1] = src[x * 4 + 1];
                    dst[x * 3 + 2] = src[x * 4 + 2];
                    // a is non-null only when some pixel's fourth byte was non-zero.
                    if (a) a[x] = src[x * 4 + 3];
                }
            } else {
                for (int x = 0; x < f.width; ++x) {
                    const std::uint32_t v = le32(src + x * 4);
                    dst[x * 3] = h.blue.get(v);
                    dst[x * 3 + 1] = h.green.get(v);
                    dst[x * 3 + 2] = h.red.get(v);
                    if (a) a[x] = h.alpha.get(v);
                }
            }
            break;
        }
    }
    // The copied facts now include monoRows and hasAlpha, which were filled during decoding.
    out.facts = f;
    return out;
}

} // namespace

std::optional<BmpFacts> readBmpFacts(std::span<const std::uint8_t> bytes, BmpError* error) {
    Header h;
    // Stops after the header checks, so monoRows stays empty and hasAlpha stays false.
    if (!parseHeader(bytes, h, error)) return std::nullopt;
    return h.facts;
}

std::optional<BmpImage> readBmpWithFacts(std::span<const std::uint8_t> bytes, BmpError* error) {
    Header h;
    if (!parseHeader(bytes, h, error)) return std::nullopt;
    // A failure to allocate the decoded bitmap is reported as TooLarge, with no exception reaching
    // the caller.
    try {
        return decode(bytes, h);
    } catch (const BitmapTooLarge&) {
        fail(error, BmpError::TooLarge);
    } catch (const std::bad_alloc&) {
        fail(error, BmpError::TooLarge);
    }
    return std::nullopt;
}

std::optional<Bitmap> readBmp(std::span<const std::uint8_t> bytes, BmpError* error) {
    auto r = readBmpWithFacts(bytes, error);
    if (!r) return std::nullopt;
    return std::move(r->bitmap);
}

namespace {

// Any bitsPerPixel other than 32 writes 24 bits.
int writtenBits(const BmpWriteOptions& o) { return o.bitsPerPixel == 32 ? 32 : 24; }

std::size_t writtenStride(const Bitmap& bm, int bpp) {
    return ((static_cast<std::size_t>(bm.width()) * bpp + 31) / 32) * 4;
}

void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

// 54 header bytes plus padded rows: a 3 × 2 bitmap at 24 bpp gives 54 + 12 × 2 = 78.
std::uint64_t bmpFileSize(const Bitmap& bitmap, const BmpWriteOptions& options) {
    const int bpp = writtenBits(options);
    return 54 + static_cast<std::uint64_t>(writtenStride(bitmap, bpp)) * std::max(0, bitmap.height());
}

namespace {

// The whole file in `file`; false (file empty) past the format's 4 GiB limit.
bool encodeBmp(const Bitmap& bitmap, const BmpWriteOptions& options, std::vector<std::uint8_t>& file) {
    const int bpp = writtenBits(options);
    const int w = std::max(0, bitmap.width());
    const int hgt = std::max(0, bitmap.height());
    const std::size_t stride = writtenStride(bitmap, bpp);
    const std::uint64_t total = bmpFileSize(bitmap, options);
    // The BMP header stores the file size in 32 bits, so larger files are refused and `file` is
    // left as it was.
    if (total > std::numeric_limits<std::uint32_t>::max()) return false;

    // Zero-initialised, so the reserved words and the palette counts at 46 and 50 are written as
    // 0.
    std::uint8_t head[54] = {};
    head[0] = 'B';
    head[1] = 'M';
    put32(head + 2, static_cast<std::uint32_t>(total));
    put32(head + 10, 54);
    put32(head + 14, 40);
    put32(head + 18, static_cast<std::uint32_t>(w));
    // A positive height declares bottom-up rows, which the loop below writes.
    put32(head + 22, static_cast<std::uint32_t>(hgt));
    put16(head + 26, 1);
    put16(head + 28, static_cast<std::uint32_t>(bpp));
    put32(head + 30, kBiRgb);
    put32(head + 34, static_cast<std::uint32_t>(stride * hgt));
    put32(head + 38, static_cast<std::uint32_t>(options.xPelsPerMeter));
    put32(head + 42, static_cast<std::uint32_t>(options.yPelsPerMeter));
    // Zero-filled, so row padding and the fourth byte of each 32-bit pixel stay 0.
    file.assign(static_cast<std::size_t>(total), 0);
    std::memcpy(file.data(), head, sizeof head);
    std::uint8_t* line = file.data() + sizeof head;
    // The last picture row goes first, to match the positive height in the header.
    for (int y = hgt - 1; y >= 0; --y, line += stride) {
        const std::uint8_t* src = bitmap.row(y);
        if (bpp == 24) {
            std::memcpy(line, src, static_cast<std::size_t>(w) * 3);
        } else {
            for (int x = 0; x < w; ++x) {
                line[x * 4] = src[x * 3];
                line[x * 4 + 1] = src[x * 3 + 1];
                line[x * 4 + 2] = src[x * 3 + 2];
            }
        }
    }
    return true;
}

} // namespace

bool writeBmp(const Bitmap& bitmap, const ByteSink& sink, const BmpWriteOptions& options) {
    std::vector<std::uint8_t> file;
    // A refused encode never reaches the sink and returns false.
    return encodeBmp(bitmap, options, file) && sink(file.data(), file.size());
}

std::vector<std::uint8_t> writeBmp(const Bitmap& bitmap, const BmpWriteOptions& options) {
    std::vector<std::uint8_t> file;
    // Past the 4 GiB limit the result is an empty vector.
    encodeBmp(bitmap, options, file);
    return file;
}

} // namespace imaging
