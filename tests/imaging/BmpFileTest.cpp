// BMP reading and writing: every stored format the reader accepts, written as small inline
// fixtures so the bytes under test are visible here, plus damaged and hostile headers.
#include "BmpFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>

#include <array>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

using namespace imaging;
using Bytes = std::vector<std::uint8_t>;

namespace {

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A BMP file assembled from its parts: BITMAPFILEHEADER + an info header of `headerSize` bytes
// (12 = OS/2 core) + `extra` (masks, palette) + `pixels` as given (rows as stored in the file).
struct BmpSpec {
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    int bpp = 24;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::int32_t xppm = 0, yppm = 0;
    std::array<std::uint32_t, 4> masks{};  // written inside headers of 52+ bytes
    Bytes extra;
    Bytes pixels;
};

Bytes buildBmp(const BmpSpec& s) {
    Bytes b(14 + s.headerSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    if (s.headerSize == 12) {
        put32(b, 14, 12);
        put16(b, 18, static_cast<std::uint32_t>(s.width));
        put16(b, 20, static_cast<std::uint32_t>(s.height));
        put16(b, 22, 1);
        put16(b, 24, s.bpp);
    } else {
        put32(b, 14, s.headerSize);
        put32(b, 18, static_cast<std::uint32_t>(s.width));
        put32(b, 22, static_cast<std::uint32_t>(s.height));
        put16(b, 26, 1);
        put16(b, 28, s.bpp);
        put32(b, 30, s.compression);
        put32(b, 38, static_cast<std::uint32_t>(s.xppm));
        put32(b, 42, static_cast<std::uint32_t>(s.yppm));
        put32(b, 46, s.clrUsed);
        if (s.headerSize >= 52)
            for (int i = 0; i < 4 && 40 + 4 * i + 4 <= static_cast<int>(s.headerSize); ++i)
                put32(b, 54 + 4 * i, s.masks[i]);
    }
    b.insert(b.end(), s.extra.begin(), s.extra.end());
    put32(b, 10, static_cast<std::uint32_t>(b.size()));
    b.insert(b.end(), s.pixels.begin(), s.pixels.end());
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

Bytes palette(std::initializer_list<std::array<std::uint8_t, 3>> rgb, int entryBytes = 4) {
    Bytes p;
    for (const auto& c : rgb) {
        p.push_back(c[2]);
        p.push_back(c[1]);
        p.push_back(c[0]);
        if (entryBytes == 4) p.push_back(0);
    }
    return p;
}

Bytes le32s(std::initializer_list<std::uint32_t> vs) {
    Bytes b;
    for (auto v : vs)
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

std::array<int, 3> rgbAt(const Bitmap& bm, int x, int y) {
    const std::uint8_t* p = bm.pixel(x, y);
    return {p[2], p[1], p[0]};
}

struct FormatCase {
    const char* name;
    BmpSpec layout;
    // Expected pixels, top row first, as {r, g, b}.
    std::vector<std::vector<std::array<int, 3>>> rows;
    std::vector<std::vector<int>> alpha;  // empty: no alpha plane expected
};

std::vector<FormatCase> formatCases() {
    std::vector<FormatCase> cs;
    {  // 1 bit, bottom-up, palette black/white, 3 × 2: top row W B W, bottom row B B W.
        BmpSpec s;
        s.width = 3;
        s.height = 2;
        s.bpp = 1;
        s.extra = palette({{0, 0, 0}, {255, 255, 255}});
        s.pixels = {0b00100000, 0, 0, 0,   // bottom row: 0 0 1
                    0b10100000, 0, 0, 0};  // top row:    1 0 1
        cs.push_back({"1-bit", s, {{{255, 255, 255}, {0, 0, 0}, {255, 255, 255}},
                                   {{0, 0, 0}, {0, 0, 0}, {255, 255, 255}}}, {}});
    }
    {  // 4 bit with a 3-entry palette (clrUsed), top-down 3 × 1.
        BmpSpec s;
        s.width = 3;
        s.height = -1;
        s.bpp = 4;
        s.clrUsed = 3;
        s.extra = palette({{10, 20, 30}, {40, 50, 60}, {70, 80, 90}});
        s.pixels = {0x21, 0x00, 0, 0};
        cs.push_back({"4-bit top-down", s, {{{70, 80, 90}, {40, 50, 60}, {10, 20, 30}}}, {}});
    }
    {  // 8 bit, palette of 2 entries, index past the palette reads black.
        BmpSpec s;
        s.width = 2;
        s.height = 1;
        s.bpp = 8;
        s.clrUsed = 2;
        s.extra = palette({{1, 2, 3}, {200, 100, 50}});
        s.pixels = {1, 7, 0, 0};
        cs.push_back({"8-bit", s, {{{200, 100, 50}, {0, 0, 0}}}, {}});
    }
    {  // 16 bit 5-5-5 by default: 0x7C00 red, 0x03E0 green, 0x001F blue, one mixed value.
        BmpSpec s;
        s.width = 4;
        s.height = 1;
        s.bpp = 16;
        s.pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42};  // 0x4210 = (16, 16, 16) in 5 bits
        cs.push_back({"16-bit 555", s, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {132, 132, 132}}}, {}});
    }
    {  // 16 bit 5-6-5 through BI_BITFIELDS masks after a 40-byte header.
        BmpSpec s;
        s.width = 2;
        s.height = 1;
        s.bpp = 16;
        s.compression = 3;
        s.extra = le32s({0xF800, 0x07E0, 0x001F});
        s.pixels = {0xE0, 0x07, 0x00, 0xF8};  // 0x07E0 green, 0xF800 red
        cs.push_back({"16-bit 565", s, {{{0, 255, 0}, {255, 0, 0}}}, {}});
    }
    {  // 24 bit bottom-up 2 × 2 with row padding.
        BmpSpec s;
        s.width = 2;
        s.height = 2;
        s.bpp = 24;
        s.pixels = {255, 0, 0, 255, 255, 255, 0, 0,   // bottom row: blue, white
                    0, 0, 255, 0, 255, 0, 0, 0};     // top row: red, green
        cs.push_back({"24-bit", s, {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}}, {}});
    }
    {  // 32 bit BI_RGB with the fourth byte all zero: no alpha.
        BmpSpec s;
        s.width = 2;
        s.height = 1;
        s.bpp = 32;
        s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
        cs.push_back({"32-bit no alpha", s, {{{3, 2, 1}, {6, 5, 4}}}, {}});
    }
    {  // 32 bit BI_RGB whose fourth byte carries alpha.
        BmpSpec s;
        s.width = 2;
        s.height = 1;
        s.bpp = 32;
        s.pixels = {1, 2, 3, 128, 4, 5, 6, 0};
        cs.push_back({"32-bit alpha", s, {{{3, 2, 1}, {6, 5, 4}}}, {{128, 0}}});
    }
    {  // 32 bit BI_BITFIELDS in a 124-byte header with an alpha mask, top-down, R G B A byte order.
        BmpSpec s;
        s.headerSize = 124;
        s.width = 1;
        s.height = -2;
        s.bpp = 32;
        s.compression = 3;
        s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
        s.pixels = {10, 20, 30, 255, 40, 50, 60, 7};
        cs.push_back({"32-bit V5 bitfields", s, {{{10, 20, 30}}, {{40, 50, 60}}}, {{255}, {7}}});
    }
    {  // OS/2 core header: 3-byte palette entries, unsigned 16-bit sizes.
        BmpSpec s;
        s.headerSize = 12;
        s.width = 2;
        s.height = 1;
        s.bpp = 8;
        s.extra = palette({{9, 8, 7}, {1, 1, 1}}, 3);
        s.extra.resize(256 * 3, 0);
        s.pixels = {0, 1, 0, 0};
        cs.push_back({"core header", s, {{{9, 8, 7}, {1, 1, 1}}}, {}});
    }
    return cs;
}

} // namespace

