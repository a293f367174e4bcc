/*
 * Saves and restores a form's window placement and the values of its controls in an INI file. Each
 * form gets a section named after its object name, or its class name if it has none; each control
 * gets a key named after its object name. The savers and loaders walk the QObject child tree
 * recursively. They skip unnamed, "qt_" and tagged objects, and do not descend into leaf controls.
 * A nested dialog or main window is handed to its own SaveFormState/LoadFormState call, which
 * writes its own section. On loading, the saved placement is clamped onto the work area that shows
 * most of the window, and is placed again once the window manager reports its frame margins.
 */
#include "FormState.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QTabBar>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "IniFile.h"
#include "UtilPaths.h"
#include "UtilUnit.h"
#include "WindowPlacement.h"

namespace vmutil {

namespace {

// When this rectangle is not empty, WorkAreas returns it alone instead of the screens' areas;
// SetWorkAreaOverride sets it.
QRect g_workAreaOverride;

std::string Str(const QString& s) { return s.toStdString(); }
// The explicit length keeps any embedded null bytes.
QString QStr(const std::string& s) { return QString::fromUtf8(s.c_str(), int(s.size())); }

// A window of its own inside the form: saved and loaded in its own section.
bool IsChildForm(const QObject* o) {
    const auto* w = qobject_cast<const QWidget*>(o);
    // Only a top-level dialog or main window counts; any other window widget is walked as an
    // ordinary control.
    return w && w->isWindow() && (qobject_cast<const QDialog*>(w) || qobject_cast<const QMainWindow*>(w));
}

// Qt's own parts (spin box editors, tab bars, scroll area viewports) carry names "qt_...":
// never persisted, but their children (the pages of a tab widget) are the form's controls.
bool Persistable(const QObject* o) {
    const QString name = o->objectName();
    // An unnamed object has no key to store under, so it is skipped as well.
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"));
}

// Controls whose inner widgets are not the form's own (a tab bar's scroll buttons, a spin
// box's editor, a list view's scroll bars, the menus of a menu bar).
bool IsLeaf(const QObject* o) {
    // The tree walks do not descend into these, although the control itself is still saved or
    // loaded.
    return qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o) ||
           qobject_cast<const QLineEdit*>(o) || qobject_cast<const QMenu*>(o) || qobject_cast<const QMenuBar*>(o) ||
           qobject_cast<const QTabBar*>(o) || qobject_cast<const QAbstractButton*>(o) ||
           qobject_cast<const QAbstractSlider*>(o) || qobject_cast<const QAbstractItemView*>(o);
}

// A pop-up (context) menu: a QMenu not shown from a menu bar or another menu.
bool IsPopupMenu(const QMenu* menu) {
    // The widgets linked to the menu's own action are the places it is shown from. Being linked to
    // a menu bar or another menu marks a submenu, and a menu linked to nothing counts as a pop-up.
    for (QObject* user : menu->menuAction()->associatedObjects())
        if (qobject_cast<QMenuBar*>(user) || qobject_cast<QMenu*>(user)) return false;
    return true;
}

std::string SectionOf(const QWidget* form) {
    const QString name = form->objectName();
    // With the class-name fallback, two unnamed forms of the same class share one section.
    return Str(name.isEmpty() ? QString::fromLatin1(form->metaObject()->className()) : name);
}

// Reversible scrambling for password edit boxes: bytes XOR a fixed key, as hexadecimal.
const unsigned char kScrambleKey[] = {0x5A, 0xC3, 0x17, 0x9E, 0x21, 0x6B};

std::string Scramble(const std::string& plain) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Each byte is combined with the key byte at its position, the key repeating, and written
        // as two uppercase hex digits: three bytes give six characters.
        const unsigned char b = (unsigned char)plain[i] ^ kScrambleKey[i % sizeof(kScrambleKey)];
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool Unscramble(const std::string& text, std::string& plain) {
    // Odd-length text is rejected. A character that is not a hex digit (either case) also gives
    // false, possibly after part of plain has been filled.
    if (text.size() % 2) return false;
    plain.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int v = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[i + std::size_t(k)];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else return false;
            v = v * 16 + d;
        }
        // (i / 2) is the byte position, matching the key index used in Scramble.
        plain += char((unsigned char)v ^ kScrambleKey[(i / 2) % sizeof(kScrambleKey)]);
    }
    return true;
}

