// UserDialogs plumbing: the active implementation, the folder choice, errors at handler
// boundaries, and the Qt implementation driven without blocking.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "GuiTestApp.h"
#include "QtUserDialogs.h"
#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "UserDialogs.h"
#include "UtilError.h"

using namespace vmutil;

// Every test calls ensureApplication first so that a QApplication exists before any dialog code
// runs. The inner block shows the guard swapping the active implementation in and its scope end
// putting the Qt one back.
TEST(Dialogs, TheQtImplementationIsTheDefault) {
    testsupport::ensureApplication();
    EXPECT_NE(dynamic_cast<QtUserDialogs*>(&Dialogs()), nullptr);
    {
        testsupport::ScopedScriptedDialogs scripted;
        EXPECT_EQ(&Dialogs(), &scripted.dialogs);
    }
    EXPECT_NE(dynamic_cast<QtUserDialogs*>(&Dialogs()), nullptr);
}

TEST(Dialogs, ChooseFolder) {
    testsupport::ensureApplication();
    testsupport::ScopedScriptedDialogs d;
    const auto dir = testsupport::makeTempDir("dlg");
    // Three answers, taken in order by the three ChooseFolder calls: a real folder, a cancel, and
    // the root.
    d->answerPath(QString::fromStdString(dir.string()));
    d->answerPath("");
    d->answerPath("/");
    std::string out = "stale";
    // The initial folder does not exist, so the recorded initialFolder is empty. The chosen folder
    // comes back with one slash appended.
    ChooseFolder("选择文件夹", "/no/such/folder", nullptr, out);
    EXPECT_EQ(out, dir.string() + "/");
    // A cancel overwrites the previous result with an empty string; it does not leave the old
    // value in place.
    ChooseFolder("选择文件夹", dir.string(), nullptr, out);
    EXPECT_EQ(out, "");
    // The root already ends in a slash, and the result keeps it as "/" without doubling it.
    ChooseFolder("t", "", nullptr, out);
    EXPECT_EQ(out, "/");
    ASSERT_EQ(d->count("chooseFolder"), 3);
    EXPECT_EQ(d->calls[0].title, QString("选择文件夹"));
    EXPECT_EQ(d->calls[0].initialFolder, QString());     // a missing initial folder is dropped
    EXPECT_EQ(d->calls[1].initialFolder, QString::fromStdString(dir.string()));
}

TEST(Dialogs, ErrorsAtAHandlerBoundaryGoToTheErrorBox) {
    testsupport::ensureApplication();
    testsupport::ScopedScriptedDialogs d;
    // A UtilError shows its message and path joined by CR LF. The thrown int, which is not an
    // exception class, still reaches the error box with the fixed unknown-error text.
    try {
        throw UtilError(MessageWithPath("文件删除失败", "/x/y.pdf"));
    } catch (...) {
        ShowCurrentException(nullptr);
    }
    try {
        throw 42;
    } catch (...) {
        ShowCurrentException(nullptr);
    }
    ASSERT_EQ(d->count("showError"), 2);
    EXPECT_EQ(d->messages(), (QStringList{"文件删除失败\r\n/x/y.pdf", "未知错误"}));
}

TEST(Dialogs, ScriptedAnswersAndRecords) {
    testsupport::ensureApplication();
    testsupport::ScopedScriptedDialogs d;
    // A queued No overrides the YesNo question, and the Ok notice needs no script. The nullopt
    // font is a cancel that keeps the earlier choice, and saveFile with nothing queued is recorded
    // as unanswered.
    d->answerMessage(MsgResult::No);
    WatermarkFont f;
    f.face = "Arial";
    d->answerFont(f);
    d->answerFont(std::nullopt);
    d->answerColor(clRed);
    // Fields in order: text, caption, buttons, icon, topMost. calls[0].topMost below reads the
    // last one back.
    MessageBoxRequest req{"问题?", "提示", MsgButtons::YesNo, MsgIcon::Question, true};
    EXPECT_EQ(Dialogs().messageBox(nullptr, req), MsgResult::No);
    EXPECT_EQ(Dialogs().messageBox(nullptr, {"保存完毕!", "提示"}), MsgResult::Ok);
    WatermarkFont mine;
    EXPECT_TRUE(Dialogs().chooseFont(nullptr, mine));
    EXPECT_EQ(mine.face, "Arial");
    EXPECT_FALSE(Dialogs().chooseFont(nullptr, mine));
    EXPECT_EQ(mine.face, "Arial");
    TColor c = clBlack;
    EXPECT_TRUE(Dialogs().chooseColor(nullptr, c));
    EXPECT_EQ(c, clRed);
    EXPECT_EQ(Dialogs().saveFile(nullptr, {}), QString());   // nothing queued: cancelled
    EXPECT_FALSE(d->calls.back().answered);
    EXPECT_TRUE(d->calls[0].topMost);
    EXPECT_EQ(d->calls[1].caption, QString("提示"));
}

