/*
 * Fills the strip's missing thumbnails from a zero-interval timer, so each step runs between the
 * window's own events. step() renders pictures for up to kSliceMs, and nextIndex() chooses entries
 * in view first, then the rest through a forward-only cursor. generation_ lets a step notice a
 * stop or restart that happened while a picture was being made. After cancel(), scrolling and
 * viewport resizes call demand(), which restarts the timer only for entries in view.
 */
#include "ThumbnailFiller.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QScrollBar>

#include "ThumbnailStrip.h"

ThumbnailFiller::ThumbnailFiller(ThumbnailStrip* strip, QObject* parent) : QObject(parent), strip_(strip) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ThumbnailFiller::step);
    // What brings entries into view: scrolling either way, and the strip growing.
    connect(strip_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ThumbnailFiller::demand);
    connect(strip_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ThumbnailFiller::demand);
    strip_->viewport()->installEventFilter(this);
}

bool ThumbnailFiller::eventFilter(QObject* watched, QEvent* event) {
    // A larger viewport can bring more entries into view, so it counts as demand too.
    if (watched == strip_->viewport() && event->type() == QEvent::Resize) demand();
    return QObject::eventFilter(watched, event);
}

void ThumbnailFiller::demand() {
    // Only the on-demand mode after cancel() uses this; an active fill keeps its timer running
    // anyway.
    if (onDemand_ && render_ && !paused_ && !timer_.isActive()) timer_.start();
}

void ThumbnailFiller::cancel() {
    if (!active()) return;
    onDemand_ = true;
    paused_ = false;
    timer_.stop();
}

void ThumbnailFiller::start(RenderFn render, bool inPageOrder) {
    stop();
    const int count = strip_->imageCount();
    done_.assign(static_cast<size_t>(count), false);
    filled_ = 0;
    // Entries that already show a picture count as done: with 3 of 10 present, progress(3, 10) is
    // emitted first.
    for (int i = 0; i < count; ++i)
        if (strip_->hasThumbnail(i)) {
            done_[static_cast<size_t>(i)] = true;
            ++filled_;
        }
    cursor_ = 0;
    inPageOrder_ = inPageOrder;
    onDemand_ = false;
    paused_ = false;
    render_ = std::move(render);
    emit progress(filled_, total());
    // Every entry already has a picture, so finished() comes at once and the timer never starts.
    if (filled_ == total()) {
        render_ = nullptr;
        emit finished();
        return;
    }
    timer_.start();
}

void ThumbnailFiller::stop() {
    // A render running inside step() sees the changed generation and drops its picture.
    ++generation_;
    timer_.stop();
    render_ = nullptr;
    onDemand_ = false;
    paused_ = false;
}

void ThumbnailFiller::pause() {
    if (!render_) return;
    paused_ = true;
    timer_.stop();
}

void ThumbnailFiller::resume() {
    if (!render_ || !paused_) return;
    paused_ = false;
    timer_.start();   // on demand, the first step stops it again when nothing in view lacks a picture
}

int ThumbnailFiller::nextIndex() {
    // Without strict page order, and always on demand, visible entries come first; on demand they
    // are the only ones made.
    if (!inPageOrder_ || onDemand_) {
        const auto [first, last] = strip_->visibleRange();
        if (first >= 0)
            for (int i = first; i <= last && i < total(); ++i)
                if (!done_[static_cast<size_t>(i)]) return i;
        if (onDemand_) return -1;
    }
    while (cursor_ < total() && done_[static_cast<size_t>(cursor_)]) ++cursor_;
    return cursor_ < total() ? cursor_ : -1;
}

void ThumbnailFiller::step() {
    // stepping_ stops a second step from starting if the render function lets events run.
    if (!render_ || paused_ || stepping_) return;
    stepping_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{stepping_};
    QElapsedTimer slice;
    slice.start();
    // The strip may have been emptied or refilled under us by its owner: stop rather than fill
    // entries of another document.
    if (strip_->imageCount() != total()) {
        stop();
        return;
    }
    do {
        const int index = nextIndex();
        if (index < 0) {
            if (onDemand_) timer_.stop();   // until the strip shows other entries
            break;
        }
        // Keep the function alive while it runs, whatever it lets happen.
        const RenderFn render = render_;
        const unsigned generation = generation_;
        const QImage picture = render(index);
        // A stop or start during the render changed the generation, so this picture belongs to an
        // ended fill.
        if (generation != generation_ || strip_->imageCount() != total()) return;   // ended meanwhile
        if (!picture.isNull()) strip_->setThumbnail(index, picture);
        done_[static_cast<size_t>(index)] = true;
        ++filled_;
    } while (slice.elapsed() < kSliceMs && !paused_);
    // On demand, steps emit neither progress nor finished().
    const bool cancelled = onDemand_;
    if (!cancelled) emit progress(filled_, total());
    if (filled_ >= total()) {
        stop();
        if (!cancelled) emit finished();
    }
}
