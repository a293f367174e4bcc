/*
 * Loads watermark pictures into bitmaps along one of three paths chosen by PictureExtension: PNG,
 * GIF, or any other format the Qt image reader knows. Each path has its own error texts thrown as
 * PictureError. Every path checks the size against the bitmap limits and converts through
 * QImageToBitmapKeepAlpha. ChosenPicture keeps the last good picture of a user-chosen file, and
 * PictureForComposition decides per rebuild whether to reread a file, use the preview or fall back
 * to the built-in picture.
 */
#include "PictureLoader.h"

#include <mutex>

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStringList>

#include "QtBitmap.h"

namespace watermark {

namespace {

[[noreturn]] void fail(const char* text, const QString& path = QString()) {
    // The path, when given, is appended directly to the message text.
    throw PictureError(std::string(text) + path.toStdString());
}

// The name a failed PNG read reports, after the failure kinds of the classic picture API:
// missing file, device error, unknown format, undecodable data, anything else.
const char* pngFailureName(QImageReader::ImageReaderError error) {
    switch (error) {
    case QImageReader::FileNotFoundError: return "FileNotFound";
    case QImageReader::DeviceError: return "Win32Error";
    case QImageReader::UnsupportedFormatError: return "UnknownImageFormat";
    case QImageReader::InvalidDataError: return "OutOfMemory";
    default: return "GenericError";
    }
}

bool fitsBitmap(const QSize& size) {
    // The area is multiplied in 64 bits so two large sides cannot overflow int before the pixel
    // cap is compared.
    return size.width() > 0 && size.height() > 0 && size.width() <= imaging::Bitmap::kMaxSide &&
           size.height() <= imaging::Bitmap::kMaxSide &&
           static_cast<std::int64_t>(size.width()) * size.height() <= imaging::Bitmap::kMaxPixels;
}

// `image` drawn at (0, 0) on a transparent canvas of `canvas` size (the first frame of a GIF may
// be smaller than the GIF's screen).
QImage onCanvas(const QImage& image, const QSize& canvas) {
    // A frame already at canvas size is returned unchanged.
    if (image.size() == canvas)
        return image;
    QImage out(canvas, QImage::Format_ARGB32);
    // A canvas that cannot be allocated comes back null, and the caller reports the failure.
    if (out.isNull())
        return out;
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, image);
    painter.end();
    return out;
}

} // namespace

QString PictureExtension(const QString& path) {
    // The file-name part only: a dot in a folder name is not an extension.
    QString name = path;
    // Both separators count, so "a.b\pic" has no extension and "dir/Logo.PNG" gives ".png".
    const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    return name.mid(dot).toLower();
}

imaging::Bitmap LoadPngPicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // The header size is checked before decoding so an oversized picture is rejected without
    // decoding it; an unreadable header leaves the decision to the read below.
    if (size.isValid() && !fitsBitmap(size))
        throw PictureError(std::string(kGdiplusErrorPrefix) + "OutOfMemory");
    QImage image = reader.read();
    if (image.isNull())
        throw PictureError(std::string(kGdiplusErrorPrefix) + pngFailureName(reader.error()));
    // The decoded size is checked too, which covers pictures whose header gave no valid size.
    if (!fitsBitmap(image.size()))
        throw PictureError(std::string(kGdiplusErrorPrefix) + "OutOfMemory");
    // Allocation failures during conversion report the same OutOfMemory name as an oversized
    // picture.
    try {
        return QImageToBitmapKeepAlpha(image);
    } catch (const imaging::BitmapTooLarge&) {
        throw PictureError(std::string(kGdiplusErrorPrefix) + "OutOfMemory");
    } catch (const std::bad_alloc&) {
        throw PictureError(std::string(kGdiplusErrorPrefix) + "OutOfMemory");
    }
}

imaging::Bitmap LoadGifPicture(const QString& path) {
    // Unlike the other paths, an unreadable header is an error here, with the info-failed text.
    const QSize size = ReadPictureSize(path);
    if (!fitsBitmap(size))
        fail(kPictureLoadFailedText, path);
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QImage frame = reader.read();   // the first frame
    if (frame.isNull())
        fail(kPictureLoadFailedText, path);
    // The frame on a canvas of the GIF's own size; transparent pixels stay transparent.
    const QImage canvas = onCanvas(frame, size);
    if (canvas.isNull())
        fail(kPictureLoadFailedText, path);
    return QImageToBitmapKeepAlpha(canvas);
}