namespace {
// Runs `act` on the modal dialog as soon as it is up.
void WhenModal(std::function<void(QWidget*)> act) {
    // The zero-delay timer fires once the dialog's own event loop is running. If no modal widget
    // is up yet it re-arms itself, so act runs on the first pass that finds one. act is captured
    // by copy so it outlives this frame.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) {
            WhenModal(act);
            return;
        }
        act(w);
    });
}
} // namespace

TEST(QtDialogs, MessageBoxAndSaveDialogRunWithoutBlocking) {
    testsupport::ensureApplication();
    QtUserDialogs qt;
    // The box must carry the stay-on-top flag, and clicking No must map back to MsgResult::No.
    WhenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(qt.messageBox(nullptr, {"问题?", "提示", MsgButtons::YesNo, MsgIcon::None, true}), MsgResult::No);

    // The save dialog never asks about an existing file and adds the default extension.
    const auto dir = testsupport::makeTempDir("dlg");
    testsupport::writeFile(dir / "exists.pdf", "x");
    // The name is selected without an extension, so the dialog must append pdf and return
    // exists.pdf. DontConfirmOverwrite keeps an overwrite prompt from opening over the accepted
    // dialog and blocking the test.
    WhenModal([dir](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_TRUE(fd->testOption(QFileDialog::DontConfirmOverwrite));
        fd->selectFile(QString::fromStdString((dir / "exists").string()));
        static_cast<QDialog*>(fd)->accept();
    });
    FileDialogRequest r;
    r.filter = "*.pdf (*.pdf *.PDF)";
    r.defaultExtension = "pdf";
    r.initialFolder = QString::fromStdString(dir.string());
    EXPECT_EQ(qt.saveFile(nullptr, r), QString::fromStdString((dir / "exists.pdf").string()));
}

// A question may name the button Enter presses: Cancel for one whose "yes" cannot be undone.
TEST(QtDialogs, MessageBoxDefaultButtonIsTheOneRequested) {
    testsupport::ensureApplication();
    QtUserDialogs qt;
    // Two rounds with different requested defaults show the default follows the request. Clicking
    // the default button returns that same result.
    for (const MsgResult wanted : {MsgResult::Cancel, MsgResult::Ok}) {
        WhenModal([wanted](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->standardButton(box->defaultButton()),
                      wanted == MsgResult::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
            box->defaultButton()->click();
        });
        MessageBoxRequest request("继续?", "提示", MsgButtons::OkCancel);
        request.defaultButton = wanted;
        EXPECT_EQ(qt.messageBox(nullptr, request), wanted);
    }
}

// The password is typed masked; a second ask says the first was wrong; Cancel gives nothing.
TEST(QtDialogs, PasswordIsTypedMaskedAndCancelGivesNothing) {
    testsupport::ensureApplication();
    QtUserDialogs qt;
    // For retry false and then true, the passwordWrong label must appear only on the second ask.
    // Both times some label must show the file name.
    for (const bool retry : {false, true}) {
        WhenModal([retry](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>("passwordEdit");
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
            EXPECT_EQ(w->findChild<QLabel*>("passwordWrong") != nullptr, retry);
            bool fileShown = false;
            for (QLabel* l : w->findChildren<QLabel*>()) fileShown = fileShown || l->text() == "/tmp/locked.pdf";
            EXPECT_TRUE(fileShown);
            edit->setText("secret 密码");
            static_cast<QDialog*>(w)->accept();
        });
        QString password;
        EXPECT_TRUE(qt.askPassword(nullptr, {"/tmp/locked.pdf", retry}, password));
        EXPECT_EQ(password, QString("secret 密码"));
    }
    // Text typed before reject must not reach the caller, and the caller's old value is cleared as
    // well.
    WhenModal([](QWidget* w) {
        w->findChild<QLineEdit*>("passwordEdit")->setText("typed, then cancelled");
        static_cast<QDialog*>(w)->reject();
    });
    QString password = "left over";
    EXPECT_FALSE(qt.askPassword(nullptr, {"/tmp/locked.pdf", false}, password));
    EXPECT_TRUE(password.isEmpty());
}

