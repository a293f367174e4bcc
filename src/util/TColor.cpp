#include "TColor.h"

namespace vmutil {

namespace {
// Default values of the system colours 0 .. 30 as 0xRRGGBB: a fixed light palette, so a
// system colour saved in a settings file resolves to the same RGB on every desktop
// (index 25 is unused).
constexpr std::uint32_t kSystemRgb[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};
} // namespace

TColor ColorToRGB(TColor color) {
    const auto u = std::uint32_t(color);
    if ((u & 0xFF000000u) != 0xFF000000u) return color;
    const std::uint32_t index = u & 0xFFu;
    if ((u & 0x00FFFF00u) != 0 || index >= sizeof(kSystemRgb) / sizeof(kSystemRgb[0])) return clBlack;
    const std::uint32_t rgb = kSystemRgb[index];
    return MakeTColor(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
}

int ColorRed(TColor color) { return int(std::uint32_t(ColorToRGB(color)) & 0xFF); }
int ColorGreen(TColor color) { return int((std::uint32_t(ColorToRGB(color)) >> 8) & 0xFF); }
int ColorBlue(TColor color) { return int((std::uint32_t(ColorToRGB(color)) >> 16) & 0xFF); }

} // namespace vmutil
