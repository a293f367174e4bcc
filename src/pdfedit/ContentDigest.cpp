/*
 * Computes the 128-bit MurmurHash3 x64 digest. Each 16-byte block is read as two little-endian
 * words mixed into the running halves h1 and h2. The last 0 to 15 bytes are folded in the same
 * way, and the length and a final avalanche step finish both halves.
 */
#include "ContentDigest.h"

#include <bit>
#include <cstring>

namespace pdfedit {
namespace {

constexpr std::uint64_t kC1 = 0x87c37b91114253d5ULL;
constexpr std::uint64_t kC2 = 0x4cf5ad432745937fULL;

// `r` must lie in 1..63, since a shift by 64 is undefined; only 27, 31 and 33 are passed.
inline std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t Finish(std::uint64_t k)
{
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

// Little-endian 64-bit word at p (memcpy: no alignment is assumed).
inline std::uint64_t Word(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    // The swap on big-endian hosts makes the digest the same on every platform.
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

inline std::uint64_t MixK1(std::uint64_t k) { return Rotl(k * kC1, 31) * kC2; }
inline std::uint64_t MixK2(std::uint64_t k) { return Rotl(k * kC2, 33) * kC1; }

} // namespace

ContentDigest DigestOf(std::string_view bytes, std::uint64_t seed)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    const std::size_t blocks = size / 16;
    std::uint64_t h1 = seed, h2 = seed;
    for (std::size_t i = 0; i < blocks; ++i) {
        h1 ^= MixK1(Word(data + 16 * i));
        h1 = Rotl(h1, 27) + h2;
        h1 = h1 * 5 + 0x52dce729;
        h2 ^= MixK2(Word(data + 16 * i + 8));
        h2 = Rotl(h2, 31) + h1;
        h2 = h2 * 5 + 0x38495ab5;
    }
    // The last 0 to 15 bytes, little-endian into two words.
    const unsigned char* tail = data + 16 * blocks;
    const std::size_t rest = size & 15;
    std::uint64_t k1 = 0, k2 = 0;
    // With rest 11, k2 takes bytes 8..10 and k1 bytes 0..7, each with its first byte in the lowest
    // bits.
    for (std::size_t i = rest; i > 8; --i)
        k2 = (k2 << 8) | tail[i - 1];
    for (std::size_t i = rest < 8 ? rest : 8; i > 0; --i)
        k1 = (k1 << 8) | tail[i - 1];
    if (rest > 8)
        h2 ^= MixK2(k2);
    if (rest > 0)
        h1 ^= MixK1(k1);

    h1 ^= size;
    h2 ^= size;
    h1 += h2;
    h2 += h1;
    h1 = Finish(h1);
    h2 = Finish(h2);
    h1 += h2;
    h2 += h1;
    // h1 becomes `high` and h2 `low`. An empty input skips both loops, so only the seed and the
    // length 0 decide the result.
    return {h1, h2};
}

} // namespace pdfedit
