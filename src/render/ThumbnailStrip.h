#pragma once
// The thumbnail strip of the main window: a list view in icon mode that keeps only a reduced
// picture of each page (never the full page) and a caption under it ("第n页").
#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <utility>
#include <vector>

#include "Bitmap.h"

// The reduced picture of a page that fits a boxWidth × boxHeight box, keeping its proportions.
QImage MakeThumbnail(const imaging::Bitmap& page, int boxWidth, int boxHeight);

class ThumbnailModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void clear();
    void append(QImage thumbnail, QString caption);
    // Appends `captions.size()` entries without pictures at once (one insertion for all).
    void appendCaptions(const QStringList& captions);
    void setThumbnail(int row, QImage thumbnail);
    void setCaption(int row, const QString& caption);

private:
    struct Entry {
        QImage thumbnail;
        QString caption;
    };
    std::vector<Entry> entries_;
};

class ThumbnailStrip : public QListView {
    Q_OBJECT
public:
    // Box a thumbnail is fitted into, in pixels.
    static constexpr int kThumbWidth = 120;
    static constexpr int kThumbHeight = 120;

    explicit ThumbnailStrip(QWidget* parent = nullptr);

    // Number of pages listed.
    int imageCount() const;
    // Removes every entry.
    void clear();
    // Appends the reduced picture of `page` with the bottom caption; returns the new index.
    int appendPage(const imaging::Bitmap& page, const QString& caption);
    // The two halves of appendPage, for pictures made before they are listed: the reduced
    // picture of `page` as the strip stores it, and appending such a picture.
    QImage thumbnailOf(const imaging::Bitmap& page) const;
    int appendThumbnail(const QImage& thumbnail, const QString& caption);
    // Lists the pages of a document before their pictures exist: one entry per caption, shown
    // with its caption and an empty box until setThumbnail gives it its picture.
    void listPages(const QStringList& captions);
    void setThumbnail(int index, const QImage& thumbnail);
    bool hasThumbnail(int index) const;
    // The box a thumbnail is made for, in device pixels (kThumbWidth × kThumbHeight on a normal
    // screen, twice that at a device pixel ratio of 2), and that ratio.
    QSize thumbnailPixelBox() const;
    double thumbnailPixelRatio() const;
    // The first and last entries the viewport shows (in part), or {-1, -1} when it shows none or
    // the entries are not laid out yet.
    std::pair<int, int> visibleRange() const;
    void setImageBottomText(int index, const QString& caption);
    QString imageBottomText(int index) const;
    QImage thumbnail(int index) const;
    // The selected entry, -1 when none.
    int selectedImage() const;
    // Selects an entry without raising imageSelect (code calls the handler itself).
    void setSelectedImage(int index);

signals:
    // The user selected an entry.
    void imageSelect(int index);

private:
    ThumbnailModel* model_;
    bool silent_ = false;
};

// Draws one entry: the thumbnail centred in its box with a black border, the caption below it
// without wrapping, and a red frame around the selected entry.
class ThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