TEST(BmpRead, EachStoredFormatDecodesToTopFirstBgr) {
    for (const FormatCase& c : formatCases()) {
        SCOPED_TRACE(c.name);
        BmpError err = BmpError::Corrupt;
        const Bytes file = buildBmp(c.layout);
        auto bm = readBmp(file, &err);
        ASSERT_TRUE(bm.has_value()) << bmpErrorText(err);
        EXPECT_EQ(err, BmpError::None);
        ASSERT_EQ(bm->height(), static_cast<int>(c.rows.size()));
        ASSERT_EQ(bm->width(), static_cast<int>(c.rows[0].size()));
        for (int y = 0; y < bm->height(); ++y)
            for (int x = 0; x < bm->width(); ++x)
                EXPECT_EQ(rgbAt(*bm, x, y), c.rows[y][x]) << "pixel " << x << "," << y;
        ASSERT_EQ(bm->hasAlpha(), !c.alpha.empty());
        for (int y = 0; y < static_cast<int>(c.alpha.size()); ++y)
            for (int x = 0; x < bm->width(); ++x) EXPECT_EQ(bm->alphaRow(y)[x], c.alpha[y][x]);
    }
}

TEST(BmpRead, FactsForEmbeddingMonochromeAndGreyRamp) {
    // 1-bit, 10 pixels wide (two bytes per row), bottom-up; stray bits past the width are cleared.
    BmpSpec s;
    s.width = 10;
    s.height = 2;
    s.bpp = 1;
    s.xppm = 2835;
    s.yppm = 3780;
    s.extra = palette({{255, 255, 255}, {0, 0, 0}});
    s.pixels = {0xF0, 0x3F, 0, 0,    // bottom row; the low 6 bits of 0x3F lie past the width
                0x81, 0x40, 0, 0};   // top row
    auto img = readBmpWithFacts(buildBmp(s));
    ASSERT_TRUE(img);
    const BmpFacts& f = img->facts;
    EXPECT_EQ(f.bitsPerPixel, 1);
    EXPECT_FALSE(f.topDown);
    EXPECT_EQ(f.xPelsPerMeter, 2835);
    EXPECT_EQ(f.yPelsPerMeter, 3780);
    ASSERT_EQ(f.palette.size(), 2u);
    EXPECT_EQ(f.palette[0], (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(f.monoRows, (Bytes{0x81, 0x40, 0xF0, 0x00}));  // top row first
    EXPECT_FALSE(f.greyRamp);

    // 8-bit with the full grey ramp, top-down: flagged; one entry off: not.
    BmpSpec g;
    g.width = 1;
    g.height = -1;
    g.bpp = 8;
    for (int i = 0; i < 256; ++i) {
        g.extra.insert(g.extra.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                       static_cast<std::uint8_t>(i), 0});
    }
    g.pixels = {77, 0, 0, 0};
    auto grey = readBmpWithFacts(buildBmp(g));
    ASSERT_TRUE(grey);
    EXPECT_TRUE(grey->facts.greyRamp);
    EXPECT_TRUE(grey->facts.topDown);
    EXPECT_EQ(rgbAt(grey->bitmap, 0, 0), (std::array<int, 3>{77, 77, 77}));
    g.extra[4 * 200] = 0;  // blue of entry 200
    EXPECT_FALSE(readBmpWithFacts(buildBmp(g))->facts.greyRamp);
    // The headers alone report the same facts.
    auto facts = readBmpFacts(buildBmp(s));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->width, 10);
    EXPECT_EQ(facts->bitsPerPixel, 1);
}