TEST(QtDialogs, FontChoiceReturnsFontAndColour) {
    testsupport::ensureApplication();
    QtUserDialogs qt;
    WatermarkFont f;
    f.face = "WenQuanYi Zen Hei";
    f.height = -20;
    f.color = clGrayText;
    // The colour button is only checked to exist, never clicked.
    WhenModal([](QWidget* w) {
        auto* panel = w->findChild<QFontDialog*>();
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(w->findChild<QPushButton*>("fontColorButton"), nullptr);
        QFont q = panel->currentFont();
        q.setPointSize(24);
        panel->setCurrentFont(q);
        qobject_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(qt.chooseFont(nullptr, f));
    // Heights are stored as negative pixels: 24 × 96 / 72 = 32, so -32.
    EXPECT_EQ(f.height, -32);          // 24 pt at 96 pixels per inch
    EXPECT_FALSE(f.face.empty());
    EXPECT_EQ(f.color, clGrayText);   // colour unchanged unless the colour button is used

    // Rejecting returns false; what f holds after a cancel is not checked.
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(qt.chooseFont(nullptr, f));
}

// The dialog opens on the preset's face, size (in points) and style, and OK without a change
// hands the preset back exactly, whatever the dialog's own rounding of sizes.
TEST(QtDialogs, FontDialogOpensOnThePresetAndOkKeepsIt) {
    testsupport::ensureApplication();
    QtUserDialogs qt;
    // Faces whose styles are installed (the dialog lists only those).
    struct Case { const char* face; int height; int style; double points; };
    // Each case pairs a pixel height with its point size at 96 pixels per inch. For example, 13 ×
    // 72 / 96 = 9.75, 40 gives 30 and 21 gives 15.75. The 0.5 tolerance allows for the dialog
    // rounding the sizes it lists.
    for (const Case c : {Case{"WenQuanYi Zen Hei", -13, 0, 9.75}, Case{"DejaVu Serif", -40, fsBold, 30},
                         Case{"DejaVu Serif", -21, fsItalic, 15.75}}) {
        WatermarkFont f;
        f.face = c.face;
        f.height = c.height;
        f.style = c.style;
        const WatermarkFont preset = f;
        QFont shown;
        // The callback runs inside chooseFont's modal loop, so capturing the loop's locals by
        // reference is valid.
        WhenModal([&](QWidget* w) {
            shown = w->findChild<QFontDialog*>()->currentFont();
            qobject_cast<QDialog*>(w)->accept();
        });
        ASSERT_TRUE(qt.chooseFont(nullptr, f));
        // Exact equality means the shown point size must convert back without drift, e.g. 9.75 pt
        // must give -13 again.
        EXPECT_EQ(f, preset) << c.height;
        EXPECT_EQ(shown.family(), QString(c.face)) << c.height;
        EXPECT_NEAR(shown.pointSizeF(), c.points, 0.5) << c.height;
        EXPECT_EQ(shown.bold(), (c.style & fsBold) != 0) << c.height;
        EXPECT_EQ(shown.italic(), (c.style & fsItalic) != 0) << c.height;
    }
}

TEST(QtDialogs, PictureDialogPreviewsTheFileUnderTheCursor) {
    testsupport::ensureApplication();
    const auto dir = testsupport::makeTempDir("dlg");
    const QString png = QString::fromStdString((dir / "logo.png").string());
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(png));
    QtUserDialogs qt;
    bool previewed = false;
    WhenModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        auto* preview = fd->findChild<QLabel*>("picturePreview");
        ASSERT_NE(preview, nullptr);
        // Emitting currentChanged by hand triggers the preview as if the cursor had moved onto the
        // file. The 400 × 200 image must then appear scaled to 170 pixels wide.
        emit fd->currentChanged(png);
        previewed = !preview->pixmap().isNull() && preview->pixmap().width() == 170;
        fd->selectFile(png);
        static_cast<QDialog*>(fd)->accept();
    });
    FileDialogRequest r;
    r.initialFolder = QString::fromStdString(dir.string());
    EXPECT_EQ(qt.openPicture(nullptr, r), png);
    EXPECT_TRUE(previewed);
}

// A short text under a longer title ("Notice" over "Select a file") made a box too narrow for its
// title, which the window manager then elided. Every box is now wide enough for its title; the
// icon choice is kept (the merge dialog's boxes have none).
TEST(Dialogs, MessageBoxesAreWideEnoughForTheirTitles) {
    testsupport::ensureApplication();
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    // The titles differ in length and script. Each box is shown and events processed before
    // measuring, so its final width is in place. TitleFittingWidth must exceed the bare text
    // advance, leaving room beyond the title text itself.
    for (const QString& title : {QStringLiteral("Notice"), QStringLiteral("提示"),
                                 QStringLiteral("The merged file could not be written to the folder")}) {
        const std::unique_ptr<QMessageBox> box =
            MakeMessageBox(nullptr, {QStringLiteral("OK"), title, MsgButtons::Ok, MsgIcon::None, true});
        box->show();
        QApplication::processEvents();
        EXPECT_GE(box->width(), TitleFittingWidth(title, titleFont)) << title.toStdString();
        EXPECT_GT(TitleFittingWidth(title, titleFont), QFontMetrics(titleFont).horizontalAdvance(title));
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->windowTitle(), title);
        box->close();
    }
}
