#include "PageViewWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "ImageConvert.h"

PageViewWidget::PageViewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::StyledPanel);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QSize PageViewWidget::pageSize() const {
    if (view_.layers.empty()) return {0, 0};
    const imaging::Layer& page = view_.layers.front();
    return {page.effectiveWidth(), page.effectiveHeight()};
}

void PageViewWidget::refresh() {
    shown_ = BitmapToImage(imaging::FlattenPageView(view_));
    device_ = QImage();
    const QSizeF scale = deviceScale();
    if (!shown_.isNull() && !scale.isEmpty()) {
        device_ = BitmapToImage(imaging::FlattenPageView(deviceLayers(scale)));
        device_.setDevicePixelRatio(deviceRatio_);
    }
    updateScrollBars();
    viewport()->update();
}

imaging::PageView PageViewWidget::deviceLayers(const QSizeF& scale) const {
    imaging::PageView device;
    if (builtDeviceLayers(device)) return device;
    // The page-pixel layers over the device page, at scaled places and sizes.
    device = view_;
    device.layers.front().bitmap = devicePage_;
    device.layers.front().displayWidth = 0;
    device.layers.front().displayHeight = 0;
    for (size_t i = 1; i < device.layers.size(); ++i) {
        imaging::Layer& l = device.layers[i];
        const int w = l.effectiveWidth(), h = l.effectiveHeight();
        l.x = static_cast<int>(std::lround(l.x * scale.width()));
        l.y = static_cast<int>(std::lround(l.y * scale.height()));
        l.displayWidth = std::max(1, static_cast<int>(std::lround(w * scale.width())));
        l.displayHeight = std::max(1, static_cast<int>(std::lround(h * scale.height())));
    }
    return device;
}

bool PageViewWidget::builtDeviceLayers(imaging::PageView& device) const {
    if (!buildDeviceLayers_ || view_.layers.size() < 2) return false;
    // The device page was rendered at the ratio × the page's PPI; its sides were rounded on
    // their own, so the ratio, not the sides, says where a page pixel lies on it. Whole device
    // pixels per page pixel: 2 at a ratio of 2; 2 for 1.5, brought down below.
    const int factor = static_cast<int>(std::ceil(deviceRatio_ - 1e-6));
    try {
        device = buildDeviceLayers_(devicePage_, factor);
    } catch (...) {
        // The preview's own rebuild reports a failing picture; the view falls back quietly.
        return false;
    }
    if (device.layers.size() != view_.layers.size()) return false;
    const double f = deviceRatio_ / factor;
    if (std::abs(f - 1.0) < 1e-6) return true;
    // A fractional ratio: the layers drawn at `factor` are resampled down to the device pixels.
    for (size_t i = 1; i < device.layers.size(); ++i) {
        imaging::Layer& l = device.layers[i];
        const int w = l.effectiveWidth(), h = l.effectiveHeight();
        l.x = static_cast<int>(std::lround(l.x * f));
        l.y = static_cast<int>(std::lround(l.y * f));
        l.displayWidth = std::max(1, static_cast<int>(std::lround(w * f)));
        l.displayHeight = std::max(1, static_cast<int>(std::lround(h * f)));
    }
    return true;
}

void PageViewWidget::setDevicePage(imaging::Bitmap page, double ratio) {
    devicePage_ = std::move(page);
    deviceRatio_ = ratio;
}

QSizeF PageViewWidget::deviceScale() const {
    const QSize page = pageSize();
    if (devicePage_.width() <= 0 || devicePage_.height() <= 0 || page.isEmpty()) return {};
    const QSizeF scale(double(devicePage_.width()) / page.width(), double(devicePage_.height()) / page.height());
    // Only a true high-resolution copy of this page: larger, and the same shape within a pixel.
    if (scale.width() <= 1.0 || std::abs(scale.width() * page.height() - devicePage_.height()) > scale.width() + 1)
        return {};
    return scale;
}

void PageViewWidget::clear() {
    view_.clear();
    shown_ = QImage();
    devicePage_ = imaging::Bitmap();
    device_ = QImage();
    updateScrollBars();
    viewport()->update();
}

void PageViewWidget::setZoom(double percent) {
    if (!std::isfinite(percent)) return;
    zoom_ = std::clamp(percent, kMinZoom, kMaxZoom);
    updateScrollBars();
    viewport()->update();
}

