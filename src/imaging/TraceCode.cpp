/*
 * Hides a 64-bit code in the parity of each pixel's colour sum and reads it back. payloadOf lays
 * out the tag, the code and the checksum as 112 bits. EmbedTraceCode and ReadTraceCode walk the
 * pixels in the same row-major order with the same counter p, so keyAt(p) masks the same payload
 * bit on both sides. The reader votes on each bit, then requires both the tag and checkOf to
 * match. The hex helpers turn a code into 16 digits for display and back again.
 */
#include "TraceCode.h"

#include <array>
#include <random>

namespace imaging {

namespace {

constexpr int kBits = 112;                    // tag 16 + code 64 + CRC-32
constexpr std::uint16_t kTag = 0x5A56;
constexpr std::uint64_t kKey = 0x9E6C63D0876A1F2BULL;

using Payload = std::array<std::uint8_t, kBits>;   // one bit per entry

// A bitwise CRC-32 (reflected polynomial, inverted at both ends) with no table. 0u - (c & 1u) is
// all ones when the low bit is set and zero otherwise, so the polynomial is XORed in without a
// branch.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= data[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// The checksum covers 10 bytes: the two tag bytes followed by the code, most significant byte
// first.
std::uint32_t checkOf(std::uint64_t code) {
    std::uint8_t bytes[10] = {static_cast<std::uint8_t>(kTag >> 8), static_cast<std::uint8_t>(kTag & 0xFF)};
    for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<std::uint8_t>(code >> (56 - 8 * i));
    return crc32(bytes, sizeof bytes);
}

// Each field is written most significant bit first: tag in entries 0–15, code in 16–79, check in
// 80–111. ReadTraceCode rebuilds them in the same order.
Payload payloadOf(std::uint64_t code) {
    Payload p{};
    int k = 0;
    for (int i = 15; i >= 0; --i) p[k++] = (kTag >> i) & 1;
    for (int i = 63; i >= 0; --i) p[k++] = (code >> i) & 1;
    const std::uint32_t check = checkOf(code);
    for (int i = 31; i >= 0; --i) p[k++] = (check >> i) & 1;
    return p;
}

// The key stream: a mixed hash of the pixel's number (splitmix64's finaliser).
std::uint64_t keyAt(std::uint64_t p) {
    std::uint64_t z = p * 0x9E3779B97F4A7C15ULL + kKey;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Only the lowest bit of the sum matters, so moving any one channel by 1 flips it.
int parity(const std::uint8_t* px) { return (px[0] + px[1] + px[2]) & 1; }

} // namespace

TraceCarrierTooSmall::TraceCarrierTooSmall(int width, int height)
    : std::runtime_error("a mark of " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels is too small to carry a trace code: it needs at least " +
                         std::to_string(kTraceMinPixels) + " pixels (32 x 16, for instance)") {}

bool CanCarryTraceCode(const Bitmap& picture) {
    return !picture.empty() && static_cast<std::int64_t>(picture.width()) * picture.height() >= kTraceMinPixels;
}

void EmbedTraceCode(Bitmap& picture, std::uint64_t code) {
    if (!CanCarryTraceCode(picture)) throw TraceCarrierTooSmall(picture.width(), picture.height());
    const Payload bits = payloadOf(code);
    std::uint64_t p = 0;
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* px = picture.row(y);
        // Rows are read as packed 3-byte pixels, and p keeps counting across rows.
        for (int x = 0; x < picture.width(); ++x, ++p, px += 3) {
            const std::uint64_t key = keyAt(p);
            // The wanted parity is the payload bit XOR the key's low bit: bit 1 with key low bit 1
            // wants an even sum.
            const int wanted = bits[p % kBits] ^ static_cast<int>(key & 1);
            if (parity(px) == wanted) continue;
            // One channel, chosen by the key, moves one level; up or down as the key says,
            // the other way at the ends of the range.
            std::uint8_t& v = px[(key >> 1) % 3];
            const bool up = (key >> 8) & 1;
            // 255 always goes down and 0 always goes up, so the change is exactly one level. For
            // example, 0 with up false becomes 1, and either way the parity flips.
            if (v == 255 || (!up && v != 0)) --v;
            else ++v;
        }
    }
}

std::optional<std::uint64_t> ReadTraceCode(const Bitmap& picture) {
    if (!CanCarryTraceCode(picture)) return std::nullopt;
    std::array<std::int64_t, kBits> votes{};   // ones minus zeros
    std::uint64_t p = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* px = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, ++p, px += 3)
            votes[p % kBits] += (parity(px) ^ static_cast<int>(keyAt(p) & 1)) ? 1 : -1;
    }
    Payload bits{};
    for (int k = 0; k < kBits; ++k) {
        // A tie gives no majority for that bit, so the whole read fails rather than guessing.
        if (votes[k] == 0) return std::nullopt;   // undecided: no code
        bits[k] = votes[k] > 0;
    }
    std::uint64_t tag = 0, code = 0, check = 0;
    int k = 0;
    for (int i = 0; i < 16; ++i) tag = (tag << 1) | bits[k++];
    for (int i = 0; i < 64; ++i) code = (code << 1) | bits[k++];
    for (int i = 0; i < 32; ++i) check = (check << 1) | bits[k++];
    if (tag != kTag || check != checkOf(code)) return std::nullopt;
    return code;
}

std::uint64_t NewTraceCode() {
    std::random_device source;
    // The first draw fills the upper 32 bits, and the second is XORed into the lower ones.
    return (static_cast<std::uint64_t>(source()) << 32) ^ source();
}

std::string TraceCodeHex(std::uint64_t code) {
    static const char digits[] = "0123456789abcdef";
    std::string hex(16, '0');
    // Digits are filled from the last one while code shifts right by 4, so leading zeros stay:
    // 0x1F gives "000000000000001f".
    for (int i = 15; i >= 0; --i, code >>= 4) hex[i] = digits[code & 0xF];
    return hex;
}

std::optional<std::uint64_t> ParseTraceCodeHex(const std::string& text) {
    // Only exactly 16 characters are accepted, so a "0x" prefix or a shorter text is rejected.
    if (text.size() != 16) return std::nullopt;
    std::uint64_t code = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
        // Sixteen digits fill exactly 64 bits, so no digit is shifted out.
        code = (code << 4) | static_cast<std::uint64_t>(d);
    }
    return code;
}

} // namespace imaging
