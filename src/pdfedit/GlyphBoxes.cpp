/*
 * Places glyphs with row-vector affine matrices. A glyph's box in thousandths is carried through
 * the text rendering matrix (size, scaling, rise, text matrix, CTM), and the text matrix moves by
 * each glyph's advance or by each TJ number.
 */
#include "GlyphBoxes.h"

#include <algorithm>

namespace pdfedit {

TMatrix Multiply(const TMatrix& a, const TMatrix& b)
{
    // The translation of a is carried through b's linear part, then b's own translation is added.
    return {a[0] * b[0] + a[1] * b[2],        a[0] * b[1] + a[1] * b[3],
            a[2] * b[0] + a[3] * b[2],        a[2] * b[1] + a[3] * b[3],
            a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
}

TUserRect GlyphBox(const TGlyphMetrics& glyph, const TTextState& state, const TMatrix& textMatrix, const TMatrix& ctm)
{
    // Tz scales only x, and the rise shifts y before the text matrix applies.
    const TMatrix rendering = Multiply(Multiply({state.size * state.scale, 0, 0, state.size, 0, state.rise}, textMatrix), ctm);
    const double xs[2] = {glyph.x0 / 1000, glyph.x1 / 1000}, ys[2] = {glyph.y0 / 1000, glyph.y1 / 1000};
    TUserRect box{0, 0, 0, 0};
    bool first = true;
    // All four corners are mapped, because a rotation or skew can bring any of them to an extreme.
    for (double x : xs)
        for (double y : ys) {
            const double u = rendering[0] * x + rendering[2] * y + rendering[4];
            const double v = rendering[1] * x + rendering[3] * y + rendering[5];
            box = first ? TUserRect{u, v, u, v}
                        : TUserRect{std::min(box.x0, u), std::min(box.y0, v), std::max(box.x1, u), std::max(box.y1, v)};
            first = false;
        }
    return box;
}

double GlyphAdvance(const TGlyphMetrics& glyph, const TTextState& state)
{
    const double spacing = state.charSpacing + (glyph.wordSpace ? state.wordSpacing : 0);
    const double advance = glyph.width / 1000 * state.size + spacing;
    return glyph.vertical ? advance : advance * state.scale;
}

TMatrix AdvanceTextMatrix(const TMatrix& textMatrix, const TGlyphMetrics& glyph, const TTextState& state)
{
    const double d = GlyphAdvance(glyph, state);
    return Multiply(glyph.vertical ? TMatrix{1, 0, 0, 1, 0, d} : TMatrix{1, 0, 0, 1, d, 0}, textMatrix);
}

TMatrix AdjustTextMatrix(const TMatrix& textMatrix, double adjustment, bool vertical, const TTextState& state)
{
    // TJ numbers subtract: 1000 at size 12 moves back 12 units, scaled by Tz when horizontal.
    const double d = -adjustment / 1000 * state.size;
    return Multiply(vertical ? TMatrix{1, 0, 0, 1, 0, d} : TMatrix{1, 0, 0, 1, d * state.scale, 0}, textMatrix);
}

double RemovedGlyphAdjustment(const TGlyphMetrics& glyph, const TTextState& state)
{
    const double spacing = state.charSpacing + (glyph.wordSpace ? state.wordSpacing : 0);
    // For example, width 500, Tc 1 and size 10 give -(500 + 100) = -600, which moves forward 6
    // units, just as the glyph's 5 + 1 did.
    return -(glyph.width + spacing * 1000 / state.size);
}

} // namespace pdfedit