TEST(BmpRead, DamagedAndHostileHeadersFailCleanly) {
    struct Bad {
        const char* name;
        Bytes bytes;
        BmpError expected;
    };
    BmpSpec ok;
    ok.width = 4;
    ok.height = 4;
    ok.pixels.assign(4 * 12, 0);
    std::vector<Bad> cases;
    cases.push_back({"empty", Bytes{}, BmpError::NotBmp});
    cases.push_back({"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!', '!', '!'},
                     BmpError::NotBmp});
    {
        Bytes b = buildBmp(ok);
        b.resize(30);
        cases.push_back({"header cut", b, BmpError::NotBmp});
    }
    {
        Bytes b = buildBmp(ok);
        b.pop_back();
        cases.push_back({"last byte of pixels missing", b, BmpError::Truncated});
    }
    {
        BmpSpec s = ok;
        s.width = 60000;
        s.height = 60000;  // 3.6 G pixels declared over 48 bytes of data
        cases.push_back({"huge declared size", buildBmp(s), BmpError::TooLarge});
    }
    {
        BmpSpec s = ok;
        s.width = 30000;
        s.height = 2;  // within the caps, but the rows are not there
        cases.push_back({"rows not present", buildBmp(s), BmpError::Truncated});
    }
    {
        BmpSpec s = ok;
        s.width = 70000;
        cases.push_back({"width past the cap", buildBmp(s), BmpError::TooLarge});
    }
    {
        BmpSpec s = ok;
        s.height = INT32_MIN;
        cases.push_back({"height int32 min", buildBmp(s), BmpError::TooLarge});
    }
    {
        BmpSpec s = ok;
        s.width = -4;
        cases.push_back({"negative width", buildBmp(s), BmpError::TooLarge});
    }
    {
        BmpSpec s = ok;
        s.height = 0;
        cases.push_back({"zero height", buildBmp(s), BmpError::TooLarge});
    }
    {
        BmpSpec s = ok;
        s.bpp = 8;
        s.clrUsed = 0x40000000;
        cases.push_back({"palette count absurd", buildBmp(s), BmpError::Corrupt});
    }
    {
        BmpSpec s = ok;
        s.bpp = 8;  // 256-entry palette expected, none present
        s.pixels.clear();
        cases.push_back({"palette missing", buildBmp(s), BmpError::Truncated});
    }
    {
        Bytes b = buildBmp(ok);
        put32(b, 10, 0x7FFFFFF0);
        cases.push_back({"pixel offset past the end", b, BmpError::Truncated});
    }
    {
        BmpSpec s = ok;
        s.bpp = 8;
        s.compression = 1;  // RLE8
        cases.push_back({"RLE", buildBmp(s), BmpError::Unsupported});
    }
    {
        BmpSpec s = ok;
        s.bpp = 7;
        cases.push_back({"7 bits per pixel", buildBmp(s), BmpError::Unsupported});
    }
    {
        BmpSpec s = ok;
        s.bpp = 16;
        s.compression = 3;
        s.extra = le32s({0xF00F, 0x0F00, 0x00F0});  // red mask not contiguous
        cases.push_back({"split mask", buildBmp(s), BmpError::Corrupt});
    }
    {
        BmpSpec s = ok;
        s.bpp = 32;
        s.compression = 3;  // masks announced after a 40-byte header, file ends first
        s.pixels.clear();
        Bytes b = buildBmp(s);
        cases.push_back({"masks missing", b, BmpError::Truncated});
    }
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        BmpError err = BmpError::None;
        EXPECT_FALSE(readBmp(c.bytes, &err).has_value());
        EXPECT_EQ(err, c.expected) << bmpErrorText(err);
        EXPECT_FALSE(readBmpFacts(c.bytes).has_value());
    }
}

