#pragma once
// Reading watermark pictures into 24-bit bitmaps, and the built-in default picture.
//
// A picture with transparency keeps it: its alpha becomes the bitmap's alpha plane (colours not
// premultiplied), so a logo on a transparent background leaves the page visible around it
// instead of covering it with a white box. Pictures that are fully opaque have no alpha plane.
// Three roads by the file's extension (lower-cased, dot kept):
//  - ".png": failures read "Gdiplus Error: " + the name of the failure (FileNotFound, Win32Error,
//    UnknownImageFormat, OutOfMemory, GenericError);
//  - ".gif": the first frame on a canvas of the GIF's size (transparent where the frame has no
//    pixels or its transparent colour);
//  - anything else: failures read "图像加载失败!" + the file name.
#include <stdexcept>
#include <string>

#include <QSize>
#include <QString>

#include "Bitmap.h"
#include "TColor.h"
#include "WatermarkSettings.h"

namespace watermark {

// A picture that could not be read; what() is the text shown to the user (UTF-8).
class PictureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Message texts.
inline constexpr const char* kGdiplusErrorPrefix = "Gdiplus Error: ";
inline constexpr const char* kPictureLoadFailedText = "图像加载失败!";
inline constexpr const char* kPictureStreamFailedText = "图像保存流失败!";
inline constexpr const char* kPictureInfoFailedText = "图像信息获取失败!";

// Extension of a picture path as the loaders compare it: lower case with the dot, "" without one.
QString PictureExtension(const QString& path);

// A PNG, its transparency kept. Throws PictureError "Gdiplus Error: ...".
imaging::Bitmap LoadPngPicture(const QString& path);
// First frame of a GIF at the GIF's size, transparency kept. Throws PictureError ("图像信息获取失败!" +
// path when the size cannot be read, "图像加载失败!" + path when the frame cannot be decoded).
imaging::Bitmap LoadGifPicture(const QString& path);
// Any other format the picture reader knows, transparency kept. Throws PictureError
// "图像加载失败!" + path, or "图像保存流失败!" when the decoded picture cannot be converted.
imaging::Bitmap LoadGeneralPicture(const QString& path);
// The loader chosen by the extension (what the picture dialog does with the chosen file).
imaging::Bitmap LoadWatermarkPicture(const QString& path);

// Pixel size of a picture file (first frame) from its header. Throws PictureError
// "图像信息获取失败!" + path.
QSize ReadPictureSize(const QString& path);

// A new width × height 24-bit bitmap filled with the colour (system colours mapped to their
// fixed values).
imaging::Bitmap NewFilledBitmap(int width, int height, vmutil::TColor color);

// The built-in watermark picture: 166 × 166, 24-bit, a red round seal on pure white.
const imaging::Bitmap& DefaultWatermarkPicture();

// The picture file the user chose, kept between rebuilds. A chosen file that disappears (moved,
// deleted, being rewritten) must not break every keystroke in a watermark control: the last
// picture that loaded from it stands in until the file reads again or another file is chosen,
// and the failure is reported once, not at every rebuild.
class ChosenPicture {
public:
    ChosenPicture(QString path, imaging::Bitmap loaded) : path_(std::move(path)), last_(std::move(loaded)) {}
    const QString& path() const { return path_; }
    const imaging::Bitmap& lastLoaded() const { return last_; }
    // Reads the file again. Success: the picture read, which becomes the last loaded one.
    // Failure: the last loaded picture; `newFailure` receives the notice (the error and the file
    // name) the first time since the file last read well, and is left empty afterwards.
    imaging::Bitmap reload(std::string& newFailure);

private:
    QString path_;
    imaging::Bitmap last_;
    bool reported_ = false;
};

// The picture the image watermark is composed from, fetched afresh at every rebuild:
// PNG and GIF files are read again from disk (through settings.chosen when it records that
// file; a new failure notice then goes to `newFailure`); otherwise the preview picture (the
// default picture when there is none; a general-format file without a preview is loaded).
imaging::Bitmap PictureForComposition(const ImageWatermarkSettings& settings, std::string* newFailure = nullptr);

// Filter of the picture open dialog (Qt syntax, entries separated by ";;"): first
// "一般图像文件 (...)" with every readable pattern, then "所有文件 (*.*)", then one entry per format.
QString PictureDialogFilter();

} // namespace watermark
