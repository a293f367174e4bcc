/*
 * Helpers and a fixture shared by the window tests. SetUp deletes the settings file and makes the
 * fixture's scripted dialogs the global ones, and TearDown removes them again, so each test starts
 * from defaults and the script answers every dialog. The window helpers wait through waitUntil,
 * which keeps events and timers running while they wait.
 */
#include "AppFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <string>
#include <vector>

#include "GuiTestApp.h"
#include "TestSupport.h"
#include "UserDialogs.h"
#include "UtilUnit.h"

namespace apptest {

// done() is checked once more after the loop, so a condition that turns true during the last pass
// before the timeout still counts as met.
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

// Objects are numbered from 1 in vector order: the catalog, the page tree (filled in once the kids
// are known), the one content stream, and then the pages from 4 on. With pages = 2 there are 5
// objects, and the xref table lists 6 entries because object 0 is the free head.
std::string manyPagesPdf(int pages) {
    const std::string content = "0 0 1 RG 4 w 10 10 180 280 re S 1 0 0 rg 50 100 100 100 re f";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::string kids;
    for (int p = 0; p < pages; ++p) {
        kids += std::to_string(4 + p) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 3 0 R >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[24];
        // Each xref entry is exactly 20 bytes, as PDF requires. It holds the byte offset recorded
        // just before its object was appended.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

QString corpusPath(const std::string& name) {
    // Clean and absolute, as a file dialog returns it.
    return QFileInfo(QString::fromStdString(testsupport::corpusFile(name).string())).absoluteFilePath();
}

void AppTest::SetUp() {
    testsupport::ensureApplication();
    std::error_code ec;
    // The error code keeps a missing settings file from throwing.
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
    EXPECT_TRUE(waitUntil([&] { return !w.thumbnailsFilling(); }, 60000)) << "the strip is still filling";
    // The slot captures the local list by reference, so it is disconnected before the list goes
    // out of scope.
    QObject::disconnect(connection);
    return shown;
}

} // namespace apptest
