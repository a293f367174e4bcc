#pragma once
// Every message box, the application's error box and every open/save/folder/font/colour/
// picture dialog, and the hand-over of a written file to the desktop's viewer, go through this
// one interface. The program installs QtUserDialogs;
// tests install a scripted implementation (tests/support/gui) that answers and records.
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "TColor.h"
#include "WatermarkFont.h"

class QWidget;

namespace vmutil {

// Filters of the program's file dialogs; both cases of the extension match, so "A.PDF" is
// listed on a case-sensitive file system too.
inline constexpr const char* kPdfFilter = "*.pdf (*.pdf *.PDF)";
inline constexpr const char* kBmpFilter = "*.bmp (*.bmp *.BMP)";

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgResult { Ok, Cancel, Yes, No, Retry };
enum class MsgIcon { None, Information, Warning, Error, Question };

struct MessageBoxRequest {
    MessageBoxRequest() = default;
    MessageBoxRequest(QString text, QString caption, MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None,
                      bool topMost = false)
        : text(std::move(text)), caption(std::move(caption)), buttons(buttons), icon(icon), topMost(topMost) {}

    QString text;
    QString caption;               // "提示" for the program's notices
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    bool topMost = false;
    // The button Enter presses; unset: the box's usual one (OK, Yes, Retry). A question whose
    // "yes" cannot be undone names Cancel here.
    std::optional<MsgResult> defaultButton;
};

// The password of an encrypted file, asked before it opens.
struct PasswordRequest {
    QString fileName;              // the file, shown in the question
    bool retry = false;            // the password given before did not open it
};

struct FileDialogRequest {
    QString title;                 // empty: the dialog's default title
    QString filter;                // Qt syntax, entries separated by ";;", e.g. "*.pdf (*.pdf *.PDF)"
    QString defaultExtension;      // without dot ("pdf"); appended to a typed name without one
    QString initialFolder;
    QString fileName;              // preset file name
    bool multiSelect = false;      // openFiles only
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    virtual MsgResult messageBox(QWidget* owner, const MessageBoxRequest& request) = 0;
    // The application's error box (an error that reached a handler boundary).
    virtual void showError(QWidget* owner, const QString& text) = 0;

    // Chosen path, or empty when cancelled.
    virtual QString openFile(QWidget* owner, const FileDialogRequest& request) = 0;
    // Chosen paths in the dialog's order, empty when cancelled.
    virtual QStringList openFiles(QWidget* owner, const FileDialogRequest& request) = 0;
    // Never asks before overwriting (the commands decide). Empty when cancelled.
    virtual QString saveFile(QWidget* owner, const FileDialogRequest& request) = 0;
    // Picture open dialog (with preview where the implementation has one).
    virtual QString openPicture(QWidget* owner, const FileDialogRequest& request) = 0;
    // Picture save dialog; never asks before overwriting.
    virtual QString savePicture(QWidget* owner, const FileDialogRequest& request) = 0;
    // An existing folder, or empty when cancelled.
    virtual QString chooseFolder(QWidget* owner, const QString& title, const QString& initialFolder) = 0;
    // Font and its colour; `font` is the preset and receives the choice. False when cancelled.
    virtual bool chooseFont(QWidget* owner, WatermarkFont& font) = 0;
    // `color` is the preset and receives the choice. False when cancelled.
    virtual bool chooseColor(QWidget* owner, TColor& color) = 0;
    // The password of an encrypted file, typed masked. False when cancelled; `password` then
    // stays empty. The caller keeps the answer in memory only.
    virtual bool askPassword(QWidget* owner, const PasswordRequest& request, QString& password) = 0;
    // Opens a file the program wrote in the desktop's program for its type (a PDF viewer).
    // False when no program could be started.
    virtual bool openInViewer(QWidget* owner, const QString& path) = 0;
};

// The active implementation. Until one is set, a QtUserDialogs instance is used.
UserDialogs& Dialogs();
// Install an implementation (not owned); nullptr restores the Qt one.
void SetDialogs(UserDialogs* dialogs);

// Shows the error text of the current exception through Dialogs().showError; for catch blocks
// at handler boundaries: try { ... } catch (...) { ShowCurrentException(this); }
void ShowCurrentException(QWidget* owner);

// Asks for a folder: folderOut = the chosen folder ending in '/', or empty when cancelled.
// An initialFolder that is not an existing folder is dropped. owner nullptr = the active window.
void ChooseFolder(const std::string& title, const std::string& initialFolder, QWidget* owner,
                  std::string& folderOut);

} // namespace vmutil
