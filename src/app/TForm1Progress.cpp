// The progress bar and the Cancel button of the main window's long commands, and the lock that
// keeps every other control still while such a command runs.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>

#include "TForm1.h"
#include "ThumbnailFiller.h"
#include "ThumbnailStrip.h"

TForm1::ProgressScope::ProgressScope(TForm1* form, int total) : form_(form) {
    if (form_->progressDepth_++ > 0) return;
    // The strip's fill waits for the command: the bar and Cancel are the command's now.
    if (form_->thumbnailFiller_) form_->thumbnailFiller_->pause();
    form_->cancelRequested_ = false;
    form_->ProgressBar1->setRange(0, total > 0 ? total : 1);
    form_->ProgressBar1->setValue(0);
    // Everything but the status row (status text, bar, Cancel) and every action (menu items,
    // shortcuts) is disabled; what was disabled already stays so afterwards.
    form_->lockedWidgets_.clear();
    form_->lockedActions_.clear();
    QList<QWidget*> widgets = form_->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    widgets << form_->menuBar();
    for (QWidget* w : widgets) {
        if (w == form_->statusRow_ || !w->isEnabled()) continue;
        w->setEnabled(false);
        form_->lockedWidgets_ << w;
    }
    for (QAction* a : form_->findChildren<QAction*>()) {
        if (!a->isEnabled()) continue;
        a->setEnabled(false);
        form_->lockedActions_ << a;
    }
    form_->ProgressBar1->show();
    form_->btn_cancel->setEnabled(true);
    form_->btn_cancel->show();
    form_->btn_cancel->setFocus();
}

TForm1::ProgressScope::~ProgressScope() {
    if (--form_->progressDepth_ > 0) return;
    form_->ProgressBar1->hide();
    form_->btn_cancel->hide();
    for (const QPointer<QWidget>& w : form_->lockedWidgets_)
        if (w) w->setEnabled(true);
    for (const QPointer<QAction>& a : form_->lockedActions_)
        if (a) a->setEnabled(true);
    form_->lockedWidgets_.clear();
    form_->lockedActions_.clear();
    if (form_->thumbnailFiller_ && form_->thumbnailFiller_->paused()) {
        form_->showFillProgress();
        form_->thumbnailFiller_->resume();
    }
}

bool TForm1::stepProgress(int value) {
    if (progressDepth_ == 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return true;
    }
    ProgressBar1->setValue(value);
    // User input runs too: the only enabled control is Cancel; a close request is deferred by
    // closeEvent until the command has ended.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !cancelRequested_;
}

QString TForm1::cancelledText() { return tr("已取消"); }

// ---------------------------------------------------------------------------------------------
// The strip's fill in the background: the bar counts the pictures made, Cancel ends the fill
// (the entries without a picture keep their caption until they are scrolled into view), and
// nothing else is held.

void TForm1::initThumbnailFill() {
    thumbnailFiller_ = new ThumbnailFiller(ImageEnMView1, this);
    connect(thumbnailFiller_, &ThumbnailFiller::progress, this, [this](int filled, int total) {
        if (progressDepth_ > 0) return;
        ProgressBar1->setRange(0, total > 0 ? total : 1);
        ProgressBar1->setValue(filled);
    });
    connect(thumbnailFiller_, &ThumbnailFiller::finished, this, [this] {
        if (progressDepth_ == 0) hideFillProgress();
        showLargePageNotice();
    });
    connect(btn_cancel, &QPushButton::clicked, this, [this] {
        if (progressDepth_ > 0 || !thumbnailFiller_->active()) return;
        thumbnailFiller_->cancel();
        hideFillProgress();
    });
}

void TForm1::showFillProgress() {
    if (!thumbnailFiller_->active()) return;
    ProgressBar1->setRange(0, thumbnailFiller_->total() > 0 ? thumbnailFiller_->total() : 1);
    ProgressBar1->setValue(thumbnailFiller_->filled());
    ProgressBar1->show();
    btn_cancel->setEnabled(true);
    btn_cancel->show();
}

void TForm1::hideFillProgress() {
    ProgressBar1->hide();
    btn_cancel->hide();
}

bool TForm1::thumbnailsFilling() const { return thumbnailFiller_ && thumbnailFiller_->active(); }

int TForm1::thumbnailsFilled() const {
    int n = 0;
    for (int i = 0; i < ImageEnMView1->imageCount(); ++i)
        if (ImageEnMView1->hasThumbnail(i)) ++n;
    return n;
}
