/*
 * Hands out the active UserDialogs implementation, the Qt one unless another was installed, and
 * builds two helpers on top of it: an error box for the exception being handled, and a folder
 * choice returned as a std::string ending in '/'.
 */
#include "UserDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>
#include <exception>

#include "Language.h"
#include "QtUserDialogs.h"
#include "UtilPaths.h"

namespace vmutil {

namespace {
UserDialogs* g_dialogs = nullptr;
}

// The Qt instance is created on the first call.
UserDialogs& Dialogs() {
    static QtUserDialogs qtDialogs;
    return g_dialogs ? *g_dialogs : qtDialogs;
}

void SetDialogs(UserDialogs* dialogs) { g_dialogs = dialogs; }

void ShowCurrentException(QWidget* owner) {
    QString text;
    try {
        // Rethrows the exception being handled. Outside a catch block there is none, and
        // std::terminate is called.
        throw;
    } catch (const std::exception& e) {
        text = TranslateMessage(QString::fromUtf8(e.what()));
    } catch (...) {
        text = QCoreApplication::translate(kMessageContext, "未知错误");
    }
    Dialogs().showError(owner, text);
}

void ChooseFolder(const std::string& title, const std::string& initialFolder, QWidget* owner, std::string& folderOut) {
    folderOut.clear();
    QString initial = QString::fromStdString(initialFolder);
    // A path that is not an existing folder is dropped.
    if (!initial.isEmpty() && !QFileInfo(initial).isDir()) initial.clear();
    if (!owner) owner = QApplication::activeWindow();
    const QString chosen = Dialogs().chooseFolder(owner, QString::fromStdString(title), initial);
    std::string path = Trim(chosen.toStdString());
    if (path.empty()) return;
    // "C:/out" becomes "C:/out/".
    if (path.back() != '/') path += '/';
    folderOut = path;
}

} // namespace vmutil
