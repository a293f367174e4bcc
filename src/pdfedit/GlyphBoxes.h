#pragma once
// Where a shown glyph lies on the page, and how far it moves the text position: from its metrics
// (FontMetrics.h), the text state (character and word spacing, horizontal scaling, rise, size),
// the text matrix and the current transformation matrix.
#include <array>

#include "ContentClip.h"
#include "FontMetrics.h"

namespace pdfedit {

// a b c d e f, mapping (x, y) to (a x + c y + e, b x + d y + f).
using TMatrix = std::array<double, 6>;
inline constexpr TMatrix kIdentityMatrix = {1, 0, 0, 1, 0, 0};

// First `a`, then `b` (the product a × b of row-vector matrices).
TMatrix Multiply(const TMatrix& a, const TMatrix& b);

// The text state parameters that place glyphs.
struct TTextState {
    double charSpacing = 0;   // Tc
    double wordSpacing = 0;   // Tw
    double scale = 1;         // Tz / 100
    double leading = 0;       // TL
    double size = 0;          // Tf size
    double rise = 0;          // Ts
    int render = 0;           // Tr
};

// The glyph's box in default user space: the axis-aligned box around the glyph's box (metrics)
// carried through the text rendering matrix (size, scaling, rise), `textMatrix` and `ctm`.
TUserRect GlyphBox(const TGlyphMetrics& glyph, const TTextState& state, const TMatrix& textMatrix, const TMatrix& ctm);

// How far the glyph moves the text position, in unscaled text space units: horizontally
// (w0 × size / 1000 + Tc + Tw where it applies) × Tz, vertically w1 × size / 1000 + Tc + Tw.
double GlyphAdvance(const TGlyphMetrics& glyph, const TTextState& state);

// The text matrix after the glyph.
TMatrix AdvanceTextMatrix(const TMatrix& textMatrix, const TGlyphMetrics& glyph, const TTextState& state);
// The text matrix after a TJ number.
TMatrix AdjustTextMatrix(const TMatrix& textMatrix, double adjustment, bool vertical, const TTextState& state);

// The TJ number that moves the text position as far as the glyph did, for a glyph taken out of
// the text: -(w + (Tc + Tw where it applies) × 1000 / size). The horizontal scaling multiplies both
// the advance and the number, so it does not appear. The size must not be 0.
double RemovedGlyphAdjustment(const TGlyphMetrics& glyph, const TTextState& state);

} // namespace pdfedit
