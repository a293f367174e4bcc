#pragma once
// Where a top-level window stands on the desktop, saved in an ini section and put back exactly.
//
// A window has two rectangles: its frame (title bar and borders, drawn by the window manager)
// and its client area (what the program draws). "left" and "top" hold the frame's top-left
// corner, "width" and "height" the client size, and "clientLeft" / "clientTop" the client's
// top-left corner. Restoring sets the client geometry, which the window manager honours
// exactly; a frame position handed to the window system before the window manager has told us
// the frame's size lands the client where the frame was meant to be, and the window climbs by
// one title bar per run. The saved frame margins (client corner minus frame corner) stand in
// while the current ones are not known yet.
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <optional>
#include <string>

class QWidget;

namespace vmutil {

class IniFile;

struct SavedPlacement {
    QPoint frameTopLeft;
    QSize clientSize;
    std::optional<QPoint> clientTopLeft;   // absent in files written before it was kept
};

// The margins of the frame around the client area (title bar = top).
QMargins FrameMarginsOf(const QRect& frame, const QRect& client);

// Frame margins a window manager could have drawn: none negative, borders up to kMaxFrameBorder
// and a title bar up to kMaxTitleBar pixels. Others come from keys edited apart or from a frame
// read while the window manager was still framing the window, and are not used.
inline constexpr int kMaxFrameBorder = 64;
inline constexpr int kMaxTitleBar = 200;
bool PlausibleMargins(const QMargins& margins);

// The frame margins to restore with: the window's current ones when the window manager has
// reported them (not all zero, plausible), else those implied by the saved corners when
// plausible, else none.
QMargins RestoreMargins(const SavedPlacement& saved, const QMargins& current);

// The frame rectangle a saved placement describes, for a frame with the given margins.
QRect SavedFrame(const SavedPlacement& saved, const QMargins& margins);

// The client geometry that puts the frame exactly at `frame`.
QRect ClientForFrame(const QRect& frame, const QMargins& margins);

// Moves a frame so that its title bar (the top titleHeight rows) lies on a work area and some of
// the window shows: on the work area holding most of the frame, the top is kept between the
// area's top and a title bar plus kMinVisible above its bottom, and at least kMinVisible columns
// (the whole width of a narrower window) stay inside it. A frame no work area shows (its monitor
// was unplugged) is moved wholly onto the first work area, as far as it fits. The size is kept;
// a frame that already satisfies this is returned as it is.
inline constexpr int kMinVisible = 48;
QRect KeepTitleBarOnScreen(const QRect& frame, int titleHeight, const QList<QRect>& workAreas);

// ClampFormPlacement (the dialogs' placement rules) assumes a work area at the origin; this
// applies it on any work area by moving into that area's coordinates and back.
QRect ClampOnWorkArea(const QRect& frame, const QRect& workArea);

// The work area that holds most of `frame`, or the first one when none holds any of it.
QRect BestWorkArea(const QRect& frame, const QList<QRect>& workAreas);

// The available geometries of the screens present, the primary screen first.
QList<QRect> ScreenWorkAreas();

// What a window would save now: its frame corner, client corner and size. For a maximised or
// full-screen window, the normal geometry it returns to.
SavedPlacement PlacementOf(const QWidget* window);

// Ini keys: left, top, width, height, clientLeft, clientTop.
void WritePlacement(IniFile& ini, const std::string& section, const SavedPlacement& placement);
// Fields missing from the section keep the values of `fallback`; clientTopLeft stays absent
// unless both client keys are there.
SavedPlacement ReadPlacement(const IniFile& ini, const std::string& section, const SavedPlacement& fallback);

// Sets the window's client geometry so that its frame stands at `frame` (margins as given).
void ApplyFrame(QWidget* window, const QRect& frame, const QMargins& margins);

} // namespace vmutil