void SaveComponent(QObject* o, IniFile& ini, const std::string& sec) {
    const std::string key = Str(o->objectName());
    if (auto* e = qobject_cast<QLineEdit*>(o)) {
        // Any echo mode other than Normal (password-style boxes) is stored scrambled.
        if (e->echoMode() == QLineEdit::Normal) ini.writeString(sec, key, Str(e->text()));
        else ini.writeString(sec, key, Scramble(Str(e->text())));
    }
    if (auto* s = qobject_cast<QSpinBox*>(o)) ini.writeString(sec, key, std::to_string(s->value()));
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        // A fixed list is stored by index, an editable one by its text.
        if (!c->isEditable()) ini.writeInteger(sec, key, c->currentIndex());
        else ini.writeString(sec, key, Str(c->currentText()));
    }
    if (auto* c = qobject_cast<QCheckBox*>(o)) ini.writeBool(sec, key, c->isChecked());
    if (auto* r = qobject_cast<QRadioButton*>(o)) ini.writeBool(sec, key, r->isChecked());
    if (auto* t = qobject_cast<QToolButton*>(o)) ini.writeString(sec, key, Str(t->toolTip()));
    if (auto* s = qobject_cast<QSlider*>(o)) ini.writeInteger(sec, key, s->value());
    if (auto* d = qobject_cast<ColorDialogHolder*>(o)) {
        ini.writeInteger(sec, key, d->color());
        // Colour holders and zoom views return at once, so no later branch runs for them.
        return;
    }
    if (auto* v = dynamic_cast<PersistentZoomView*>(o)) {
        ini.writeFloat(sec, key, v->zoomPercent());
        return;
    }
    // Each named, non-separator action gets a key made of the menu's name, an underscore and the
    // action's name, e.g. "viewMenu_grid".
    if (auto* m = qobject_cast<QMenu*>(o); m && IsPopupMenu(m)) {
        for (QAction* a : m->actions()) {
            if (a->isSeparator() || a->objectName().isEmpty()) continue;
            ini.writeBool(sec, key + "_" + Str(a->objectName()), a->isChecked());
        }
    }
    if (auto* t = qobject_cast<QTabWidget*>(o)) ini.writeInteger(sec, key, t->currentIndex());
}

