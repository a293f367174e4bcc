#include "AppFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include "GuiTestApp.h"
#include "TestSupport.h"
#include "UserDialogs.h"
#include "UtilUnit.h"

namespace apptest {

bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

std::filesystem::path mainIniPath() { return vmutil::MainIniPath(); }

QString corpusPath(const std::string& name) {
    // Clean and absolute, as a file dialog returns it.
    return QFileInfo(QString::fromStdString(testsupport::corpusFile(name).string())).absoluteFilePath();
}

void AppTest::SetUp() {
    testsupport::ensureApplication();
    std::error_code ec;
    std::filesystem::remove(mainIniPath(), ec);
    dialogs.setStrict(true);
    vmutil::SetDialogs(&dialogs);
}

void AppTest::TearDown() { vmutil::SetDialogs(nullptr); }

std::unique_ptr<TForm1> AppTest::makeWindow() {
    auto w = std::make_unique<TForm1>();
    w->show();
    EXPECT_TRUE(waitUntil([&] { return w->isReady(); }));
    return w;
}

void AppTest::closeWindow(TForm1& w) {
    w.close();
    QCoreApplication::processEvents();
}

QStringList AppTest::openThroughMenu(TForm1& w, const QString& path) {
    QStringList shown;
    auto connection = QObject::connect(&w, &TForm1::statusTextChanged, [&](const QString& t) { shown << t; });
    dialogs.answerPath(path);
    w.N2->trigger();
    QObject::disconnect(connection);
    return shown;
}

} // namespace apptest