namespace {
Bitmap patterned(int w, int h) {
    Bitmap bm(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = bm.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 40 + y);
            p[1] = static_cast<std::uint8_t>(y * 70 + 3);
            p[2] = static_cast<std::uint8_t>(x * y * 13 + 5);
        }
    return bm;
}
} // namespace

TEST(BmpWrite, TwentyFourBitLayoutIsBottomUpAndPadded) {
    // Top row red, green; bottom row blue, white.
    Bitmap bm(2, 2);
    bm.pixel(0, 0)[2] = 255, bm.pixel(0, 0)[1] = 0, bm.pixel(0, 0)[0] = 0;
    bm.pixel(1, 0)[2] = 0, bm.pixel(1, 0)[1] = 255, bm.pixel(1, 0)[0] = 0;
    bm.pixel(0, 1)[2] = 0, bm.pixel(0, 1)[1] = 0, bm.pixel(0, 1)[0] = 255;
    const Bytes file = writeBmp(bm);
    ASSERT_EQ(file.size(), 54u + 2 * 8);
    EXPECT_EQ(bmpFileSize(bm), file.size());
    auto u32 = [&](std::size_t at) {
        return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (static_cast<std::uint32_t>(file[at + 3]) << 24);
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32(2), file.size());
    EXPECT_EQ(u32(6), 0u);   // both reserved words zero
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 2u);
    EXPECT_EQ(u32(22), 2u);  // positive: bottom-up
    EXPECT_EQ(file[26] | (file[27] << 8), 1);
    EXPECT_EQ(file[28] | (file[29] << 8), 24);
    EXPECT_EQ(u32(30), 0u);  // BI_RGB
    EXPECT_EQ(u32(34), 16u);
    EXPECT_EQ(u32(38), 0u);
    EXPECT_EQ(u32(42), 0u);
    const Bytes rows(file.begin() + 54, file.end());
    EXPECT_EQ(rows, (Bytes{255, 0, 0, 255, 255, 255, 0, 0,   // bottom row first: blue, white, padding
                           0, 0, 255, 0, 255, 0, 0, 0}));   // then red, green
}

