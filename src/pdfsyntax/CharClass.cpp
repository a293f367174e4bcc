/*
 * Builds the byte classification table during static initialization: every byte starts Regular,
 * then the six white-space bytes and the ten delimiters are marked.
 */
#include "CharClass.h"

namespace pdfsyntax {

namespace {

constexpr std::array<CharKind, 256> MakeCharKinds() {
    std::array<CharKind, 256> kinds{};
    for (auto& k : kinds) k = CharKind::Regular;
    for (unsigned char c : {0, 9, 10, 12, 13, 32}) kinds[c] = CharKind::White;
    for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) kinds[c] = CharKind::Delimiter;
    return kinds;
}

} // namespace

const std::array<CharKind, 256> kCharKinds = MakeCharKinds();

} // namespace pdfsyntax
