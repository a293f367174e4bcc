#pragma once
// UserDialogs over Qt's standard dialogs: QMessageBox, QFileDialog (no overwrite prompt),
// QFontDialog with a colour button beside it (the choice returns font and colour),
// QColorDialog, a masked line edit for passwords, and QDesktopServices for the viewer.
#include <memory>

#include "UserDialogs.h"

class QFont;
class QMessageBox;

namespace vmutil {

// A message box as messageBox() shows it (not yet shown): wide enough for its whole title.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const MessageBoxRequest& request);
// The width a box needs so that the window manager shows `title` whole.
int TitleFittingWidth(const QString& title, const QFont& titleFont);

class QtUserDialogs : public UserDialogs {
public:
    MsgResult messageBox(QWidget* owner, const MessageBoxRequest& request) override;
    void showError(QWidget* owner, const QString& text) override;
    QString openFile(QWidget* owner, const FileDialogRequest& request) override;
    QStringList openFiles(QWidget* owner, const FileDialogRequest& request) override;
    QString saveFile(QWidget* owner, const FileDialogRequest& request) override;
    QString openPicture(QWidget* owner, const FileDialogRequest& request) override;
    QString savePicture(QWidget* owner, const FileDialogRequest& request) override;
    QString chooseFolder(QWidget* owner, const QString& title, const QString& initialFolder) override;
    bool chooseFont(QWidget* owner, WatermarkFont& font) override;
    bool chooseColor(QWidget* owner, TColor& color) override;
    bool askPassword(QWidget* owner, const PasswordRequest& request, QString& password) override;
    bool openInViewer(QWidget* owner, const QString& path) override;
};

} // namespace vmutil