TEST(BmpWrite, RoundTripsThroughTheReader) {
    for (int bpp : {24, 32})
        for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {5, 7}, {8, 3}}) {
            SCOPED_TRACE(std::to_string(bpp) + " bpp " + std::to_string(w) + "x" + std::to_string(h));
            Bitmap bm = patterned(w, h);
            bm.addAlpha(9);  // never written
            BmpWriteOptions o;
            o.bitsPerPixel = bpp;
            o.xPelsPerMeter = 3780;
            o.yPelsPerMeter = 2835;
            auto back = readBmpWithFacts(writeBmp(bm, o));
            ASSERT_TRUE(back);
            EXPECT_EQ(back->facts.bitsPerPixel, bpp);
            EXPECT_EQ(back->facts.xPelsPerMeter, 3780);
            EXPECT_EQ(back->facts.yPelsPerMeter, 2835);
            EXPECT_FALSE(back->bitmap.hasAlpha());
            bm.dropAlpha();
            EXPECT_EQ(back->bitmap, bm);
        }
}

TEST(BmpWrite, HandsTheWholeFileOverInOneCallAndReportsAFailingSink) {
    const Bitmap bm = patterned(5, 4);
    Bytes streamed;
    int calls = 0;
    EXPECT_TRUE(writeBmp(bm, [&](const std::uint8_t* d, std::size_t n) {
        ++calls;
        streamed.insert(streamed.end(), d, d + n);
        return true;
    }));
    EXPECT_EQ(streamed, writeBmp(bm));
    EXPECT_EQ(calls, 1);  // one write per file, never one per row
    int accepted = 0;
    EXPECT_FALSE(writeBmp(bm, [&](const std::uint8_t*, std::size_t) { return ++accepted > 1; }));
    EXPECT_EQ(accepted, 1);
}

TEST(BmpWrite, ImageMagickReadsTheFile) {
    ASSERT_TRUE(testsupport::toolAvailable("identify"));
    const auto dir = testsupport::makeTempDir("bmp");
    const Bytes file = writeBmp(patterned(7, 3));
    testsupport::writeFile(dir / "p.bmp", std::string(file.begin(), file.end()));
    const auto r = testsupport::runTool("identify -format '%m %w %h %z' " + testsupport::shellQuote((dir / "p.bmp").string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.substr(0, r.output.find('\n')), "BMP3 7 3 8");
}

TEST(BmpRead, RandomDamageToValidFilesNeverReadsOutOfBounds) {
    // Every format fixture, with header and palette bytes overwritten or the file cut short:
    // the reader either decodes a bitmap whose size matches its facts or reports an error.
    std::mt19937 rng(99);
    for (const FormatCase& c : formatCases()) {
        const Bytes good = buildBmp(c.layout);
        for (int k = 0; k < 400; ++k) {
            Bytes b = good;
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = rng() % std::min<std::size_t>(b.size(), 80);
                b[at] = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xFF : rng());
            }
            if (rng() % 3 == 0) b.resize(rng() % b.size());
            BmpError err = BmpError::None;
            auto img = readBmpWithFacts(b, &err);
            if (img) {
                EXPECT_EQ(img->bitmap.width(), img->facts.width);
                EXPECT_EQ(img->bitmap.height(), img->facts.height);
                EXPECT_EQ(err, BmpError::None);
            } else {
                EXPECT_NE(err, BmpError::None);
            }
        }
    }
}

// Files a fuzzer found (tests/fuzz/regressions/bmp, also its seeds): each is read or refused,
// and what is read writes back.
TEST(BmpRead, FuzzRegressionFiles) {
    const auto dir = testsupport::testDataDir() / ".." / "fuzz" / "regressions" / "bmp";
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = testsupport::readFile(entry.path());
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        if (const auto bitmap = imaging::readBmp(bytes)) {
            EXPECT_FALSE(imaging::writeBmp(*bitmap).empty());
        }
    }
    // A 42-byte header with bit-field compression: its masks would lie past the file's end.
    const std::string text = testsupport::readFile(dir / "bitfields-header-42-bytes.bmp");
    imaging::BmpError error{};
    EXPECT_FALSE(imaging::readBmpFacts(std::vector<std::uint8_t>(text.begin(), text.end()), &error));
    EXPECT_EQ(error, imaging::BmpError::Truncated);
}
