#include "QtUserDialogs.h"
namespace vmutil {
MsgResult QtUserDialogs::messageBox(QWidget*, const MessageBoxRequest&) { return MsgResult::Ok; }
void QtUserDialogs::showError(QWidget*, const QString&) {}
QString QtUserDialogs::openFile(QWidget*, const FileDialogRequest&) { return {}; }
QStringList QtUserDialogs::openFiles(QWidget*, const FileDialogRequest&) { return {}; }
QString QtUserDialogs::saveFile(QWidget*, const FileDialogRequest&) { return {}; }
QString QtUserDialogs::openPicture(QWidget*, const FileDialogRequest&) { return {}; }
QString QtUserDialogs::savePicture(QWidget*, const FileDialogRequest&) { return {}; }
QString QtUserDialogs::chooseFolder(QWidget*, const QString&, const QString&) { return {}; }
bool QtUserDialogs::chooseFont(QWidget*, WatermarkFont&) { return false; }
bool QtUserDialogs::chooseColor(QWidget*, TColor&) { return false; }
}
