#pragma once
// A hidden 64-bit code in a picture's pixels, read back from the pixels alone.
//
// The code, a 16-bit tag and a CRC-32 of both (112 bits) are spread over the whole picture: pixel
// number p (counted row by row from the top left) carries bit p mod 112, as the parity of its
// B + G + R sum masked by a fixed pseudo-random key stream. A pixel whose parity is wrong gets one
// of its channels moved by one level, so no channel differs by more than 1 and about one pixel
// in two changes one channel of three (a mean difference near 1/6 level per channel). The reader
// takes each bit by majority over its pixels. An unmarked picture reads as noise, which passes
// the tag and the CRC with a probability of 2^-48.
//
// The pattern is laid on the picture's own pixel grid, from its own origin: it survives every
// change that keeps the pixels exactly (lossless re-compression, re-saving, copying the image
// elsewhere) and none that resamples or re-encodes them lossily.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "Bitmap.h"

namespace imaging {

// The fewest pixels that carry a code: each of the 112 bits then lies on at least 4 pixels, so a
// pixel or two changed by hand are outvoted, and a short name in a small font still carries it.
inline constexpr std::int64_t kTraceMinPixels = 512;

// Thrown for a picture below kTraceMinPixels; what() states the minimum.
class TraceCarrierTooSmall : public std::runtime_error {
public:
    TraceCarrierTooSmall(int width, int height);
};

bool CanCarryTraceCode(const Bitmap& picture);

// Writes `code` into the picture's B, G, R samples (the alpha plane is left alone).
// Throws TraceCarrierTooSmall.
void EmbedTraceCode(Bitmap& picture, std::uint64_t code);

// The code the picture carries, or nothing (unmarked, too small, or the check fails).
std::optional<std::uint64_t> ReadTraceCode(const Bitmap& picture);

// A fresh code from the system's random source.
std::uint64_t NewTraceCode();

// 16 lower-case hex digits; and back (16 hex digits of any case, else nothing).
std::string TraceCodeHex(std::uint64_t code);
std::optional<std::uint64_t> ParseTraceCodeHex(const std::string& text);

} // namespace imaging