void LoadComponent(QObject* o, IniFile& ini, const std::string& sec) {
    const std::string key = Str(o->objectName());
    if (auto* e = qobject_cast<QLineEdit*>(o)) {
        if (e->echoMode() == QLineEdit::Normal) {
            // The control's current value is the default, so a missing key leaves it unchanged.
            e->setText(QStr(ini.readString(sec, key, Str(e->text()))));
        } else {
            // The stored text is trimmed; an empty or malformed value leaves the box unchanged.
            const std::string stored = Trim(ini.readString(sec, key, std::string()));
            std::string plain;
            if (!stored.empty() && Unscramble(stored, plain)) e->setText(QStr(plain));
        }
    }
    if (auto* s = qobject_cast<QSpinBox*>(o)) {
        int v;
        // setValue clamps into the box's range; text that is no number leaves the box alone.
        if (IniFile::ParseInteger(ini.readString(sec, key, std::to_string(s->value())), v)) s->setValue(v);
    }
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        if (!c->isEditable()) {
            int v = ini.readInteger(sec, key, c->currentIndex());
            // A saved -1 (no selection) selects the first item. An index outside the list, such as
            // 5 in a list of 3, is ignored.
            if (v == -1) v = 0;
            if (v >= 0 && v < c->count()) c->setCurrentIndex(v);
        } else {
            c->setEditText(QStr(ini.readString(sec, key, Str(c->currentText()))));
        }
    }
    if (auto* c = qobject_cast<QCheckBox*>(o)) c->setChecked(ini.readBool(sec, key, c->isChecked()));
    if (auto* r = qobject_cast<QRadioButton*>(o)) r->setChecked(ini.readBool(sec, key, r->isChecked()));
    if (auto* s = qobject_cast<QSlider*>(o)) s->setValue(ini.readInteger(sec, key, s->value()));
    if (auto* d = qobject_cast<ColorDialogHolder*>(o)) {
        d->setColor(ini.readInteger(sec, key, d->color()));
        return;
    }
    if (auto* v = dynamic_cast<PersistentZoomView*>(o)) {
        // The current zoom is read before clearView and used as the default when nothing is
        // stored.
        const double current = v->zoomPercent();
        v->clearView();
        v->setZoomPercent(ini.readFloat(sec, key, current));
        return;
    }
    if (auto* m = qobject_cast<QMenu*>(o); m && IsPopupMenu(m)) {
        for (QAction* a : m->actions()) {
            if (a->isSeparator() || a->objectName().isEmpty()) continue;
            a->setChecked(ini.readBool(sec, key + "_" + Str(a->objectName()), a->isChecked()));
        }
    }
}

void SaveChildren(QObject* parent, IniFile& ini, const std::string& sec, const std::string& path, int skipTag) {
    for (QObject* o : parent->children()) {
        if (IsChildForm(o)) {
            // The nested call opens its own IniFile on the same path. Flushing first lets it see
            // this walk's writes, and reloading afterwards keeps this object from writing over the
            // nested section later.
            ini.flush();
            SaveFormState(static_cast<QWidget*>(o), path, skipTag);
            ini.reload();
            continue;
        }
        // Tag 0 is what untagged objects report, so a skipTag of 0 skips every untagged object.
        if (Persistable(o) && ComponentTag(o) != skipTag) SaveComponent(o, ini, sec);
        // The walk descends even when the object itself is not saved, so the pages under an
        // unnamed or "qt_" container are still reached.
        if (!IsLeaf(o)) SaveChildren(o, ini, sec, path, skipTag);
    }
}

void LoadChildren(QObject* parent, IniFile& ini, const std::string& sec, const std::string& path,
                  bool restorePosition, int skipTag) {
    for (QObject* o : parent->children()) {
        const bool skip = !Persistable(o) || ComponentTag(o) == skipTag;
        if (!skip && IsChildForm(o)) {
            // Loading only reads, so no flush or reload is needed around the nested call.
            LoadFormState(static_cast<QWidget*>(o), path, restorePosition, skipTag);
            continue;
        }
        // A nested form that is skipped is neither loaded nor descended into.
        if (IsChildForm(o)) continue;
        if (!skip) LoadComponent(o, ini, sec);
        if (!IsLeaf(o)) LoadChildren(o, ini, sec, path, restorePosition, skipTag);
    }
}

QList<QRect> WorkAreas() {
    if (!g_workAreaOverride.isEmpty()) return {g_workAreaOverride};
    QList<QRect> areas = ScreenWorkAreas();
    // When no screen reports a work area, 1024×768 at the origin is used.
    if (areas.isEmpty()) areas << QRect(0, 0, 1024, 768);
    return areas;
}

} // namespace

// A missing property converts to 0, as does a null object.
int ComponentTag(const QObject* object) { return object ? object->property(kTagProperty).toInt() : 0; }
void SetComponentTag(QObject* object, int tag) { object->setProperty(kTagProperty, tag); }

ColorDialogHolder::ColorDialogHolder(QObject* parent, TColor color) : QObject(parent), color_(color) {}

void SetWorkAreaOverride(const QRect& workArea) { g_workAreaOverride = workArea; }

