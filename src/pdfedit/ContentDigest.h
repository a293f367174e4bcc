#pragma once
// A 128-bit digest of a byte string (MurmurHash3, x64 128-bit variant), for finding equal
// contents among many without comparing them byte by byte: two different strings share a digest
// with a chance near 2^-128, so a hit is nearly always a true match and a miss always is one.
// Not cryptographic: callers that must never merge different contents still compare the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pdfedit {

struct ContentDigest {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool operator==(const ContentDigest&) const = default;
};

ContentDigest DigestOf(std::string_view bytes, std::uint64_t seed = 0);

// Hasher for unordered containers keyed by a digest (its bits are already well mixed).
struct ContentDigestHash {
    std::size_t operator()(const ContentDigest& d) const { return static_cast<std::size_t>(d.low ^ (d.high >> 1)); }
};

} // namespace pdfedit
