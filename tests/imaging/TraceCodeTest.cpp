// The code hidden in a picture's pixels: read back exactly from marked pictures of any content,
// never found in unmarked or random ones, invisible by the numbers, refused on too small a picture.
#include "TraceCode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>

using namespace imaging;

namespace {

// Calls paint once for each pixel, row by row from the top, passing a pointer to that pixel's
// three colour bytes in the order its parameter names as bgr.
Bitmap filled(int w, int h, const std::function<void(int x, int y, std::uint8_t* bgr)>& paint) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) paint(x, y, b.pixel(x, y));
    return b;
}

// Each colour byte takes the low byte of the next draw from a generator seeded with seed, so the
// same seed always rebuilds the same picture and a failing seed printed by a test can be replayed.
Bitmap noise(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    return filled(w, h, [&](int, int, std::uint8_t* px) {
        for (int c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(rng());
    });
}

struct Picture {
    const char* name;
    Bitmap bitmap;
};

// The first carrier is 32 × 16 = 512 pixels, the minimum the refusal test expects, while 513 × 1
// and 1 × 5000 test thin shapes; the last has an alpha channel set to 0 everywhere, so a change to
// it by embedding would show.
std::vector<Picture> pictures() {
    Bitmap withAlpha = filled(90, 90, [](int x, int y, std::uint8_t* px) { px[0] = px[1] = px[2] = (x * y) % 256; });
    withAlpha.addAlpha(0);
    return {
        {"white, the smallest carrier", Bitmap(32, 16)},
        {"black, odd size", Bitmap(513, 1, 0, 0, 0)},
        {"one column", Bitmap(1, 5000, 10, 200, 30)},
        {"gradient", filled(300, 200, [](int x, int y, std::uint8_t* px) { px[0] = x % 256; px[1] = y; px[2] = 255 - x % 256; })},
        {"stripes 112 wide", filled(112, 112, [](int x, int, std::uint8_t* px) { px[0] = px[1] = px[2] = (x % 2) ? 255 : 0; })},
        {"noise", noise(257, 131, 7)},
        {"transparent grey", withAlpha},
    };
}

TEST(TraceCode, MarkedPicturesGiveTheirCodeBack) {
    // Includes the all-zero and all-ones codes, a mixed pattern and a freshly generated one.
    const std::uint64_t codes[] = {0, 1, 0xFFFFFFFFFFFFFFFFULL, 0x0123456789ABCDEFULL, NewTraceCode()};
    for (const Picture& picture : pictures())
        for (std::uint64_t code : codes) {
            Bitmap marked = picture.bitmap;
            EmbedTraceCode(marked, code);
            EXPECT_EQ(ReadTraceCode(marked), code) << picture.name << " " << TraceCodeHex(code);
            // Embedding may only touch colour: the alpha data must compare equal to the unmarked
            // picture's.
            EXPECT_EQ(marked.alphaData(), picture.bitmap.alphaData()) << picture.name;
            // Marked again with another code: the new code wins everywhere.
            EmbedTraceCode(marked, ~code);
            EXPECT_EQ(ReadTraceCode(marked), ~code) << picture.name;
        }
}

TEST(TraceCode, UnmarkedAndRandomPicturesCarryNoCode) {
    for (const Picture& picture : pictures()) EXPECT_EQ(ReadTraceCode(picture.bitmap), std::nullopt) << picture.name;
    // Two hundred random pictures at two sizes, one of them exactly the 512-pixel minimum, must
    // all read as carrying no code.
    for (unsigned seed = 0; seed < 200; ++seed) {
        EXPECT_EQ(ReadTraceCode(noise(70, 70, seed)), std::nullopt) << seed;
        EXPECT_EQ(ReadTraceCode(noise(32, 16, seed)), std::nullopt) << seed;
    }
}

TEST(TraceCode, AChangedBitOfTheCarriedDataIsRejected) {
    // Pixel p carries bit p mod 112 of: 16 tag bits, the 64 code bits, 32 check bits. Flipping
    // every pixel of one bit makes the picture carry a payload one bit off the written one.
    const Bitmap original = filled(200, 100, [](int x, int y, std::uint8_t* px) { px[0] = x; px[1] = y; px[2] = 77; });
    Bitmap marked = original;
    EmbedTraceCode(marked, 0x00C0FFEE12345678ULL);
    for (int bit = 0; bit < 112; ++bit) {
        Bitmap changed = marked;
        // Pixels bit, bit + 112, bit + 224, … in row order; on 200 × 100 = 20000 pixels bits 0–63
        // get 179 pixels each and bits 64–111 get 178.
        for (int p = bit; p < changed.width() * changed.height(); p += 112) {
            std::uint8_t* px = changed.pixel(p % changed.width(), p / changed.width());
            // Channel 2 moves by exactly one level, down instead of up at 255 so the byte never
            // wraps to 0.
            px[2] = px[2] == 255 ? 254 : px[2] + 1;
        }
        EXPECT_EQ(ReadTraceCode(changed), std::nullopt) << "bit " << bit;
    }
}

TEST(TraceCode, TheMarkIsInvisible) {
    for (const Picture& picture : pictures()) {
        Bitmap marked = picture.bitmap;
        EmbedTraceCode(marked, 0xA5A5A5A55A5A5A5AULL);
        const auto& before = picture.bitmap.bgrData();
        const auto& after = marked.bgrData();
        int largest = 0;
        double total = 0;
        // Compared byte by byte across the colour data, so each channel's change counts
        // separately.
        for (std::size_t i = 0; i < before.size(); ++i) {
            const int d = std::abs(int(before[i]) - int(after[i]));
            largest = std::max(largest, d);
            total += d;
        }
        // No colour byte may move by more than one level, the mean change per byte stays at or
        // below a quarter level, and the total must be above zero, so even the flat white and
        // black pictures are changed.
        EXPECT_LE(largest, 1) << picture.name;
        EXPECT_LE(total / before.size(), 0.25) << picture.name;
        EXPECT_GT(total, 0) << picture.name;
    }
}

TEST(TraceCode, TooSmallACarrierIsRefusedWithTheMinimum) {
    // 22 × 23 = 506, 511 × 1 = 511 and an empty bitmap all fall short of 512 pixels.
    const Bitmap small[] = {Bitmap(22, 23), Bitmap(511, 1), Bitmap()};
    // Taken by value so that an embed which wrongly succeeded would change only this copy.
    for (Bitmap b : small) {
        EXPECT_FALSE(CanCarryTraceCode(b));
        try {
            EmbedTraceCode(b, 42);
            ADD_FAILURE() << b.width() << " x " << b.height() << " accepted";
        } catch (const TraceCarrierTooSmall& e) {
            EXPECT_NE(std::string(e.what()).find("at least 512 pixels"), std::string::npos) << e.what();
        }
        // Reading a picture too small to carry a code gives no code rather than throwing.
        EXPECT_EQ(ReadTraceCode(b), std::nullopt);
    }
}

TEST(TraceCode, HexForm) {
    // Output is lower-case; parsing takes upper-case and rejects the empty string, 15 and 17
    // digits, a non-hex letter and a sign.
    EXPECT_EQ(TraceCodeHex(0x0123456789ABCDEFULL), "0123456789abcdef");
    EXPECT_EQ(ParseTraceCodeHex("0123456789ABCDEF"), 0x0123456789ABCDEFULL);
    for (const char* bad : {"", "0123456789abcde", "0123456789abcdefa", "0123456789abcdeg", "-123456789abcdef"})
        EXPECT_EQ(ParseTraceCodeHex(bad), std::nullopt) << bad;
}

} // namespace
