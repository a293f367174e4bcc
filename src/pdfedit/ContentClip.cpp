#include "ContentClip.h"

#include <algorithm>
#include <utility>

#include "Painter.h"

namespace pdfedit {

namespace {

using Interval = std::pair<double, double>;

// The parts of [lo, hi] that the intervals (sorted by start) leave uncovered.
std::vector<Interval> Uncovered(double lo, double hi, std::vector<Interval> covered)
{
    std::sort(covered.begin(), covered.end());
    std::vector<Interval> out;
    double at = lo;
    for (const Interval& c : covered) {
        if (c.first > at)
            out.push_back({at, std::min(c.first, hi)});
        at = std::max(at, c.second);
        if (at >= hi)
            break;
    }
    if (at < hi)
        out.push_back({at, hi});
    return out;
}

} // namespace

std::vector<TUserRect> SubtractRects(const TUserRect& area, const std::vector<TUserRect>& holes)
{
    if (area.Empty())
        return {};
    // The slab edges: the area's sides and every hole side that falls inside it.
    std::vector<double> xs = {area.x0, area.x1};
    std::vector<TUserRect> cut;
    for (const TUserRect& h : holes) {
        const TUserRect c{std::max(h.x0, area.x0), std::max(h.y0, area.y0), std::min(h.x1, area.x1),
                          std::min(h.y1, area.y1)};
        if (c.Empty())
            continue;
        cut.push_back(c);
        xs.push_back(c.x0);
        xs.push_back(c.x1);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::vector<TUserRect> out;
    std::vector<Interval> previousRows;
    std::size_t previousFirst = 0;   // where the previous slab's rectangles start in `out`
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        const double left = xs[i], right = xs[i + 1];
        std::vector<Interval> covered;
        for (const TUserRect& c : cut)
            if (c.x0 <= left && c.x1 >= right)
                covered.push_back({c.y0, c.y1});
        const std::vector<Interval> rows = Uncovered(area.y0, area.y1, std::move(covered));
        if (i > 0 && rows == previousRows) {
            // The same rows as the slab to the left: widen its rectangles instead.
            for (std::size_t k = previousFirst; k < out.size(); ++k)
                out[k].x1 = right;
            continue;
        }
        previousFirst = out.size();
        for (const Interval& r : rows)
            out.push_back({left, r.first, right, r.second});
        previousRows = rows;
    }
    return out;
}

bool InsideUnion(const TUserRect& r, const std::vector<TUserRect>& holes)
{
    if (r.Empty()) {
        // A box without area (a line or a point) is inside when one hole holds it.
        for (const TUserRect& h : holes)
            if (r.x0 >= h.x0 && r.x1 <= h.x1 && r.y0 >= h.y0 && r.y1 <= h.y1)
                return true;
        return false;
    }
    return SubtractRects(r, holes).empty();
}

std::string ClipOperators(const std::vector<TUserRect>& rects)
{
    std::string out;
    for (const TUserRect& r : rects)
        out += FormatNumber(r.x0) + ' ' + FormatNumber(r.y0) + ' ' + FormatNumber(r.x1 - r.x0) + ' ' +
               FormatNumber(r.y1 - r.y0) + " re\n";
    if (rects.empty())
        out += "0 0 0 0 re\n";
    out += "W n\n";
    return out;
}

} // namespace pdfedit
