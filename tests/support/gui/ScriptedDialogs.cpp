/*
 * Implements the scripted UserDialogs used by tests. Each dialog method builds a DialogCall from
 * its arguments, takes the next answer from its own queue when one is waiting, and hands the call
 * to record. record applies strict mode, appends the call to calls, then runs onCall. The five
 * single-path dialogs go through pathCall and so share the one pathAnswers queue, which they
 * consume in call order. callsOf, count and messages only read the recorded calls. clear empties
 * the record and every answer queue but keeps strict mode and onCall.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace testsupport {

using namespace vmutil;

// ADD_FAILURE marks the test failed without stopping it, so an unscripted call is still recorded
// and returned. onCall receives the element just appended to calls, not the local copy.
void ScriptedDialogs::record(DialogCall call) {
    if (!call.answered && strict_) ADD_FAILURE() << "unexpected dialog without a scripted answer: " << call.kind
                                                 << " " << call.text.toStdString();
    calls.push_back(call);
    if (onCall) onCall(calls.back());
}

// Returns copies in recording order; an unknown kind gives an empty vector rather than an error.
std::vector<DialogCall> ScriptedDialogs::callsOf(const std::string& kind) const {
    std::vector<DialogCall> out;
    for (const auto& c : calls)
        if (c.kind == kind) out.push_back(c);
    return out;
}

int ScriptedDialogs::count(const std::string& kind) const { return int(callsOf(kind).size()); }

// Only messageBox and showError calls contribute. openInViewer also keeps its path in text but is
// left out.
QStringList ScriptedDialogs::messages() const {
    QStringList out;
    for (const auto& c : calls)
        if (c.kind == "messageBox" || c.kind == "showError") out << c.text;
    return out;
}

// strict_ and onCall survive clear, so a test can reset between phases without setting them again.
void ScriptedDialogs::clear() {
    calls.clear();
    messageAnswers.clear();
    pathAnswers.clear();
    pathListAnswers.clear();
    fontAnswers.clear();
    colorAnswers.clear();
    passwordAnswers.clear();
    viewerAnswers.clear();
}

MsgResult ScriptedDialogs::messageBox(QWidget* owner, const MessageBoxRequest& request) {
    DialogCall c;
    c.kind = "messageBox";
    c.owner = owner;
    c.text = request.text;
    c.caption = request.caption;
    c.buttons = request.buttons;
    c.icon = request.icon;
    c.topMost = request.topMost;
    c.defaultButton = request.defaultButton;
    // Fallback when nothing is queued: Yes for YesNo and YesNoCancel, Retry for RetryCancel, and
    // Ok for every other button set (so an unscripted OkCancel returns Ok).
    MsgResult r = MsgResult::Ok;
    switch (request.buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: r = MsgResult::Yes; break;
    case MsgButtons::RetryCancel: r = MsgResult::Retry; break;
    default: break;
    }
    // A queued answer is returned as is, even if it is not one of the request's buttons. Only a
    // plain Ok box counts as answered without a script, so strict mode flags an unscripted
    // question but never a notice.
    if (!messageAnswers.empty()) {
        r = messageAnswers.front();
        messageAnswers.pop_front();
        c.answered = true;
    } else if (request.buttons == MsgButtons::Ok) {
        c.answered = true;   // a plain notice needs no script
    }
    record(c);
    return r;
}

// Error boxes have nothing to answer, so they never consume a queue and never trip strict mode.
void ScriptedDialogs::showError(QWidget* owner, const QString& text) {
    DialogCall c;
    c.kind = "showError";
    c.owner = owner;
    c.text = text;
    c.answered = true;
    record(c);
}

// Shared by openFile, saveFile, openPicture, savePicture and chooseFolder, so a queued path goes
// to whichever of them runs next. With the queue empty it returns an empty string, which stands
// for cancel.
QString ScriptedDialogs::pathCall(const char* kind, QWidget* owner, const FileDialogRequest& request) {
    DialogCall c;
    c.kind = kind;
    c.owner = owner;
    c.title = request.title;
    c.filter = request.filter;
    c.defaultExtension = request.defaultExtension;
    c.initialFolder = request.initialFolder;
    c.fileName = request.fileName;
    c.multiSelect = request.multiSelect;
    QString answer;
    if (!pathAnswers.empty()) {
        answer = pathAnswers.front();
        pathAnswers.pop_front();
        c.answered = true;
    }
    record(c);
    return answer;
}

QString ScriptedDialogs::openFile(QWidget* owner, const FileDialogRequest& request) {
    return pathCall("openFile", owner, request);
}

// Unlike pathCall it leaves fileName out of the record and draws from its own pathListAnswers
// queue; an empty queue gives an empty list.
QStringList ScriptedDialogs::openFiles(QWidget* owner, const FileDialogRequest& request) {
    DialogCall c;
    c.kind = "openFiles";
    c.owner = owner;
    c.title = request.title;
    c.filter = request.filter;
    c.defaultExtension = request.defaultExtension;
    c.initialFolder = request.initialFolder;
    c.multiSelect = request.multiSelect;
    QStringList answer;
    if (!pathListAnswers.empty()) {
        answer = pathListAnswers.front();
        pathListAnswers.pop_front();
        c.answered = true;
    }
    record(c);
    return answer;
}

QString ScriptedDialogs::saveFile(QWidget* owner, const FileDialogRequest& request) {
    return pathCall("saveFile", owner, request);
}

QString ScriptedDialogs::openPicture(QWidget* owner, const FileDialogRequest& request) {
    return pathCall("openPicture", owner, request);
}

QString ScriptedDialogs::savePicture(QWidget* owner, const FileDialogRequest& request) {
    return pathCall("savePicture", owner, request);
}

// The request carries only the title and initial folder, so the recorded call has an empty filter,
// extension and fileName.
QString ScriptedDialogs::chooseFolder(QWidget* owner, const QString& title, const QString& initialFolder) {
    FileDialogRequest r;
    r.title = title;
    r.initialFolder = initialFolder;
    return pathCall("chooseFolder", owner, r);
}

// The record keeps the preset as passed in, captured before any answer overwrites it. A queued
// nullopt counts as answered but returns false and leaves font untouched, as a cancelled dialog
// would.
bool ScriptedDialogs::chooseFont(QWidget* owner, WatermarkFont& font) {
    DialogCall c;
    c.kind = "chooseFont";
    c.owner = owner;
    c.font = font;
    c.color = font.color;
    bool ok = false;
    if (!fontAnswers.empty()) {
        c.answered = true;
        if (fontAnswers.front()) {
            font = *fontAnswers.front();
            ok = true;
        }
        fontAnswers.pop_front();
    }
    record(c);
    return ok;
}

bool ScriptedDialogs::chooseColor(QWidget* owner, TColor& color) {
    DialogCall c;
    c.kind = "chooseColor";
    c.owner = owner;
    c.color = color;
    bool ok = false;
    if (!colorAnswers.empty()) {
        c.answered = true;
        if (colorAnswers.front()) {
            color = *colorAnswers.front();
            ok = true;
        }
        colorAnswers.pop_front();
    }
    record(c);
    return ok;
}

// Construction installs the owned dialogs and destruction installs nullptr. After that, Dialogs()
// again yields the Qt implementation, as TheQtImplementationIsTheDefault checks.
ScopedScriptedDialogs::ScopedScriptedDialogs() { SetDialogs(&dialogs); }
ScopedScriptedDialogs::~ScopedScriptedDialogs() { SetDialogs(nullptr); }

bool ScriptedDialogs::askPassword(QWidget* owner, const PasswordRequest& request, QString& password) {
    DialogCall c;
    c.kind = "askPassword";
    c.owner = owner;
    c.fileName = request.fileName;
    c.passwordRetry = request.retry;
    // Cleared first, so a cancel or an empty queue always hands back an empty string whatever the
    // caller left in it.
    password.clear();
    bool ok = false;
    if (!passwordAnswers.empty()) {
        c.answered = true;
        if (passwordAnswers.front()) {
            password = *passwordAnswers.front();
            ok = true;
        }
        passwordAnswers.pop_front();
    }
    record(c);
    return ok;
}

// Always counted as answered. With the queue empty the viewer is reported as started, so strict
// mode never fails here.
bool ScriptedDialogs::openInViewer(QWidget* owner, const QString& path) {
    DialogCall c;
    c.kind = "openInViewer";
    c.owner = owner;
    c.text = path;
    c.answered = true;
    bool started = true;
    if (!viewerAnswers.empty()) {
        started = viewerAnswers.front();
        viewerAnswers.pop_front();
    }
    record(c);
    return started;
}

} // namespace testsupport
