// Starts the real main window under a real window manager, shows the page dialog and the merge
// dialog, prints where each stands (frame and client geometry) once the restored placement has
// settled, and closes them all, so their places are saved. With "place" it first moves and
// resizes each window as a user would, and prints the places it left them at.
// Run by window_restarts.sh, which starts it again and again and compares the lines.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "PageSelectDialog.h"
#include "PdfUnion.h"
#include "TForm1.h"
#include "UtilPaths.h"
#include "UtilUnit.h"
#include "VellumarkApplication.h"

namespace {

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) settle(20);
    return done();
}

// Waits until the window manager has stopped moving `w`: the same frame and client for half a
// second (a busy machine can deliver the last configure event late, after a fixed wait).
void settleGeometry(const QWidget& w) {
    QElapsedTimer timer;
    timer.start();
    QRect frame = w.frameGeometry(), client = w.geometry();
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 500 && timer.elapsed() < 10000) {
        settle(50);
        if (w.frameGeometry() != frame || w.geometry() != client) {
            frame = w.frameGeometry();
            client = w.geometry();
            still.restart();
        }
    }
}

QString rect(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

void report(const char* name, const QWidget& w) {
    settleGeometry(w);
    std::printf("%s frame %s client %s\n", name, qPrintable(rect(w.frameGeometry())), qPrintable(rect(w.geometry())));
    std::fflush(stdout);
}

// What a user does with the mouse: drags the frame to `at` and drags the size of the window.
void placeLikeAUser(QWidget& w, QPoint at, QSize size) {
    w.resize(size);
    w.move(at);
    waitUntil([&] { return w.frameGeometry().topLeft() == at && w.size() == size; }, 5000);
    settle(300);
}

} // namespace

int main(int argc, char** argv) {
    vmutil::UtilStartup();
    vmutil::SetDefaultIniPath(vmutil::ConfigFolder() + "/ZelVellumark-dialogs.ini");
    VellumarkApplication app(argc, argv);
    const bool place = argc > 1 && QByteArray(argv[1]) == "place";
    int rc = 0;
    {
        TForm1 window;
        window.show();
        QTimer::singleShot(0, &window, [&] {
            if (!waitUntil([&] { return window.isReady(); })) {
                std::fprintf(stderr, "the window did not start\n");
                rc = 1;
            }
            settle(800);
            if (place) placeLikeAUser(window, QPoint(137, 91), QSize(900, 600));
            report("main", window);
            {
                TForm2 pages(&window);
                pages.fillPages(3);
                pages.show();
                settle(800);
                if (place) placeLikeAUser(pages, QPoint(311, 233), QSize(420, 380));
                report("pages", pages);
                pages.close();
            }
            {
                TForm3 merge(&window);
                merge.show();
                settle(800);
                if (place) placeLikeAUser(merge, QPoint(1005, 417), QSize(560, 340));
                report("merge", merge);
                merge.close();
            }
            window.close();
            QApplication::quit();
        });
        app.exec();
    }
    vmutil::UtilShutdown();
    return rc;
}
