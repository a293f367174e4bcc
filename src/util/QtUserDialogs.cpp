#include "QtUserDialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <memory>
#include <algorithm>
#include <QApplication>
#include <QSpacerItem>
#include <QScreen>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "WatermarkFontQt.h"

namespace vmutil {

namespace {

QMessageBox::StandardButtons ToQtButtons(MsgButtons b) {
    switch (b) {
    case MsgButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MsgButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MsgButtons::Ok: break;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon ToQtIcon(MsgIcon i) {
    switch (i) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The typed name gets the default extension when it has none, so "report" is saved as
// "report.pdf"; a name that already has an extension is kept as typed.
QString WithDefaultExtension(const QString& path, const QString& ext) {
    if (path.isEmpty() || ext.isEmpty()) return path;
    if (!QFileInfo(path).suffix().isEmpty()) return path;
    return path + QLatin1Char('.') + ext;
}

QStringList RunFileDialog(QWidget* owner, const FileDialogRequest& r, QFileDialog::AcceptMode accept,
                          QFileDialog::FileMode mode) {
    QFileDialog dlg(owner, r.title, r.initialFolder, r.filter);
    dlg.setAcceptMode(accept);
    dlg.setFileMode(mode);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!r.defaultExtension.isEmpty()) dlg.setDefaultSuffix(r.defaultExtension);
    if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
    if (dlg.exec() != QDialog::Accepted) return {};
    QStringList files = dlg.selectedFiles();
    if (accept == QFileDialog::AcceptSave)
        for (QString& f : files) f = WithDefaultExtension(f, r.defaultExtension);
    return files;
}

QMessageBox::StandardButton ToQtButton(MsgResult r) {
    switch (r) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::Retry: return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
}

QString FirstOf(const QStringList& l) { return l.isEmpty() ? QString() : l.first(); }

void PaintSwatch(QPushButton* button, const QColor& c) {
    QPixmap pm(16, 16);
    pm.fill(c);
    button->setIcon(QIcon(pm));
}

} // namespace

int TitleFittingWidth(const QString& title, const QFont& titleFont) {
    // The window manager draws the title with its own font beside its buttons: room for three
    // buttons and the frame's margins, and the text measured a little wide.
    const int text = QFontMetrics(titleFont).horizontalAdvance(title);
    return text + text / 8 + 160;
}

static void FitTitle(QMessageBox& box) {
    // QMessageBox sizes itself to its text and buttons only, so a short text under a long title
    // gets the title elided ("N… ce"). A spacer across the layout's last row widens it; the box
    // stays no wider than the screen allows.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    int width = TitleFittingWidth(box.windowTitle(), QApplication::font("QMdiSubWindowTitleBar"));
    if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() * 3 / 4);
    const QMargins m = grid->contentsMargins();
    grid->addItem(new QSpacerItem(std::max(0, width - m.left() - m.right()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* owner, const MessageBoxRequest& request) {
    auto box = std::make_unique<QMessageBox>(ToQtIcon(request.icon), request.caption, request.text,
                                             ToQtButtons(request.buttons), owner);
    if (request.topMost) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (request.defaultButton) box->setDefaultButton(ToQtButton(*request.defaultButton));
    FitTitle(*box);
    return box;
}

MsgResult QtUserDialogs::messageBox(QWidget* owner, const MessageBoxRequest& request) {
    const std::unique_ptr<QMessageBox> made = MakeMessageBox(owner, request);
    QMessageBox& box = *made;
    const int r = box.exec();
    switch (r) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Retry: return MsgResult::Retry;
    default: break;
    }
    return request.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Cancel;
}

void QtUserDialogs::showError(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, owner);
    FitTitle(box);
    box.exec();
}

QString QtUserDialogs::openFile(QWidget* owner, const FileDialogRequest& request) {
    return FirstOf(RunFileDialog(owner, request, QFileDialog::AcceptOpen, QFileDialog::ExistingFile));
}

QStringList QtUserDialogs::openFiles(QWidget* owner, const FileDialogRequest& request) {
    return RunFileDialog(owner, request, QFileDialog::AcceptOpen,
                         request.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

QString QtUserDialogs::saveFile(QWidget* owner, const FileDialogRequest& request) {
    return FirstOf(RunFileDialog(owner, request, QFileDialog::AcceptSave, QFileDialog::AnyFile));
}

QString QtUserDialogs::openPicture(QWidget* owner, const FileDialogRequest& request) {
    // Qt's own file dialog with a preview of the picture under the cursor beside the list.
    QFileDialog dlg(owner, request.title, request.initialFolder, request.filter);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (!request.fileName.isEmpty()) dlg.selectFile(request.fileName);
    auto* preview = new QLabel(&dlg);
    preview->setObjectName(QStringLiteral("picturePreview"));
    preview->setFixedSize(180, 180);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
        grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dlg, &QFileDialog::currentChanged, preview, [preview](const QString& path) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && size.width() > 0 && size.height() > 0)
            reader.setScaledSize(size.scaled(QSize(170, 170), Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        const QImage image = reader.read();
        if (image.isNull()) preview->clear();
        else preview->setPixmap(QPixmap::fromImage(image));
    });
    if (dlg.exec() != QDialog::Accepted) return QString();
    return FirstOf(dlg.selectedFiles());
}

QString QtUserDialogs::savePicture(QWidget* owner, const FileDialogRequest& request) {
    return FirstOf(RunFileDialog(owner, request, QFileDialog::AcceptSave, QFileDialog::AnyFile));
}

QString QtUserDialogs::chooseFolder(QWidget* owner, const QString& title, const QString& initialFolder) {
    return QFileDialog::getExistingDirectory(owner, title, initialFolder, QFileDialog::ShowDirsOnly);
}

bool QtUserDialogs::chooseFont(QWidget* owner, WatermarkFont& font) {
    // Qt's font dialog has no colour; the font choice returns font and colour, so the font
    // dialog is shown as a panel with a colour button beside it.
    QDialog dlg(owner);
    dlg.setWindowTitle(QCoreApplication::translate("QtUserDialogs", "字体"));
    auto* layout = new QVBoxLayout(&dlg);
    // The dialog lists sizes in points: the pixel height is shown as the point size it is at
    // the font's pixels per inch (13 px at 96 is 9.75 pt).
    QFont preset = ToQFont(font);
    if (preset.pixelSize() > 0)
        preset.setPointSizeF(preset.pixelSize() * 72.0 / (font.pixelsPerInch > 0 ? font.pixelsPerInch : 96));
    auto* fontPanel = new QFontDialog(preset, &dlg);
    fontPanel->setWindowFlags(Qt::Widget);
    fontPanel->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // What the dialog shows for the preset; OK with this unchanged hands the preset back as it
    // was (the dialog's own rounding of sizes and style names must not change the font).
    const QFont shownPreset = fontPanel->currentFont();
    layout->addWidget(fontPanel);
    auto* row = new QHBoxLayout;
    auto* colourLabel = new QLabel(QCoreApplication::translate("QtUserDialogs", "颜色:"), &dlg);
    auto* colourButton = new QPushButton(QCoreApplication::translate("QtUserDialogs", "选择颜色..."), &dlg);
    colourButton->setObjectName(QStringLiteral("fontColorButton"));
    QColor colour = ToQColor(font.color);
    TColor chosenColor = font.color;   // kept as is (a system colour stays one) unless changed
    PaintSwatch(colourButton, colour);
    QObject::connect(colourButton, &QPushButton::clicked, &dlg, [&] {
        const QColor c = QColorDialog::getColor(colour, &dlg);
        if (c.isValid()) {
            colour = c;
            chosenColor = FromQColor(c);
            PaintSwatch(colourButton, colour);
        }
    });
    row->addWidget(colourLabel);
    row->addWidget(colourButton);
    row->addStretch(1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    if (dlg.exec() != QDialog::Accepted) return false;
    if (fontPanel->currentFont() != shownPreset) font = FromQFont(fontPanel->currentFont(), font);
    font.color = chosenColor;
    return true;
}

bool QtUserDialogs::chooseColor(QWidget* owner, TColor& color) {
    const QColor c = QColorDialog::getColor(ToQColor(color), owner);
    if (!c.isValid()) return false;
    color = FromQColor(c);
    return true;
}

bool QtUserDialogs::askPassword(QWidget* owner, const PasswordRequest& request, QString& password) {
    password.clear();
    QDialog dlg(owner);
    dlg.setWindowTitle(QCoreApplication::translate("QtUserDialogs", "输入密码"));
    auto* layout = new QVBoxLayout(&dlg);
    auto* file = new QLabel(request.fileName, &dlg);
    file->setTextFormat(Qt::PlainText);
    file->setWordWrap(true);
    layout->addWidget(file);
    if (request.retry) {
        auto* wrong = new QLabel(QCoreApplication::translate("QtUserDialogs", "密码不正确,请重新输入。"), &dlg);
        wrong->setObjectName(QStringLiteral("passwordWrong"));
        wrong->setStyleSheet(QStringLiteral("color: #B00000"));
        layout->addWidget(wrong);
    }
    layout->addWidget(new QLabel(QCoreApplication::translate("QtUserDialogs", "此pdf文件有密码保护,请输入打开密码:"), &dlg));
    auto* edit = new QLineEdit(&dlg);
    edit->setObjectName(QStringLiteral("passwordEdit"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumWidth(320);
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    layout->addWidget(buttons);
    edit->setFocus();
    if (dlg.exec() != QDialog::Accepted) return false;
    password = edit->text();
    // The text leaves the edit box as soon as it is read.
    edit->clear();
    return true;
}

bool QtUserDialogs::openInViewer(QWidget*, const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace vmutil