QSize PageViewWidget::zoomedSize() const {
    const QSize page = pageSize();
    return {static_cast<int>(std::lround(page.width() * zoom_ / 100.0)),
            static_cast<int>(std::lround(page.height() * zoom_ / 100.0))};
}

QSize PageViewWidget::viewportSizeWithoutBars() const {
    return contentsRect().size();
}

void PageViewWidget::fit() {
    const QSize page = pageSize();
    if (page.isEmpty()) return;
    const QSize area = viewportSizeWithoutBars();
    setZoom(std::min(100.0 * area.width() / page.width(), 100.0 * area.height() / page.height()));
}

void PageViewWidget::fitToWidth() {
    const QSize page = pageSize();
    if (page.isEmpty()) return;
    // Twice: the second pass sees the scroll bars the first one made appear or vanish.
    for (int pass = 0; pass < 2; ++pass) setZoom(100.0 * viewport()->width() / page.width());
}

void PageViewWidget::fitToHeight() {
    const QSize page = pageSize();
    if (page.isEmpty()) return;
    for (int pass = 0; pass < 2; ++pass) setZoom(100.0 * viewport()->height() / page.height());
}

void PageViewWidget::updateScrollBars() {
    const QSize content = zoomedSize();
    // Decide the bars from the area without bars, then recheck with the bars that are needed,
    // so viewport() has its final size when this returns.
    const QSize full = viewportSizeWithoutBars();
    const int barW = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool needH = content.width() > full.width();
    bool needV = content.height() > full.height();
    if (needH && !needV) needV = content.height() > full.height() - barW;
    if (needV && !needH) needH = content.width() > full.width() - barW;
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QSize area(full.width() - (needV ? barW : 0), full.height() - (needH ? barW : 0));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setPageStep(area.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
}

QPoint PageViewWidget::imageOrigin() const {
    const QSize content = zoomedSize();
    const QSize area = viewport()->size();
    const int x = content.width() < area.width() ? (area.width() - content.width()) / 2 : -horizontalScrollBar()->value();
    const int y = content.height() < area.height() ? (area.height() - content.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

void PageViewWidget::paintEvent(QPaintEvent* event) {
    if (shown_.isNull()) return;
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    const QPoint origin = imageOrigin();
    const QSize content = zoomedSize();
    // On a high-density screen the device-resolution picture; its pixels per page pixel.
    const QImage& picture = device_.isNull() ? shown_ : device_;
    const QSizeF perPagePixel = device_.isNull() ? QSizeF(1, 1) : deviceScale();
    if (std::abs(zoom_ - 100.0) < 1e-9 && device_.isNull()) {
        painter.drawImage(origin, shown_);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);  // bilinear
    // Draw only the visible part: map the exposed rectangle back into the picture's pixels.
    const QRectF target = QRectF(QRect(origin, content)).intersected(QRectF(event->rect()));
    if (target.isEmpty()) return;
    const double sx = zoom_ / 100.0 / perPagePixel.width();
    const double sy = zoom_ / 100.0 / perPagePixel.height();
    const QRectF source((target.left() - origin.x()) / sx, (target.top() - origin.y()) / sy,
                        target.width() / sx, target.height() / sy);
    painter.drawImage(target, picture, source);
}

void PageViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void PageViewWidget::scrollContentsBy(int, int) { viewport()->update(); }

void PageViewWidget::zoomAround(double percent, QPointF p) {
    const double old = zoom_;
    const QPoint origin = imageOrigin();
    const QPointF pagePoint((p.x() - origin.x()) * 100.0 / old, (p.y() - origin.y()) * 100.0 / old);
    setZoom(percent);
    // Keep the page point under the cursor where it was.
    const double s = zoom_ / 100.0;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(pagePoint.x() * s - p.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(pagePoint.y() * s - p.y())));
}

void PageViewWidget::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0 || shown_.isNull()) {
        event->ignore();
        return;
    }
    const double steps = delta / 120.0;
    zoomAround(zoom_ * std::pow(kWheelStep, steps), event->position());
    event->accept();
    if (delta > 0) emit zoomIn();
    else emit zoomOut();
}