imaging::Bitmap LoadGeneralPicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && !fitsBitmap(size))
        fail(kPictureLoadFailedText, path);
    const QImage image = reader.read();
    if (image.isNull() || !fitsBitmap(image.size()))
        fail(kPictureLoadFailedText, path);
    try {
        return QImageToBitmapKeepAlpha(image);
    } catch (const imaging::BitmapTooLarge&) {
        // A conversion failure reports the stream text without the path; fail never returns, so no
        // value is needed after these handlers.
        fail(kPictureStreamFailedText);
    } catch (const std::bad_alloc&) {
        fail(kPictureStreamFailedText);
    }
}

imaging::Bitmap LoadWatermarkPicture(const QString& path) {
    const QString ext = PictureExtension(path);
    if (ext == QLatin1String(".png"))
        return LoadPngPicture(path);
    if (ext == QLatin1String(".gif"))
        return LoadGifPicture(path);
    return LoadGeneralPicture(path);
}

QSize ReadPictureSize(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        fail(kPictureInfoFailedText, path);
    return size;
}

imaging::Bitmap NewFilledBitmap(int width, int height, vmutil::TColor color) {
    return imaging::Bitmap(width, height, static_cast<std::uint8_t>(vmutil::ColorRed(color)),
                           static_cast<std::uint8_t>(vmutil::ColorGreen(color)),
                           static_cast<std::uint8_t>(vmutil::ColorBlue(color)));
}

const imaging::Bitmap& DefaultWatermarkPicture() {
    // Built on first use, then shared by every caller for the rest of the process.
    static const imaging::Bitmap picture = [] {
        // Stored in the library's resources as a 24-bit BMP on pure white.
        const QImage image(QStringLiteral(":/watermark/default_seal.bmp"));
        if (image.isNull())
            return imaging::Bitmap(166, 166);   // never happens in a correct build
        // No alpha is copied from the resource image.
        return QImageToBitmapDropAlpha(image);
    }();
    return picture;
}

imaging::Bitmap ChosenPicture::reload(std::string& newFailure) {
    newFailure.clear();
    try {
        last_ = LoadWatermarkPicture(path_);
        // Success clears the reported flag, so the next failure after a good read is reported
        // again.
        reported_ = false;
    } catch (const PictureError& e) {
        if (!reported_) {
            reported_ = true;
            const std::string path = path_.toStdString();
            std::string text = e.what();
            // The file path is added on a new line only when the message lacks it, as the PNG
            // messages do.
            if (text.find(path) == std::string::npos)
                text += "\r\n" + path;
            newFailure = text;
        }
    }
    return last_;
}

imaging::Bitmap PictureForComposition(const ImageWatermarkSettings& settings, std::string* newFailure) {
    const QString ext = PictureExtension(settings.picturePath);
    // A PNG or GIF that matches the chosen file is reread through ChosenPicture, so a vanished
    // file falls back to its last good picture instead of throwing.
    if (!settings.picturePath.isEmpty() && settings.chosen && settings.chosen->path() == settings.picturePath &&
        (ext == QLatin1String(".png") || ext == QLatin1String(".gif"))) {
        std::string failure;
        imaging::Bitmap picture = settings.chosen->reload(failure);
        if (newFailure)
            *newFailure = failure;
        return picture;
    }
    // Other PNG or GIF paths are read directly and may throw.
    if (!settings.picturePath.isEmpty()) {
        if (ext == QLatin1String(".png"))
            return LoadPngPicture(settings.picturePath);
        if (ext == QLatin1String(".gif"))
            return LoadGifPicture(settings.picturePath);
    }
    // For other formats, a preview picture wins over rereading the file; with neither a preview
    // nor a path the built-in picture is used.
    if (settings.preview)
        return *settings.preview;
    if (!settings.picturePath.isEmpty())
        return LoadGeneralPicture(settings.picturePath);
    return DefaultWatermarkPicture();
}

QString PictureDialogFilter() {
    QStringList patterns;
    QStringList entries;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString f = QString::fromLatin1(format).toLower();
        if (f == QLatin1String("svg") || f == QLatin1String("svgz"))
            continue;   // vector formats are not watermark pictures
        const QString pattern = QStringLiteral("*.") + f;
        patterns << pattern;
        entries << f.toUpper() + QStringLiteral(" (") + pattern + QStringLiteral(")");
    }
    // The first entry lists every pattern together; the translated labels go through the
    // PictureLoader context.
    QString filter = QCoreApplication::translate("PictureLoader", "一般图像文件") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    filter += QStringLiteral(";;") + QCoreApplication::translate("PictureLoader", "所有文件") + QStringLiteral(" (*.*)");
    for (const QString& e : entries)
        filter += QStringLiteral(";;") + e;
    return filter;
}

} // namespace watermark
