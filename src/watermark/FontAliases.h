#pragma once
// Font aliases for the Chinese face names a watermark font carries (宋体/SimSun, 隶书, ...):
// the rules of data/fonts/vellumark-fonts.conf (built into the library) are loaded into
// fontconfig and registered as Qt font substitutes, so those names draw with an installed
// CJK face in the window, in the command-line tool and in the tests alike.

namespace watermark {

// Safe to call more than once (only the first call acts). Call it early, right after the
// QGuiApplication is created, before any widget resolves a font; the text-watermark bitmap
// also calls it itself.
void InstallFontAliases();

} // namespace watermark
