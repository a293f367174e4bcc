#pragma once
// The large page view of the main window: shows the composited layered page (imaging::PageView)
// at a zoom factor in percent (100 = one page pixel per screen pixel), scrolls when the page is
// larger than the view, centres it when smaller, resamples bilinearly, and zooms by itself with
// the mouse wheel. The zoom factor is a property ("zoom") so the window's form state keeps it.
#include <QAbstractScrollArea>
#include <QImage>

#include <functional>

#include "FormState.h"
#include "PageView.h"

class PageViewWidget : public QAbstractScrollArea, public vmutil::PersistentZoomView {
    Q_OBJECT
    Q_PROPERTY(double zoom READ zoom WRITE setZoom)
public:
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 100000.0;
    // One wheel notch multiplies (or divides) the factor by this much.
    static constexpr double kWheelStep = 1.1;

    explicit PageViewWidget(QWidget* parent = nullptr);

    // The layered page shown; call refresh() after changing it.
    imaging::PageView& pageView() { return view_; }
    const imaging::PageView& pageView() const { return view_; }
    // Recomposites the layers over the page area and repaints.
    void refresh();
    // Removes all layers but the base layer and clears the picture.
    void clear();
    // The picture on screen (the page area with the watermarks) in page pixels, null when empty.
    const QImage& shownImage() const { return shown_; }
    // On a screen with a device pixel ratio above 1: the page rendered again at device pixels
    // (page pixels × ratio, rounded per side). refresh() then composites the watermarks over it
    // and the view draws that picture sharp instead of scaling up shownImage(). Page pixels
    // keep their meaning: the layers, shownImage() and everything the outputs use stay at the
    // page's own resolution. `ratio` is the screen's device pixel ratio the page was rendered
    // for. An empty bitmap, or one that does not fit the page, means "none".
    void setDevicePage(imaging::Bitmap page, double ratio);
    // Builds the layered page at `factor` × the page pixels over `devicePage`: the page layer
    // and the watermark layers drawn at that resolution (text laid out at 1× and drawn through
    // a scaled painter, pictures resampled from their source), in the order and number of
    // pageView()'s layers. refresh() asks it for the whole number of device pixels per page
    // pixel at or above the ratio and brings a fractional ratio down by resampling the layers. Without a
    // builder, or when it fails, the page-pixel layers are scaled up instead (blurred).
    using DeviceLayerBuilder = std::function<imaging::PageView(imaging::Bitmap devicePage, int factor)>;
    void setDeviceLayerBuilder(DeviceLayerBuilder build) { buildDeviceLayers_ = std::move(build); }
    // The picture drawn on a high-density screen (device pixels, its devicePixelRatio set); null
    // when the page is drawn from shownImage().
    const QImage& deviceImage() const { return device_; }
    // Size of the page layer in pixels (0 × 0 when empty).
    QSize pageSize() const;

    double zoom() const { return zoom_; }
    // Sets the factor (clamped to kMinZoom .. kMaxZoom) without any notification.
    void setZoom(double percent);
    // Fit the whole page / its width / its height into the visible area.
    void fit();
    void fitToWidth();
    void fitToHeight();

    // Form state: the zoom is saved and restored (restoring first clears the view).
    double zoomPercent() const override { return zoom(); }
    void setZoomPercent(double percent) override { setZoom(percent); }
    void clearView() override { clear(); }

signals:
    // Raised after a mouse-wheel step changed the factor (larger / smaller).
    void zoomIn();
    void zoomOut();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSize zoomedSize() const;
    QSize viewportSizeWithoutBars() const;
    void updateScrollBars();
    QPoint imageOrigin() const;  // top-left of the zoomed picture in viewport coordinates
    void zoomAround(double percent, QPointF viewportPoint);

    // Page pixels to device pixels, per side, from the device page's size.
    QSizeF deviceScale() const;
    // The layers over the device page: drawn at device pixels by the builder, else scaled up.
    imaging::PageView deviceLayers(const QSizeF& scale) const;
    bool builtDeviceLayers(imaging::PageView& device) const;

    imaging::PageView view_;
    QImage shown_;
    imaging::Bitmap devicePage_;
    double deviceRatio_ = 1.0;
    DeviceLayerBuilder buildDeviceLayers_;
    QImage device_;
    double zoom_ = 100.0;
};
