// The main window's place on the desktop: files handed over by another start of the program.
#include <QApplication>

#include "TForm1.h"

void TForm1::handOver(const QString& path) {
    handOvers_ << path;
    if (!handOverTimer_) {
        handOverTimer_ = new QTimer(this);
        handOverTimer_->setSingleShot(true);
        connect(handOverTimer_, &QTimer::timeout, this, &TForm1::processHandOvers);
    }
    handOverTimer_->start(0);
}

void TForm1::processHandOvers() {
    if (handOvers_.isEmpty() || closing_) return;
    // A request waits until the window is ready and nothing else holds it: a running command
    // or a modal dialog (whose own event loop runs this timer too).
    if (!ready_ || longCommandRunning() || QApplication::activeModalWidget()) {
        handOverTimer_->start(100);
        return;
    }
    const QString path = handOvers_.takeFirst();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (!path.isEmpty()) guarded([&] { openDocument(path); });
    if (!handOvers_.isEmpty()) handOverTimer_->start(0);
}
