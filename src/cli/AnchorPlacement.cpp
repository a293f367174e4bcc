/*
 * Parses the anchor and offset options and turns a placement into a layer position in page pixels.
 * Each offset length is converted to points against the displayed page's width or height, then to
 * pixels at the rendering resolution. The drawn, possibly rotated, outline is then placed inward
 * from the anchor's edges or centred. Finally the outline's own offset within the layer is
 * subtracted, so the drawn shape lands at the anchor rather than the unrotated layer box.
 */
#include "AnchorPlacement.h"

#include <cfenv>
#include <charconv>
#include <cmath>

#include "CliArgs.h"
#include "PageView.h"
#include "Rotate.h"

namespace cli {

// Names match exactly and case-sensitively; anything else, the empty string included, throws.
Anchor ParseAnchor(const std::string& option, const std::string& text) {
    static const std::pair<const char*, Anchor> names[] = {
        {"tl", Anchor::TopLeft},    {"tc", Anchor::TopCentre},    {"tr", Anchor::TopRight},
        {"cl", Anchor::CentreLeft}, {"c", Anchor::Centre},        {"cr", Anchor::CentreRight},
        {"bl", Anchor::BottomLeft}, {"bc", Anchor::BottomCentre}, {"br", Anchor::BottomRight}};
    for (const auto& [name, anchor] : names)
        if (text == name) return anchor;
    throw UsageError(option + ": '" + text + "' is not an anchor (tl tc tr cl c cr bl bc br)");
}

namespace {

Length parseLength(const std::string& option, const std::string& text) {
    Length l;
    std::string number = text;
    // Strips the suffix only when something is left before it, so "mm" alone keeps its letters and
    // then fails as a number.
    auto ends = [&](const char* suffix) {
        const std::string s(suffix);
        if (number.size() > s.size() && number.compare(number.size() - s.size(), s.size(), s) == 0) {
            number.erase(number.size() - s.size());
            return true;
        }
        return false;
    };
    // Suffixes are checked in the order "%", "mm", "pt", and no suffix means points; "pt" is
    // stripped but leaves the default unit. For example, "5mm" leaves "5" with the unit
    // millimetre.
    if (ends("%")) l.unit = Length::Unit::Percent;
    else if (ends("mm")) l.unit = Length::Unit::Millimetre;
    else ends("pt");
    const char* end = number.data() + number.size();
    auto [ptr, ec] = std::from_chars(number.data(), end, l.value);
    // Rejects an empty number, trailing text such as "5cm" or "5 mm", a leading "+" (which
    // from_chars does not accept), infinities, NaN and magnitudes above one million. For example,
    // "12.5pt" gives 12.5 points.
    if (number.empty() || ec != std::errc() || ptr != end || !std::isfinite(l.value) || std::abs(l.value) > 1e6)
        throw UsageError(option + ": '" + text + "' is not a length like 12, 12pt, 5mm or 10%");
    return l;
}

// For example, 5 mm is 5 × 72 / 25.4 ≈ 14.17 pt, and 10% of a 595 pt page side is 59.5 pt.
double toPoints(const Length& l, double pageSidePt) {
    switch (l.unit) {
    case Length::Unit::Millimetre: return l.value * 72.0 / 25.4;
    case Length::Unit::Percent: return l.value * pageSidePt / 100.0;
    case Length::Unit::Point: break;
    }
    return l.value;
}

int horizontalPlace(Anchor a) {  // 0 left, 1 centre, 2 right
    switch (a) {
    case Anchor::TopLeft: case Anchor::CentreLeft: case Anchor::BottomLeft: return 0;
    case Anchor::TopCentre: case Anchor::Centre: case Anchor::BottomCentre: return 1;
    default: return 2;
    }
}

int verticalPlace(Anchor a) {  // 0 top, 1 centre, 2 bottom
    switch (a) {
    case Anchor::TopLeft: case Anchor::TopCentre: case Anchor::TopRight: return 0;
    case Anchor::CentreLeft: case Anchor::Centre: case Anchor::CentreRight: return 1;
    default: return 2;
    }
}

// Where the outline starts along one side: inward from the near or far edge, or from the centre.
int place(int where, int pageSide, int outlineSide, int offset) {
    // For example, take a 1000 px side, a 201 px outline and an offset of 10. The near edge gives
    // 10, the far edge 1000 − 201 − 10 = 789, and the centre floor(799 / 2) + 10 = 409.
    if (where == 0) return offset;
    if (where == 2) return pageSide - outlineSide - offset;
    return static_cast<int>(std::floor((pageSide - outlineSide) / 2.0)) + offset;
}

} // namespace

// Exactly one comma is required. Each side is parsed on its own, so the units may differ, as in
// "5mm,5%"; a space around either side fails the parse. The anchor is left as it was.
void ParseOffset(const std::string& option, const std::string& text, Placement& placement) {
    const auto comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos)
        throw UsageError(option + ": '" + text + "' is not an offset X,Y (like 10,20 or 5mm,5% )");
    placement.x = parseLength(option, text.substr(0, comma));
    placement.y = parseLength(option, text.substr(comma + 1));
}

// Rounds to nearest with ties to even by setting that rounding mode for the call and restoring the
// caller's mode afterwards. For example, 15 pt at 12 ppi is exactly 2.5 and gives 2.
int PointsToPixels(double points, int ppi) {
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double v = std::nearbyint(points * ppi / 72.0);
    std::fesetround(saved);
    return static_cast<int>(v);
}

DrawnOutline LayerOutline(int width, int height, double angle) {
    DrawnOutline o{0, 0, width, height};
    // An angle that normalises to zero keeps the layer's own box at offset 0, 0; any other angle
    // takes the outline from the rotated geometry.
    if (imaging::NormalizedAngle(angle) == 0.0) return o;
    const imaging::RotatedGeometry g = imaging::rotatedGeometry(width, height, imaging::Turn::degrees(angle));
    return DrawnOutline{g.offsetX, g.offsetY, g.width, g.height};
}

PagePosition AnchoredPosition(const Placement& p, double widthPt, double heightPt, int pageWidthPx, int pageHeightPx,
                              const DrawnOutline& outline, int ppi) {
    const int dx = PointsToPixels(toPoints(p.x, widthPt), ppi);
    const int dy = PointsToPixels(toPoints(p.y, heightPt), ppi);
    const int left = place(horizontalPlace(p.anchor), pageWidthPx, outline.width, dx);
    const int top = place(verticalPlace(p.anchor), pageHeightPx, outline.height, dy);
    // Subtracting the outline's offset moves the layer so that its drawn outline, not its top-left
    // corner, lands at (left, top). The result may lie off the page.
    return PagePosition{left - outline.offsetX, top - outline.offsetY};
}

} // namespace cli
