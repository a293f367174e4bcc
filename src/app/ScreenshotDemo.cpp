// Drives the real main window the way a user does, for scripts/screenshot.sh (under Xvfb): the
// window's own menus, buttons, spin boxes and Qt's real file, font and message dialogs, fed with
// synthetic mouse clicks and key presses. Two steps, each a run of the program with the same
// settings folder:
//
//   ZelVellumarkDemo edit IN.pdf OUT.pdf   open IN.pdf through 文件 → 打开pdf文件 and the file
//                                          dialog, change both watermarks, save the watermarked
//                                          PDF through 保存pdf, the page dialog and the save
//                                          dialog, then close the window (the settings are saved)
//   ZelVellumarkDemo check IN.pdf SHOT.png start again, check that every changed control came
//                                          back, open the file from 最近打开的文件 and write a
//                                          picture of the screen to SHOT.png
//
// Prints what it does and each mismatch; exits 0 when every step worked.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <deque>
#include <functional>

#include "Language.h"
#include "TForm1.h"
#include "ThumbnailStrip.h"
#include "UtilPaths.h"
#include "UtilUnit.h"
#include "VellumarkApplication.h"
#include "WatermarkFontQt.h"

namespace {

// The controls the edit step changes, with the values the check step expects back.
struct SpinValue {
    const char* name;
    int value;
};
const SpinValue kSpins[] = {{"e_image_x", 600}, {"e_image_y", 40},   {"e_image_sfbl", 80}, {"e_image", 200},
                            {"e_word_x", 90},   {"e_word_y", 330},   {"e_word_xz", 20},    {"e_word", 180}};

QString watermarkText() {
    return vmutil::CurrentLanguage() == vmutil::UiLanguage::English ? QStringLiteral("CONFIDENTIAL · Talven")
                                                                    : QStringLiteral("机密文件 · Talven");
}

int failures = 0;
void say(const QString& text) { std::printf("demo: %s\n", text.toLocal8Bit().constData()); std::fflush(stdout); }
void fail(const QString& text) {
    ++failures;
    say(QStringLiteral("FAILED: ") + text);
}

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return done();
}

void pause(int ms) { waitUntil([] { return false; }, ms); }

// Answers the modal dialogs as they come up, in order: each handler gets the active modal
// widget and returns true once it has dealt with it.
class DialogAnswers : public QObject {
public:
    using Handler = std::function<bool(QWidget*)>;
    DialogAnswers() {
        timer_.setInterval(150);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || handlers_.empty() || modal == last_) return;
            if (handlers_.front()(modal)) {
                last_ = modal;
                handlers_.pop_front();
            }
        });
        timer_.start();
    }
    void then(Handler h) { handlers_.push_back(std::move(h)); }
    bool done() const { return handlers_.empty(); }

private:
    QTimer timer_;
    std::deque<Handler> handlers_;
    QPointer<QWidget> last_;
};

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

// Types `text` into a text box as the user does: select what is there, type, press Enter.
template <class Edit>
void typeInto(Edit* edit, const QString& text, bool pressReturn = true) {
    edit->setFocus();
    edit->selectAll();
    // Key events carrying the characters (QTest's key clicks know ASCII keys only).
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    }
    if (pressReturn) QTest::keyClick(edit, Qt::Key_Return);
}

// A file dialog: the path into its file name box, then Enter.
DialogAnswers::Handler answerFileDialog(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return false;
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return false;
        say(QStringLiteral("file dialog \"%1\": %2").arg(dialog->windowTitle(), path));
        pause(300);
        typeInto(name, path);
        return true;
    };
}

DialogAnswers::Handler pressOk(const char* what) {
    return [what](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) return false;
        say(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), box->text().replace(QLatin1String("\r\n"), QLatin1String(" | "))));
        click(box->button(QMessageBox::Ok));
        return true;
    };
}

