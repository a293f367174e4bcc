#pragma once
// A UserDialogs for tests: every call is recorded; answers come from queues the test fills
// beforehand. When a queue is empty the call gets the "cancel" answer (message boxes: Ok /
// the first button) and, with strict() on, the test fails (ADD_FAILURE). No real dialog is
// ever shown. Install it for a scope with ScopedScriptedDialogs.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "UserDialogs.h"

namespace testsupport {

struct DialogCall {
    std::string kind;        // "messageBox", "showError", "openFile", "openFiles", "saveFile",
                             // "openPicture", "savePicture", "chooseFolder", "chooseFont", "chooseColor",
                             // "askPassword", "openInViewer" (text: the path)
    QWidget* owner = nullptr;
    QString text;            // message / error text
    QString caption;         // message box caption
    vmutil::MsgButtons buttons = vmutil::MsgButtons::Ok;
    vmutil::MsgIcon icon = vmutil::MsgIcon::None;
    bool topMost = false;
    QString title;           // file / folder dialog title
    QString filter;
    QString defaultExtension;
    QString initialFolder;
    QString fileName;
    bool multiSelect = false;
    vmutil::WatermarkFont font;       // preset of chooseFont
    vmutil::TColor color = 0;         // preset of chooseColor
    std::optional<vmutil::MsgResult> defaultButton;   // message box: the button Enter presses
    bool passwordRetry = false;       // askPassword: asked again after a wrong password
    bool answered = false;            // false when the queue was empty
};

class ScriptedDialogs : public vmutil::UserDialogs {
public:
    // Answers, consumed in order by the matching calls.
    void answerMessage(vmutil::MsgResult r) { messageAnswers.push_back(r); }
    // For openFile, saveFile, openPicture, savePicture and chooseFolder; "" = cancel.
    void answerPath(const QString& path) { pathAnswers.push_back(path); }
    void answerPaths(const QStringList& paths) { pathListAnswers.push_back(paths); }
    // std::nullopt = cancel.
    void answerFont(std::optional<vmutil::WatermarkFont> f) { fontAnswers.push_back(f); }
    void answerColor(std::optional<vmutil::TColor> c) { colorAnswers.push_back(c); }
    // std::nullopt = cancel.
    void answerPassword(std::optional<QString> p) { passwordAnswers.push_back(p); }
    // Whether openInViewer reports that a viewer started (unscripted: it did). No viewer is
    // ever started.
    void answerViewer(bool started) { viewerAnswers.push_back(started); }

    // Fail the test when a call finds no answer queued.
    void setStrict(bool on) { strict_ = on; }
    // Called with each call as it happens (after it is recorded, before it returns), so a
    // test can act while the "dialog is open".
    std::function<void(const DialogCall&)> onCall;

    std::vector<DialogCall> calls;
    std::vector<DialogCall> callsOf(const std::string& kind) const;
    int count(const std::string& kind) const;
    // Texts of every message box and error box, in order.
    QStringList messages() const;
    void clear();

    std::deque<vmutil::MsgResult> messageAnswers;
    std::deque<QString> pathAnswers;
    std::deque<QStringList> pathListAnswers;
    std::deque<std::optional<vmutil::WatermarkFont>> fontAnswers;
    std::deque<std::optional<vmutil::TColor>> colorAnswers;
    std::deque<std::optional<QString>> passwordAnswers;
    std::deque<bool> viewerAnswers;

    vmutil::MsgResult messageBox(QWidget* owner, const vmutil::MessageBoxRequest& request) override;
    void showError(QWidget* owner, const QString& text) override;
    QString openFile(QWidget* owner, const vmutil::FileDialogRequest& request) override;
    QStringList openFiles(QWidget* owner, const vmutil::FileDialogRequest& request) override;
    QString saveFile(QWidget* owner, const vmutil::FileDialogRequest& request) override;
    QString openPicture(QWidget* owner, const vmutil::FileDialogRequest& request) override;
    QString savePicture(QWidget* owner, const vmutil::FileDialogRequest& request) override;
    QString chooseFolder(QWidget* owner, const QString& title, const QString& initialFolder) override;
    bool chooseFont(QWidget* owner, vmutil::WatermarkFont& font) override;
    bool chooseColor(QWidget* owner, vmutil::TColor& color) override;
    bool askPassword(QWidget* owner, const vmutil::PasswordRequest& request, QString& password) override;
    bool openInViewer(QWidget* owner, const QString& path) override;

private:
    QString pathCall(const char* kind, QWidget* owner, const vmutil::FileDialogRequest& request);
    void record(DialogCall call);
    bool strict_ = false;
};

// Installs a ScriptedDialogs for the lifetime of the guard, then restores the previous one.
class ScopedScriptedDialogs {
public:
    ScopedScriptedDialogs();
    ~ScopedScriptedDialogs();
    ScriptedDialogs& operator*() { return dialogs; }
    ScriptedDialogs* operator->() { return &dialogs; }
    ScriptedDialogs dialogs;
};

} // namespace testsupport
