// What a codec kernel gives back: the bytes it decoded and how the data ended. A kernel never
// throws; on damage it returns what it decoded before the damage, and the caller's decode policy
// decides whether those bytes count.
#pragma once

#include <string>

namespace pdfsyntax {

enum class DecodeStatus {
    Ok,          // the data decoded to its end (or to its end-of-data marker)
    Truncated,   // the input ended in the middle of the encoded data
    Corrupt,     // the data broke the codec's rules; decoding stopped there
    OverBudget,  // the output reached the decode budget and was cut there
};

struct DecodeResult {
    std::string bytes;
    DecodeStatus status = DecodeStatus::Ok;
    // For Corrupt text data (ASCIIHex, ASCII85): the byte that is not part of the alphabet,
    // else -1.
    int illegalByte = -1;
};

} // namespace pdfsyntax
