#pragma once
// Saving and restoring the values of a window's controls in an ini file. Section = the
// window's objectName; key = each control's objectName. The controls are visited in the
// window's own order (its object tree, depth first, children in creation order); a child
// window (QDialog / QMainWindow) is handled as a window of its own, in its own section.
//
// By kind (a class or one derived from it; several rows may apply, checked in this order):
//   the window                  "left","top" (the frame's corner), "width","height" (the client
//                               size), "clientLeft","clientTop" (see WindowPlacement.h); read
//                               only with restorePosition, clamped by ClampFormPlacement on the
//                               screen showing most of it, title bar kept on that screen
//   QLineEdit (Normal echo)     text
//   QLineEdit (password echo)   text, scrambled reversibly (value read back trimmed; an
//                               unscrambling error is ignored)
//   QSpinBox                    value as text; read back through the box's range (clamped)
//   QComboBox (not editable)    item index (-1 read as 0); editable: its text
//   QCheckBox                   checked, "1"/"0"
//   QRadioButton                checked
//   QToolButton                 its tool tip (the hint); never read back
//   QSlider                     value
//   ColorDialogHolder           colour as an integer; ends the handling of the object
//   PersistentZoomView          zoom in percent (floating point); loading first clears the
//                               view; ends the handling of the object
//   QMenu used as a pop-up      for each action of its first level that has an objectName:
//   (not in a menu bar or menu) key popupName + "_" + actionName, checked state
//   QTabWidget                  index of the current tab; never read back
// Anything else (labels, panels, push buttons, list views, actions, menu-bar menus, ...) is
// neither written nor read. Objects without an objectName, or whose names start with "qt_"
// (Qt's own parts), are skipped, as are objects whose tag equals skipTag (the window's own
// tag only matters for its position keys: they are written whatever its tag).
// Restoring a value that differs from the current one emits the control's change signal
// exactly as a user edit does.
#include <QObject>
#include <QRect>
#include <string>
#include "TColor.h"

class QWidget;

namespace vmutil {

// A widget's component tag: a number a form gives a widget so that saving and restoring the
// form state can skip the widgets carrying a given tag; kept as the dynamic property "vmTag"
// (0 when unset).
inline constexpr const char* kTagProperty = "vmTag";
int ComponentTag(const QObject* object);
void SetComponentTag(QObject* object, int tag);

// A colour dialog component: a non-visual object holding the chosen colour (the program
// shows the dialog through UserDialogs and keeps the result here).
class ColorDialogHolder : public QObject {
    Q_OBJECT
public:
    explicit ColorDialogHolder(QObject* parent = nullptr, TColor color = clBlack);
    TColor color() const { return color_; }
    void setColor(TColor color) { color_ = color; }
private:
    TColor color_;
};

// Implemented by a page view that keeps its zoom across runs (multiple inheritance with the
// QWidget class; found by dynamic_cast).
class PersistentZoomView {
public:
    virtual ~PersistentZoomView() = default;
    virtual double zoomPercent() const = 0;
    virtual void setZoomPercent(double percent) = 0;
    virtual void clearView() = 0;
};

// iniPath: "" = DefaultIniPath(); a bare file name resolves into the configuration folder.
void SaveFormState(QWidget* form, const std::string& iniPath, int skipTag);
void LoadFormState(QWidget* form, const std::string& iniPath, bool restorePosition, int skipTag);

// The placement rules for a restored window: maximisedWidth M, work area A.
//   width > M -> M; width < 100 -> 100; height > A.height -> A.height; height < 80 -> 80;
//   m = (A.width - M) / 2 (truncated): left < m -> m; left >= M -> M - width;
//   top < 0 -> 0; top >= A.height -> A.height - height.
QRect ClampFormPlacement(QRect stored, int maximisedWidth, const QRect& workArea);

// Screen geometry used by LoadFormState: the screens' available geometries, unless a test sets
// one work area (an empty rect restores the screens).
void SetWorkAreaOverride(const QRect& workArea);

} // namespace vmutil