// Width is held within [100, M] and height within [80, work-area height]. left is at least
// (work-area width − M)/2. Example: work area 1920×1040, M 1600, r (1700,1100,800,500) gives left
// 1600 − 800 = 800 and top 1040 − 500 = 540. Only the work area's size is used, not its position.
QRect ClampFormPlacement(QRect r, int maximisedWidth, const QRect& workArea) {
    const int M = maximisedWidth;
    int left = r.x(), top = r.y(), width = r.width(), height = r.height();
    if (width > M) width = M;
    if (width < 100) width = 100;
    if (height > workArea.height()) height = workArea.height();
    if (height < 80) height = 80;
    const int m = (workArea.width() - M) / 2;
    if (left < m) left = m;
    if (left >= M) left = M - width;
    if (top < 0) top = 0;
    if (top >= workArea.height()) top = workArea.height() - height;
    return QRect(left, top, width, height);
}

void SaveFormState(QWidget* form, const std::string& iniPath, int skipTag) {
    if (!form) return;
    PumpMessages();
    const std::string path = ResolveIniPath(iniPath);
    {
        // The block closes the IniFile before the final PumpMessages.
        IniFile ini(path);
        const std::string sec = SectionOf(form);
        // Only a top-level window has a placement to store.
        if (form->isWindow()) WritePlacement(ini, sec, PlacementOf(form));
        SaveChildren(form, ini, sec, path, skipTag);
        ini.flush();
    }
    PumpMessages();
}

void LoadFormState(QWidget* form, const std::string& iniPath, bool restorePosition, int skipTag) {
    if (!form) return;
    const std::string path = ResolveIniPath(iniPath);
    IniFile ini(path);
    const std::string sec = SectionOf(form);
    // Placement is restored only for a window that is not skipped by its tag, and only when the
    // caller asks for it.
    if (form->isWindow() && ComponentTag(form) != skipTag && restorePosition) {
        const SavedPlacement saved = ReadPlacement(ini, sec, PlacementOf(form));
        const QMargins margins = RestoreMargins(saved, FrameMarginsOf(form->frameGeometry(), form->geometry()));
        // The size rules apply to the client size, the position rules to the frame's corner, on
        // the screen that shows most of the window.
        const QList<QRect> areas = WorkAreas();
        // The work area is chosen from the saved frame, i.e. the client rectangle grown by the
        // margins.
        const QRect area = BestWorkArea(SavedFrame(saved, margins), areas);
        const QRect r = ClampOnWorkArea(QRect(saved.frameTopLeft, saved.clientSize), area);
        // The client rectangle clamped on that area is grown back into a frame, and the title bar
        // is kept on the area.
        const QRect frame = KeepTitleBarOnScreen(
            QRect(r.topLeft(), r.size().grownBy(margins)), margins.top(), {area});
        ApplyFrame(form, frame, margins);
        // A window shown a moment ago may still be taking its frame: the margins read now can be
        // half known (seen under openbox on a busy machine: the title bar not yet counted), which
        // puts the frame one title bar too high. Once the window manager has settled, a frame
        // that is not where it was asked to be is placed again with the margins known then.
        if (form->isVisible()) {
            // The guard becomes null if the form is destroyed before the timer fires.
            QPointer<QWidget> guard(form);
            QTimer::singleShot(300, form, [guard, frame] {
                if (!guard) return;
                const QMargins now = FrameMarginsOf(guard->frameGeometry(), guard->geometry());
                // The frame is placed again only when the margins are known and plausible and the
                // frame is not at the requested corner; otherwise it stays as it is.
                if (!now.isNull() && PlausibleMargins(now) && guard->frameGeometry().topLeft() != frame.topLeft())
                    ApplyFrame(guard, frame, now);
            });
        }
    }
    PumpMessages();
    // The controls are loaded after the placement step.
    LoadChildren(form, ini, sec, path, restorePosition, skipTag);
}

} // namespace vmutil
