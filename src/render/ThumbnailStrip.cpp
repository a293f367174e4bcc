/*
 * Keeps a picture and a caption for each page and shows them as a wrapping grid of icons.
 * ThumbnailModel stores the entries in a vector and serves them to views through the display,
 * tooltip and decoration roles. ThumbnailStrip is the icon-mode list view over that model: it
 * turns page bitmaps into reduced pictures sized in device pixels, appends or updates entries, and
 * reports which entries are on screen. A user's change of the current entry is sent out as
 * imageSelect, except while silent_ is set during changes made by code. Pages can be listed by
 * caption first and get their pictures later through setThumbnail. ThumbnailDelegate draws each
 * entry, with a placeholder outline while its picture is still null.
 */
#include "ThumbnailStrip.h"

#include <QItemSelectionModel>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ImageConvert.h"

int ThumbnailModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, so a valid parent gets 0 and views never
    // look for children under an entry.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant ThumbnailModel::data(const QModelIndex& index, int role) const {
    // An invalid or out-of-range index yields an empty QVariant. thumbnail() turns that into a
    // null QImage and imageBottomText() into an empty string.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Entry& e = entries_[static_cast<size_t>(index.row())];
    // The tooltip shows the same caption as the display text.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return e.caption;
    // Entries added by appendCaptions hold a null QImage here until setThumbnail fills them in.
    // The delegate tests isNull to pick the placeholder.
    if (role == Qt::DecorationRole) return e.thumbnail;
    return {};
}

void ThumbnailModel::clear() {
    // A model reset makes every attached view drop all its indexes and its selection in one step.
    beginResetModel();
    entries_.clear();
    endResetModel();
}

void ThumbnailModel::append(QImage thumbnail, QString caption) {
    const int row = rowCount();
    // The insert bracket tells views and the selection model about the new row, whose number is
    // the old count: with 5 entries the new row is 5.
    beginInsertRows({}, row, row);
    entries_.push_back({std::move(thumbnail), std::move(caption)});
    endInsertRows();
}

void ThumbnailModel::appendCaptions(const QStringList& captions) {
    if (captions.isEmpty()) return;
    const int row = rowCount();
    // The last row is inclusive: 3 captions after 5 entries insert rows 5 to 7, as a single
    // insertion.
    beginInsertRows({}, row, row + int(captions.size()) - 1);
    entries_.reserve(entries_.size() + static_cast<size_t>(captions.size()));
    for (const QString& caption : captions) entries_.push_back({QImage(), caption});
    endInsertRows();
}

void ThumbnailModel::setThumbnail(int row, QImage thumbnail) {
    if (row < 0 || row >= rowCount()) return;
    entries_[static_cast<size_t>(row)].thumbnail = std::move(thumbnail);
    // Only the decoration role is announced, so views repaint the picture and leave the caption
    // alone.
    emit dataChanged(index(row), index(row), {Qt::DecorationRole});
}

void ThumbnailModel::setCaption(int row, const QString& caption) {
    if (row < 0 || row >= rowCount()) return;
    entries_[static_cast<size_t>(row)].caption = caption;
    // No role list is given, so every role counts as changed; the caption feeds both the display
    // and the tooltip roles.
    emit dataChanged(index(row), index(row));
}

// The model and the delegate are parented to the strip, which therefore owns them.
ThumbnailStrip::ThumbnailStrip(QWidget* parent) : QListView(parent), model_(new ThumbnailModel(this)) {
    setModel(model_);
    setItemDelegate(new ThumbnailDelegate(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);                    // as many columns as fit
    // Adjust lays the items out again on every resize, so the number of columns follows the width.
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWordWrap(false);
    // Every entry returns the same sizeHint, so the view can take one item's size for all of them.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSpacing(4);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // currentChanged also fires on keyboard moves. Changes made by code while silent_
                // is true, and an invalid current index, are not reported.
                if (!silent_ && current.isValid()) emit imageSelect(current.row());
            });
}

int ThumbnailStrip::imageCount() const { return model_->rowCount(); }

void ThumbnailStrip::clear() {
    // silent_ keeps any currentChanged raised during the reset from reaching imageSelect.
    silent_ = true;
    model_->clear();
    silent_ = false;
}

