#pragma once
// Fills the pictures of a thumbnail strip in the background, on the window's thread: a timer
// makes pictures for a few milliseconds at a time and lets the window run in between, so a long
// document can be read, zoomed and stamped while its strip fills. Entries the strip shows come
// first, then the rest in page order. After a cancel, entries without a picture get theirs when
// they come into view.
#include <QObject>
#include <QImage>
#include <QTimer>

#include <functional>
#include <vector>

class ThumbnailStrip;

class ThumbnailFiller : public QObject {
    Q_OBJECT
public:
    // Makes the picture of entry `index` (null: the entry stays without one).
    using RenderFn = std::function<QImage(int index)>;

    explicit ThumbnailFiller(ThumbnailStrip* strip, QObject* parent = nullptr);

    // Starts filling every entry of the strip that has no picture yet, dropping any fill still
    // running. With `inPageOrder` the entries come strictly in page order.
    void start(RenderFn render, bool inPageOrder = false);
    // Ends the fill; entries without a picture keep none.
    void stop();
    // Ends the fill in the background (no progress, no finished()); from then on an entry
    // without a picture gets it when the strip scrolls or grows to show it, until the next
    // start() or stop().
    void cancel();
    // Holds the fill while the window runs a command of its own, and goes on afterwards.
    void pause();
    void resume();

    // Started, not ended nor cancelled (paused or not).
    bool active() const { return static_cast<bool>(render_) && !onDemand_; }
    bool paused() const { return paused_; }
    int filled() const { return filled_; }
    int total() const { return static_cast<int>(done_.size()); }
    // Work per timer tick before the window gets its turn again, in milliseconds.
    static constexpr int kSliceMs = 12;

signals:
    // `filled` of `total` entries have their picture.
    void progress(int filled, int total);
    // Every entry has its picture (not raised after stop()).
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step();
    int nextIndex();
    // After a cancel: makes the pictures of the entries in view that lack one.
    void demand();

    ThumbnailStrip* strip_;
    QTimer timer_;
    RenderFn render_;
    std::vector<bool> done_;
    int filled_ = 0;
    int cursor_ = 0;          // the first entry in page order that may still lack its picture
    bool inPageOrder_ = false;
    bool onDemand_ = false;    // cancelled: only entries in view are made
    bool paused_ = false;
    bool stepping_ = false;    // a picture that lets events run must not start another step
    unsigned generation_ = 0;  // counts starts and stops, so a picture of an ended fill is dropped
};
