// How far one stream may decode. A stream never decodes past this many bytes: a few hundred
// bytes of Flate or RunLength data can otherwise claim gigabytes (a compression bomb).
#pragma once

#include <cstddef>

namespace pdfsyntax {

inline constexpr std::size_t kDecodeBudget = std::size_t(512) << 20;

} // namespace pdfsyntax