QImage MakeThumbnail(const imaging::Bitmap& page, int boxWidth, int boxHeight) {
    // An empty page or a box with no area gives a null QImage, which the strip draws as a
    // placeholder.
    if (page.empty() || boxWidth <= 0 || boxHeight <= 0) return QImage();
    // For example, a 2400×3600 page in a 120×120 box gives a target of 80×120.
    const QSize target = QSize(page.width(), page.height()).scaled(boxWidth, boxHeight, Qt::KeepAspectRatio);
    // First a box average by a whole factor that keeps at least twice the thumbnail's size (one
    // pass over the page's own pixels, no full-size copy), then a smooth scale of that small picture.
    const int factor = std::max(1, std::min(page.width() / std::max(1, 2 * target.width()),
                                            page.height() / std::max(1, 2 * target.height())));
    // Integer division drops the last columns and rows that do not fill a whole block. For the
    // example page, factor = min(2400/160, 3600/240) = 15, so the reduced picture is 160×240.
    const int w = page.width() / factor, h = page.height() / factor;
    QImage reduced(w, h, QImage::Format_RGB32);
    // The three channel sums of each output column are reused for every output row.
    std::vector<std::uint32_t> sums(static_cast<size_t>(w) * 3);
    const std::uint32_t area = static_cast<std::uint32_t>(factor * factor);
    for (int y = 0; y < h; ++y) {
        // The sums start again from zero for each output row.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < factor; ++dy) {
            // s moves 3 bytes per source pixel along the row, so after w blocks it has passed
            // w*factor pixels.
            const std::uint8_t* s = page.row(y * factor + dy);
            for (int x = 0; x < w; ++x) {
                std::uint32_t* acc = &sums[static_cast<size_t>(x) * 3];
                for (int dx = 0; dx < factor; ++dx, s += 3) {
                    acc[0] += s[0];
                    acc[1] += s[1];
                    acc[2] += s[2];
                }
            }
        }
        // A Format_RGB32 scan line is read as 32-bit words, one per pixel.
        auto* d = reinterpret_cast<std::uint32_t*>(reduced.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t* acc = &sums[static_cast<size_t>(x) * 3];
            // Adding area/2 before dividing rounds to the nearest value: a sum of 1000 over an
            // area of 225 gives (1000+112)/225 = 4. acc[0] ends up in the low byte, which is blue
            // in RGB32.
            const std::uint32_t b = (acc[0] + area / 2) / area, g = (acc[1] + area / 2) / area,
                                r = (acc[2] + area / 2) / area;
            // The top byte is set to 0xFF, as Format_RGB32 requires.
            d[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    // The smooth pass is skipped when the block average already landed on the target size.
    if (reduced.size() == target) return reduced;
    // The target already keeps the page's proportions, so the scaled picture is not adjusted
    // again.
    return reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

int ThumbnailStrip::appendPage(const imaging::Bitmap& page, const QString& caption) {
    return appendThumbnail(thumbnailOf(page), caption);
}

QImage ThumbnailStrip::thumbnailOf(const imaging::Bitmap& page) const {
    // At device pixels on a high-density screen, drawn at the thumbnail's own size.
    const QSize box = thumbnailPixelBox();
    // The box is in device pixels, e.g. 240×240 at ratio 2. The ratio set on the next line makes
    // Qt draw the picture at 120×120 logical pixels.
    QImage thumb = MakeThumbnail(page, box.width(), box.height());
    thumb.setDevicePixelRatio(thumbnailPixelRatio());
    return thumb;
}

// The ratio never goes below 1, so the box is never smaller than kThumbWidth × kThumbHeight.
double ThumbnailStrip::thumbnailPixelRatio() const { return std::max(1.0, devicePixelRatioF()); }

QSize ThumbnailStrip::thumbnailPixelBox() const {
    const double ratio = thumbnailPixelRatio();
    // A ratio of 1.25 gives qRound(150) = 150 on each side.
    return {qRound(kThumbWidth * ratio), qRound(kThumbHeight * ratio)};
}

// The new entries have null pictures until setThumbnail gives them theirs.
void ThumbnailStrip::listPages(const QStringList& captions) { model_->appendCaptions(captions); }

void ThumbnailStrip::setThumbnail(int index, const QImage& thumbnail) { model_->setThumbnail(index, thumbnail); }

// An out-of-range index also gives false, because data() returns an empty value for it.
bool ThumbnailStrip::hasThumbnail(int index) const { return !thumbnail(index).isNull(); }

std::pair<int, int> ThumbnailStrip::visibleRange() const {
    const int count = imageCount();
    const int height = viewport()->height();
    // With no entries, or a viewport that has no height yet, nothing can be visible.
    if (count == 0 || height <= 0) return {-1, -1};
    // The entries flow left to right and wrap downwards, so their rectangles' bottoms never
    // decrease with the row: the first one reaching into the viewport is found by halving.
    const auto rect = [this](int row) { return visualRect(model_->index(row)); };
    // An invalid rectangle for row 0 means the view has not laid the items out yet.
    if (!rect(0).isValid()) return {-1, -1};
    int low = 0, high = count - 1;
    // Rectangles are in viewport coordinates: if even the last entry ends above the top edge,
    // everything is scrolled past.
    if (rect(high).bottom() < 0) return {-1, -1};
    // Binary search for the first row whose bottom is at or below 0. With 100 rows the first probe
    // is row 49, and about seven probes settle it.
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (rect(mid).bottom() < 0) low = mid + 1;
        else high = mid;
    }
    // If that first row starts at or below the viewport's bottom edge, no entry reaches into view.
    if (rect(low).top() >= height) return {-1, -1};
    int last = low;
    while (last + 1 < count && rect(last + 1).top() < height) ++last;
    return {low, last};
}

int ThumbnailStrip::appendThumbnail(const QImage& thumbnail, const QString& caption) {
    model_->append(thumbnail, caption);
    // The appended entry is always the last row.
    return imageCount() - 1;
}

void ThumbnailStrip::setImageBottomText(int index, const QString& caption) { model_->setCaption(index, caption); }

QString ThumbnailStrip::imageBottomText(int index) const {
    // Going through data() means an out-of-range index gives an empty string.
    return model_->data(model_->index(index), Qt::DisplayRole).toString();
}

QImage ThumbnailStrip::thumbnail(int index) const {
    // value<QImage>() on an empty QVariant gives a null image.
    return model_->data(model_->index(index), Qt::DecorationRole).value<QImage>();
}

int ThumbnailStrip::selectedImage() const {
    const QModelIndex current = currentIndex();
    // A current index can exist without being selected; only a selected current entry counts.
    return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

void ThumbnailStrip::setSelectedImage(int index) {
    // silent_ keeps the currentChanged handler from emitting imageSelect for a selection made by
    // code.
    silent_ = true;
    if (index >= 0 && index < imageCount()) {
        const QModelIndex i = model_->index(index);
        // ClearAndSelect makes this entry both the current one and the only selected one.
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
        scrollTo(i);
    } else {
        // An out-of-range index, such as -1, leaves nothing selected.
        selectionModel()->clear();
    }
    silent_ = false;
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // save/restore wraps the pen changes below, so the next item painted starts from the painter's
    // earlier state.
    painter->save();
    const QRect cell = option.rect.adjusted(2, 2, -2, -2);
    const QImage thumb = index.data(Qt::DecorationRole).value<QImage>();
    const QString caption = index.data(Qt::DisplayRole).toString();
    const int textHeight = option.fontMetrics.height();
    // The picture box is the cell without one text line and a 2-pixel gap at the bottom.
    const QRect box(cell.left(), cell.top(), cell.width(), cell.height() - textHeight - 2);
    // The whole item rectangle is filled with the base colour, which covers the default
    // background.
    painter->fillRect(option.rect, option.palette.base());
    if (!thumb.isNull()) {
        // deviceIndependentSize divides by the picture's ratio, so a 240×240 picture at ratio 2
        // fills 120×120 here.
        QRect target(QPoint(0, 0), thumb.deviceIndependentSize().toSize());
        target.moveCenter(box.center());
        painter->drawImage(target, thumb);
        painter->setPen(Qt::black);
        painter->drawRect(target.adjusted(-1, -1, 0, 0));
    } else {
        // A page whose picture is still to come: a pale outline where it will be.
        painter->setPen(QColor(200, 200, 200));
        // The placeholder is inset by a fifth of the width on each side and a tenth of the height
        // at top and bottom: a 124-pixel-wide box gives 24 pixels per side.
        painter->drawRect(box.adjusted(box.width() / 5, box.height() / 10, -box.width() / 5, -box.height() / 10));
    }
    painter->setPen(option.palette.color(QPalette::Text));
    const QRect textRect(cell.left(), box.bottom() + 2, cell.width(), textHeight);
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(caption, Qt::ElideRight, textRect.width()));
    if (option.state & QStyle::State_Selected) {
        painter->setPen(QPen(Qt::red, 2));
        // The 2-pixel red frame is drawn just inside the item's edge, over the cell margin.
        painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
    }
    painter->restore();
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The extra 8 pixels of width cover the 2-pixel cell inset on each side. With a 16-pixel font
    // line the hint is 128×146.
    return {ThumbnailStrip::kThumbWidth + 8, ThumbnailStrip::kThumbHeight + option.fontMetrics.height() + 10};
}
