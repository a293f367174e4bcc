/*
 * Captures, saves and restores top-level window geometry through frame margins. PlacementOf reads
 * a window's frame corner, client corner and size, and WritePlacement and ReadPlacement carry them
 * through an ini section. RestoreMargins chooses margins, SavedFrame turns the saved values into a
 * frame, KeepTitleBarOnScreen or ClampOnWorkArea can move it onto a work area from
 * ScreenWorkAreas, and ApplyFrame sets the client geometry through ClientForFrame. SavedFrame and
 * ClientForFrame need the same margins, since one widens client sizes into a frame and the other
 * narrows it back.
 */
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "FormState.h"
#include "IniFile.h"

namespace vmutil {

QMargins FrameMarginsOf(const QRect& frame, const QRect& client) {
    // Both rectangles use QRect's inclusive right() and bottom(), so the off-by-one cancels: frame
    // at (100,50) and client at (108,80) give left 8 and top 30.
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

bool PlausibleMargins(const QMargins& m) {
    return m.left() >= 0 && m.top() >= 0 && m.right() >= 0 && m.bottom() >= 0 && m.left() <= kMaxFrameBorder &&
           m.right() <= kMaxFrameBorder && m.bottom() <= kMaxFrameBorder && m.top() <= kMaxTitleBar;
}

QMargins RestoreMargins(const SavedPlacement& saved, const QMargins& current) {
    // All-zero margins (isNull) count as not yet reported.
    if (!current.isNull() && PlausibleMargins(current)) return current;
    if (!saved.clientTopLeft) return {};
    const QPoint d = *saved.clientTopLeft - saved.frameTopLeft;
    // Only the left border and the title bar are known; the other borders are taken as wide
    // as the left one (window managers draw them alike).
    const QMargins implied(d.x(), d.y(), d.x(), d.x());
    return PlausibleMargins(implied) ? implied : QMargins();
}

QRect SavedFrame(const SavedPlacement& saved, const QMargins& margins) {
    // Client 800x600 with margins 8, 30, 8, 8 gives an 816x638 frame at the saved frame corner.
    return QRect(saved.frameTopLeft, saved.clientSize).marginsAdded(QMargins(0, 0, margins.left() + margins.right(),
                                                                             margins.top() + margins.bottom()));
}

// Frame at (100,50), 816x638, with margins 8, 30, 8, 8 gives client (108,80), 800x600.
QRect ClientForFrame(const QRect& frame, const QMargins& margins) { return frame.marginsRemoved(margins); }

QRect BestWorkArea(const QRect& frame, const QList<QRect>& workAreas) {
    if (workAreas.isEmpty()) return frame;
    QRect best = workAreas.first();
    long long bestArea = 0;
    for (const QRect& area : workAreas) {
        const QRect common = area.intersected(frame);
        const long long size = common.isEmpty() ? 0 : (long long)common.width() * common.height();
        // Only a strictly larger overlap replaces best, so ties go to the earlier area and no
        // overlap at all leaves the first.
        if (size > bestArea) {
            bestArea = size;
            best = area;
        }
    }
    return best;
}

QRect KeepTitleBarOnScreen(const QRect& frame, int titleHeight, const QList<QRect>& workAreas) {
    if (workAreas.isEmpty()) return frame;
    const QRect area = BestWorkArea(frame, workAreas);
    // On no screen at all (its monitor is gone): the whole window onto the first work area.
    const bool lost = !area.intersects(frame);
    // Area (0,0) 1920x1040, frame at (1900,1030) 800x600, title 30: visible is 48 and below is 78.
    const int visible = lost ? frame.width() : std::min(kMinVisible, frame.width());
    const int below = lost ? frame.height() : std::max(titleHeight, 0) + kMinVisible;
    int left = frame.left();
    int top = frame.top();
    // Upper bounds first, then lower ones: a window larger than the area keeps its top-left
    // corner (and so its title bar) on the area.
    left = std::min(left, area.right() + 1 - visible);
    // For a lost frame visible is the full width, so a frame wider than the area ends with its
    // left edge at area.left().
    left = std::max(left, area.left() + visible - frame.width());
    // In the example top becomes min(1030, 962) = 962, leaving the title bar and 48 rows on the
    // area.
    top = std::min(top, area.bottom() + 1 - below);
    // Applied last, so even a frame taller than the area keeps its top, and title bar, inside it.
    top = std::max(top, area.top());
    return QRect(QPoint(left, top), frame.size());
}

QRect ClampOnWorkArea(const QRect& frame, const QRect& workArea) {
    const QPoint origin = workArea.topLeft();
    // ClampFormPlacement gets the area's width and the area moved to the origin, and its result is
    // moved back by the same offset.
    const QRect local = ClampFormPlacement(frame.translated(-origin), workArea.width(), workArea.translated(-origin));
    return local.translated(origin);
}

QList<QRect> ScreenWorkAreas() {
    QList<QRect> areas;
    // Primary first, so BestWorkArea's ties and fallback favour it.
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas << screen->availableGeometry();
    return areas;
}

SavedPlacement PlacementOf(const QWidget* window) {
    SavedPlacement p;
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    if (window->isMaximized() || window->isFullScreen()) {
        // normalGeometry is the client rectangle to return to; the frame corner is rebuilt from it
        // with the current left and top margins.
        const QRect normal = window->normalGeometry();
        const QMargins m = FrameMarginsOf(frame, client);
        p.frameTopLeft = normal.topLeft() - QPoint(m.left(), m.top());
        p.clientSize = normal.size();
        p.clientTopLeft = normal.topLeft();
        return p;
    }
    p.frameTopLeft = frame.topLeft();
    p.clientSize = client.size();
    p.clientTopLeft = client.topLeft();
    return p;
}

void WritePlacement(IniFile& ini, const std::string& section, const SavedPlacement& p) {
    ini.writeInteger(section, "left", p.frameTopLeft.x());
    ini.writeInteger(section, "top", p.frameTopLeft.y());
    ini.writeInteger(section, "width", p.clientSize.width());
    ini.writeInteger(section, "height", p.clientSize.height());
    // The client corner is written only when known, so later restores can derive margins from it.
    if (p.clientTopLeft) {
        ini.writeInteger(section, "clientLeft", p.clientTopLeft->x());
        ini.writeInteger(section, "clientTop", p.clientTopLeft->y());
    }
}

SavedPlacement ReadPlacement(const IniFile& ini, const std::string& section, const SavedPlacement& fallback) {
    SavedPlacement p;
    p.frameTopLeft = QPoint(ini.readInteger(section, "left", fallback.frameTopLeft.x()),
                            ini.readInteger(section, "top", fallback.frameTopLeft.y()));
    p.clientSize = QSize(ini.readInteger(section, "width", fallback.clientSize.width()),
                         ini.readInteger(section, "height", fallback.clientSize.height()));
    if (ini.valueExists(section, "clientLeft") && ini.valueExists(section, "clientTop")) {
        // Sentinel default: a read that yields it leaves the client corner absent, as if the keys
        // were missing.
        const int unset = -2147483647;
        const int x = ini.readInteger(section, "clientLeft", unset), y = ini.readInteger(section, "clientTop", unset);
        if (x != unset && y != unset) p.clientTopLeft = QPoint(x, y);
    }
    return p;
}

void ApplyFrame(QWidget* window, const QRect& frame, const QMargins& margins) {
    // With zero margins the client is placed exactly where the frame was meant to be.
    window->setGeometry(ClientForFrame(frame, margins));
}

} // namespace vmutil
