#include "ThumbnailFiller.h"

#include <QElapsedTimer>

#include "ThumbnailStrip.h"

ThumbnailFiller::ThumbnailFiller(ThumbnailStrip* strip, QObject* parent) : QObject(parent), strip_(strip) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ThumbnailFiller::step);
}

void ThumbnailFiller::start(RenderFn render, bool inPageOrder) {
    stop();
    const int count = strip_->imageCount();
    done_.assign(static_cast<size_t>(count), false);
    filled_ = 0;
    for (int i = 0; i < count; ++i)
        if (strip_->hasThumbnail(i)) {
            done_[static_cast<size_t>(i)] = true;
            ++filled_;
        }
    cursor_ = 0;
    inPageOrder_ = inPageOrder;
    paused_ = false;
    render_ = std::move(render);
    emit progress(filled_, total());
    if (filled_ == total()) {
        render_ = nullptr;
        emit finished();
        return;
    }
    timer_.start();
}

void ThumbnailFiller::stop() {
    ++generation_;
    timer_.stop();
    render_ = nullptr;
    paused_ = false;
}

void ThumbnailFiller::pause() {
    if (!active()) return;
    paused_ = true;
    timer_.stop();
}

void ThumbnailFiller::resume() {
    if (!active() || !paused_) return;
    paused_ = false;
    timer_.start();
}

int ThumbnailFiller::nextIndex() {
    if (!inPageOrder_) {
        const auto [first, last] = strip_->visibleRange();
        if (first >= 0)
            for (int i = first; i <= last && i < total(); ++i)
                if (!done_[static_cast<size_t>(i)]) return i;
    }
    while (cursor_ < total() && done_[static_cast<size_t>(cursor_)]) ++cursor_;
    return cursor_ < total() ? cursor_ : -1;
}

void ThumbnailFiller::step() {
    if (!active() || paused_ || stepping_) return;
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
        if (index < 0) break;
        // Keep the function alive while it runs, whatever it lets happen.
        const RenderFn render = render_;
        const unsigned generation = generation_;
        const QImage picture = render(index);
        if (generation != generation_ || strip_->imageCount() != total()) return;   // ended meanwhile
        if (!picture.isNull()) strip_->setThumbnail(index, picture);
        done_[static_cast<size_t>(index)] = true;
        ++filled_;
    } while (slice.elapsed() < kSliceMs && !paused_);
    emit progress(filled_, total());
    if (filled_ >= total()) {
        stop();
        emit finished();
    }
}
