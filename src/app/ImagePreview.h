#pragma once
// The preview box of the image watermark (img1): shows a picture, stretched to the box or at its
// natural size, and reports double clicks.
#include <QImage>
#include <QLabel>

class ImagePreview : public QLabel {
    Q_OBJECT
public:
    explicit ImagePreview(QWidget* parent = nullptr) : QLabel(parent) {}
    // The picture shown (its own pixels, not the scaled display).
    const QImage& picture() const { return picture_; }
    void setPicture(const QImage& picture) {
        picture_ = picture;
        setPixmap(QPixmap::fromImage(picture_));
    }

signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override { emit doubleClicked(); }

private:
    QImage picture_;
};