// Opens a menu of the menu bar with a click on its title and clicks one of its items.
void chooseFromMenu(TForm1& w, QMenu* menu, QAction* item) {
    QTest::mouseClick(w.MainMenu1, Qt::LeftButton, {}, w.MainMenu1->actionGeometry(menu->menuAction()).center());
    if (!waitUntil([menu] { return menu->isVisible(); }, 3000)) {
        fail(QStringLiteral("the menu %1 did not open").arg(menu->title()));
        return;
    }
    pause(300);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

void setSpin(TForm1& w, const SpinValue& s) {
    auto* spin = w.findChild<QSpinBox*>(QString::fromLatin1(s.name));
    typeInto(spin->findChild<QLineEdit*>(), QString::number(s.value));
    if (spin->value() != s.value) fail(QStringLiteral("%1 shows %2 after typing %3").arg(s.name).arg(spin->value()).arg(s.value));
}

void showPage(TForm1& w) {
    if (w.stripPageCount() > 1) {
        w.ImageEnMView1->setSelectedImage(0);
        w.ImageEnMView1ImageSelect(0);
    }
    w.N11->trigger();   // fit width
}

int edit(TForm1& w, const QString& pdf, const QString& out) {
    DialogAnswers answers;
    say(QStringLiteral("open %1 through the menu").arg(pdf));
    answers.then(answerFileDialog(pdf));
    chooseFromMenu(w, w.N1, w.N2);
    if (!waitUntil([&] { return w.stripPageCount() > 0 && !w.longCommandRunning(); }))
        fail(QStringLiteral("the document did not open"));

    say(QStringLiteral("change the picture watermark and the text watermark"));
    w.pgc1->setCurrentIndex(0);
    for (const SpinValue& s : kSpins) {
        if (QString::fromLatin1(s.name).startsWith(QLatin1String("e_word"))) w.pgc1->setCurrentIndex(1);
        setSpin(w, s);
    }
    typeInto(w.edt_word, watermarkText(), false);
    // On the box itself: a wide check box reacts only to its box and its text.
    QTest::mouseClick(w.chk_ty, Qt::LeftButton, {}, QPoint(8, w.chk_ty->height() / 2));
    if (!w.chk_ty->isChecked()) fail(QStringLiteral("the shadow box did not take the click"));
    // The font dialog: a larger size, then OK.
    answers.then([](QWidget* modal) {
        auto* fonts = modal->findChild<QFontDialog*>();
        auto* buttons = modal->findChild<QDialogButtonBox*>();
        if (!fonts || !buttons) return false;
        QFont f = fonts->currentFont();
        f.setPointSize(26);
        fonts->setCurrentFont(f);
        say(QStringLiteral("font dialog \"%1\": %2 pt").arg(modal->windowTitle()).arg(f.pointSize()));
        pause(300);
        click(buttons->button(QDialogButtonBox::Ok));
        return true;
    });
    click(w.btn3);
    waitUntil([&] { return answers.done(); }, 5000);
    say(QStringLiteral("watermark font: ") + QString::fromStdString(vmutil::FontToText(w.watermarkFont())));

    say(QStringLiteral("save the watermarked PDF as %1").arg(out));
    answers.then([](QWidget* modal) {
        auto* ok = modal->findChild<QToolButton*>(QStringLiteral("SpeedButton3"));
        if (!ok) return false;
        say(QStringLiteral("page dialog \"%1\": %2").arg(modal->windowTitle(), ok->text()));
        pause(300);
        click(ok);
        return true;
    });
    answers.then(answerFileDialog(out));
    answers.then(pressOk("notice"));
    click(w.btn1);
    if (!waitUntil([&] { return answers.done() && QFileInfo(out).isFile(); }, 60000))
        fail(QStringLiteral("the watermarked PDF was not saved"));
    pause(500);
    say(QStringLiteral("close the window"));
    w.close();
    return failures;
}

int check(TForm1& w, const QString& pdf, const QString& shot) {
    for (const SpinValue& s : kSpins) {
        const int shown = w.findChild<QSpinBox*>(QString::fromLatin1(s.name))->value();
        if (shown != s.value) fail(QStringLiteral("%1 came back as %2, not %3").arg(s.name).arg(shown).arg(s.value));
    }
    if (w.edt_word->text() != watermarkText()) fail(QStringLiteral("the watermark text came back as ") + w.edt_word->text());
    if (!w.chk_ty->isChecked()) fail(QStringLiteral("the shadow came back off"));
    if (w.watermarkFont().height > -30)
        fail(QStringLiteral("the watermark font came back as ") + QString::fromStdString(vmutil::FontToText(w.watermarkFont())));
    say(failures == 0 ? QStringLiteral("every changed setting came back") : QStringLiteral("settings lost"));

    // The file opened last is the first of the recent files.
    QMenu* recent = w.recentMenu;
    const QList<QAction*> items = recent->actions();
    if (items.isEmpty() || items.first()->data().toString() != QFileInfo(pdf).absoluteFilePath()) {
        fail(QStringLiteral("the document is not among the recent files"));
        return failures;
    }
    say(QStringLiteral("open it again from the recent files"));
    items.first()->trigger();
    if (!waitUntil([&] { return w.stripPageCount() > 0 && !w.longCommandRunning(); }))
        fail(QStringLiteral("the document did not open again"));
    showPage(w);
    pause(1500);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    if (screen.isNull() || !screen.save(shot)) fail(QStringLiteral("cannot write ") + shot);
    else say(QStringLiteral("wrote ") + shot);
    w.close();
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    vmutil::UtilStartup();
    // The dialogs keep their placement with the window's settings, not beside this tool.
    vmutil::SetDefaultIniPath(vmutil::ConfigFolder() + "/ZelVellumark-dialogs.ini");
    VellumarkApplication app(argc, argv);
    vmutil::SetUpLanguage();
    vmutil::InstallQtMessagePump();
    const QStringList args = QApplication::arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("edit") && args[1] != QLatin1String("check"))) {
        std::fprintf(stderr, "usage: ZelVellumarkDemo edit IN.pdf OUT.pdf | check IN.pdf SHOT.png\n");
        return 2;
    }
    int rc = 1;
    {
        TForm1 window;
        window.show();
        QTimer::singleShot(0, &window, [&] {
            if (!waitUntil([&] { return window.isReady(); })) fail(QStringLiteral("the window did not start"));
            pause(500);
            rc = args[1] == QLatin1String("edit") ? edit(window, args[2], args[3]) : check(window, args[2], args[3]);
            QApplication::quit();
        });
        app.exec();
    }
    vmutil::UtilShutdown();
    return rc == 0 ? 0 : 1;
}
