// Watermark controls of the main window: gathering their values, the live preview of the shown
// page, the picture and font choices, and the two bitmap commands.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include <QComboBox>
#include <QDateTime>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>

#include "BitmapOutput.h"
#include "DocumentInformation.h"
#include "MarkVariables.h"
#include "PageMarks.h"
#include "PdfRenderer.h"
#include "FontAliases.h"
#include "FormState.h"
#include "FreeFileName.h"
#include "ImagePreview.h"
#include "IniFile.h"
#include "Language.h"
#include "PageSource.h"
#include "PageViewWidget.h"
#include "PictureLoader.h"
#include "QtBitmap.h"
#include "RecipientText.h"
#include "TForm1.h"
#include "TextBitmap.h"
#include "TextLines.h"
#include "ThumbnailStrip.h"
#include "UserDialogs.h"
#include "UtilPaths.h"
#include "WatermarkLayers.h"
#include "WatermarkSettings.h"

namespace {

// The picture file last accepted in img1's dialog, kept on the preview box.
constexpr const char* kPictureFileProperty = "vmPictureFile";
// Where the settings file keeps it: the key that presets and the command line's --settings use.
constexpr const char* kExtrasSection = "vellumark";
constexpr const char* kPictureKey = "image";

// img1's picture as a bitmap, converted once per picture.
std::shared_ptr<const imaging::Bitmap> previewBitmap(const ImagePreview* img1) {
    static qint64 key = 0;
    static std::shared_ptr<const imaging::Bitmap> cached;
    const QImage& picture = img1->picture();
    if (picture.isNull())
        return nullptr;
    if (!cached || key != picture.cacheKey()) {
        cached = std::make_shared<const imaging::Bitmap>(watermark::QImageToBitmapKeepAlpha(picture));
        key = picture.cacheKey();
    }
    return cached;
}

// What the text's variables stand for in the open document, saved now. The document's own
// information (title, author, page labels) is read once per document, and only for a text
// that uses it.
std::shared_ptr<const watermark::MarkDocument> markDocument(const TForm1& f, const QString& text) {
    if (!watermark::HasMarkVariables(text) || CurrentDocument == 0)
        return nullptr;
    struct Read {
        PdfRenderer::FPDF_DOCUMENT handle = 0;
        QString path;
        bool withInformation = false;
        watermark::MarkDocument document;
    };
    static Read cache;
    const bool withInformation = watermark::NeedsDocumentInformation(text);
    if (cache.handle != CurrentDocument || cache.path != f.documentPath() ||
        (withInformation && !cache.withInformation) || cache.document.pageCount != f.stripPageCount()) {
        const PdfRenderer::SourceBytes bytes = PdfRenderer::DocumentSourceBytes(CurrentDocument);
        cache.document = output::ReadMarkDocument(bytes ? *bytes : std::string(), PdfRenderer::DocumentPassword(CurrentDocument),
                                                  f.documentPath().toStdString(), f.stripPageCount(), withInformation,
                                                  QDateTime());
        cache.handle = CurrentDocument;
        cache.path = f.documentPath();
        cache.withInformation = withInformation;
    }
    auto document = std::make_shared<watermark::MarkDocument>(cache.document);
    document->saved = QDateTime::currentDateTime();
    return document;
}

// Said on the status line while the text holds variables that are none.
const char* const kUnknownVariablesText = QT_TRANSLATE_NOOP("TForm1", "文字水印中的%1不是可用的变量,按原样显示。可用:{page} {pages} {label} {date} {time} {file} {title} {author}");

} // namespace

// Every watermark control value the composition and the outputs use.
watermark::WatermarkSettings GatherWatermarkSettings(const TForm1& f) {
    watermark::WatermarkSettings s;
    s.image.enabled = f.chk_image->isChecked();
    s.image.picturePath = f.img1->property(kPictureFileProperty).toString();
    s.image.preview = previewBitmap(f.img1);
    s.image.chosen = f.chosenPicture();
    s.image.x = f.e_image_x->value();
    s.image.y = f.e_image_y->value();
    s.image.scale = f.e_image_sfbl->value();
    s.image.transparency = f.e_image->value();
    s.image.angle = f.e_xzjd_image->value();
    s.image.widthPercent = f.chk_image_width->isChecked() ? f.e_image_width->value() : 0;
    s.text.enabled = f.chk_word->isChecked();
    s.text.text = f.edt_word->text();
    s.text.align = watermark::TextAlignFromIndex(f.cb_text_align->currentIndex());
    if (!f.recipientColumns().isEmpty()) s.text.text = RecipientText(s.text.text, f.recipientColumns(), f.recipientValues());
    s.text.font = f.watermarkFont();
    s.text.x = f.e_word_x->value();
    s.text.y = f.e_word_y->value();
    s.text.transparency = f.e_word->value();
    s.text.angle = f.e_word_xz->value();
    s.text.widthPercent = f.chk_word_width->isChecked() ? f.e_word_width->value() : 0;
    s.text.shadow = f.chk_ty->isChecked();
    s.text.shadowColor = f.shadowColor();
    s.allPages = f.rb1->isChecked();
    s.mode = watermark::MarkModeFromIndex(f.cb_mark_mode->currentIndex());
    s.tile.enabled = f.chk_tile->isChecked();
    s.tile.gapPoints = f.e_tile_gap->value();
    s.tile.stagger = f.chk_tile_stagger->isChecked();
    s.tile.ppi = f.ppi();
    s.document = markDocument(f, s.text.text);
    return s;
}

namespace {

output::BitmapPageSource pageSource(const TForm1& f) {
    output::BitmapPageSource source;
    source.document = CurrentDocument;
    source.pageCount = f.stripPageCount();
    source.ppi = f.ppi();
    source.flags = PdfRenderer::kWindowRenderFlags;
    return source;
}

void showSaved(TForm1* f, const QString& where) {
    vmutil::MessageBoxRequest box;
    box.text = TForm1::tr("保存完毕!") + QStringLiteral("\r\n") + where;
    box.caption = TForm1::tr("提示");
    box.buttons = vmutil::MsgButtons::Ok;
    box.topMost = true;
    vmutil::Dialogs().messageBox(f, box);
}

} // namespace

void TForm1::initWatermarkControls() {
    // Chinese face names (宋体 is the default watermark font) must resolve to an installed CJK
    // face before any control measures or paints its font. main() installs the aliases too;
    // this covers windows made without it (tests).
    watermark::InstallFontAliases();
    setWatermarkFont(watermarkFont());
    img1->setPicture(watermark::BitmapToQImage(watermark::DefaultWatermarkPicture()));
    chk_image_syClick();
    // Every watermark control refreshes the live preview of the shown page, also when code sets
    // the value (restoring the settings runs the refresh as a user edit does).
    for (QCheckBox* box : {chk_image, chk_word, chk_ty, chk_tile, chk_tile_stagger, chk_image_width, chk_word_width})
        connect(box, &QCheckBox::toggled, this, &TForm1::chk_imageClick);
    for (QSpinBox* spin : {e_image, e_xzjd_image, e_image_sfbl, e_image_x, e_image_y, e_word, e_word_y, e_word_x,
                           e_word_xz, e_tile_gap, e_image_width, e_word_width})
        connect(spin, &QSpinBox::valueChanged, this, &TForm1::chk_imageClick);
    connect(edt_word, &QPlainTextEdit::textChanged, this, &TForm1::chk_imageClick);
    connect(cb_text_align, &QComboBox::currentIndexChanged, this, &TForm1::chk_imageClick);
    // "按页宽" replaces the scale: the per cent is what counts while it is on.
    auto followWidthChoice = [this] {
        e_image_sfbl->setEnabled(!chk_image_width->isChecked());
        e_image_width->setEnabled(chk_image_width->isChecked());
        e_word_width->setEnabled(chk_word_width->isChecked());
    };
    connect(chk_image_width, &QCheckBox::toggled, this, followWidthChoice);
    connect(chk_word_width, &QCheckBox::toggled, this, followWidthChoice);
    followWidthChoice();
    // The gap and the stagger matter only while tiling is on.
    auto tileControls = [this](bool on) {
        e_tile_gap->setEnabled(on);
        chk_tile_stagger->setEnabled(on);
    };
    connect(chk_tile, &QCheckBox::toggled, this, tileControls);
    tileControls(chk_tile->isChecked());
    // On a high-density screen the preview draws the watermarks at device pixels, as the
    // sharper patches of the outputs are drawn, instead of scaling up the page-pixel layers.
    ImageEnView1->setDeviceLayerBuilder([this](imaging::Bitmap devicePage, int factor) {
        imaging::PageView device;
        // Tiled marks cover the page as shown (the device page may hold fewer than factor × its
        // pixels, at a fractional ratio); the marks read and measure as on the shown page.
        const QSize page = ImageEnView1->pageSize();
        watermark::PrepareScaledPageView(
            device, std::move(devicePage),
            watermark::ResolveForPage(GatherWatermarkSettings(*this), currentPageIndex(), page.width()), factor,
            {page.width(), page.height()});
        return device;
    });
    // The mode changes how a mark below transparency 255 combines with the page in the preview.
    connect(cb_mark_mode, &QComboBox::currentIndexChanged, this, &TForm1::cb_mark_modeChange);
    cb_mark_modeChange();
}

void TForm1::cb_mark_modeChange() {
    switch (watermark::MarkModeFromIndex(cb_mark_mode->currentIndex())) {
    case watermark::MarkMode::Overlay:
        cb_mark_mode->setToolTip(tr("透明叠加:页面保持原样,每个水印作为带透明度的图片叠加在页面上,页面清晰,文件小"));
        break;
    case watermark::MarkMode::BurnIn:
        cb_mark_mode->setToolTip(tr("烧入:水印下面的内容从文件中去除"));
        break;
    default:
        cb_mark_mode->setToolTip(tr("区域图片:水印所在区域的页面转为图片,与水印合成后盖在页面上"));
        break;
    }
    chk_imageClick();
}

void TForm1::setRecipientFields(const QStringList& columns, const QStringList& values, bool refreshPreview) {
    recipientColumns_ = columns;
    recipientValues_ = values;
    if (refreshPreview) chk_imageClick();
}

// Live preview: only the two watermark layers of the shown page are rebuilt; the page itself is
// not rendered again.
void TForm1::chk_imageClick() {
    guarded([this] {
        if (ImageLayerIndex == 0 || TextLayerIndex == 0)
            return;
        struct Repaint {
            PageViewWidget* view;
            ~Repaint() { view->refresh(); }   // layers set up before an error show too
        } repaint{ImageEnView1};
        // A chosen picture that can no longer be read is noticed once; the last picture that
        // loaded stays on the page meanwhile, so typing in the controls goes on undisturbed.
        std::string pictureFailure;
        // The marks as they read and measure on the shown page.
        QStringList unknown;
        imaging::PageView& view = ImageEnView1->pageView();
        std::string measureFailure;   // the picture is read to size it by the page's width
        const watermark::WatermarkSettings settings = watermark::ResolveForPage(
            GatherWatermarkSettings(*this), currentPageIndex(), view.layers.empty() ? 0 : view.layers[0].bitmap.width(),
            &unknown, &measureFailure);
        const QString notice = tr(kUnknownVariablesText);
        const QString noticeStart = notice.left(notice.indexOf(QLatin1String("%1")));
        if (!unknown.isEmpty())
            setStatusText(notice.arg(unknown.join(QStringLiteral(" "))));
        else if (statusText().startsWith(noticeStart) && !noticeStart.isEmpty())
            setStatusText(QString());
        watermark::BuildWatermarkLayers(view, ImageLayerIndex, TextLayerIndex, settings, &pictureFailure);
        if (pictureFailure.empty())
            pictureFailure = measureFailure;
        if (!pictureFailure.empty())
            vmutil::Dialogs().messageBox(this, {vmutil::TranslateMessage(QString::fromStdString(pictureFailure)), tr("提示"),
                                                vmutil::MsgButtons::Ok, vmutil::MsgIcon::None, true});
    });
}

// The preview box: the picture stretched to the box, or at its natural size with scrolling.
void TForm1::chk_image_syClick() {
    const bool fit = chk_image_sy->isChecked();
    img1->setScaledContents(fit);
    // A label's minimum size is its picture's size; fitting must be able to shrink it to the box.
    const auto policy = fit ? QSizePolicy::Ignored : QSizePolicy::Preferred;
    img1->setSizePolicy(policy, policy);
    ScrollBox1->setWidgetResizable(fit);
    if (!fit) {
        const QSize natural = img1->picture().size();
        img1->resize(natural);
        img1->move(1, 1);
    }
    ScrollBox1->horizontalScrollBar()->setValue(0);
    ScrollBox1->verticalScrollBar()->setValue(0);
}

void TForm1::img1DblClick() {
    guarded([this] {
        vmutil::FileDialogRequest request;
        request.filter = watermark::PictureDialogFilter();
        // Starts where the current picture lies, else in the folder used last.
        const QString shownFile = img1->property(kPictureFileProperty).toString();
        request.initialFolder = shownFile.isEmpty() ? lastOpenFolder() : QFileInfo(shownFile).absolutePath();
        const QString path = vmutil::Dialogs().openPicture(this, request);
        if (path.isEmpty())
            return;
        // A picture that cannot be read raises its error; the preview and the chosen file stay.
        useWatermarkPicture(path, watermark::LoadWatermarkPicture(path));
    });
}

void TForm1::useWatermarkPicture(const QString& path, const imaging::Bitmap& picture) {
    img1->setProperty(kPictureFileProperty, path);
    chosenPicture_ = std::make_shared<watermark::ChosenPicture>(path, picture);
    img1->setPicture(watermark::BitmapToQImage(picture));
    chk_image_syClick();
    chk_imageClick();
}

void TForm1::restoreWatermarkExtras() {
    const vmutil::IniFile ini(kIniName);
    // The text: its first line under the window's own key, a text of several lines escaped
    // beside the picture.
    if (ini.valueExists("Form1", "edt_word")) {
        std::optional<QString> escaped;
        if (ini.valueExists(watermark::kStoredTextSection, watermark::kStoredTextKey))
            escaped = QString::fromStdString(ini.readString(watermark::kStoredTextSection, watermark::kStoredTextKey, ""));
        edt_word->setText(watermark::StoredWatermarkText(QString::fromStdString(ini.readString("Form1", "edt_word", "")), escaped));
    }
    const QString path = QString::fromStdString(ini.readString(kExtrasSection, kPictureKey, ""));
    if (path.isEmpty())
        return;
    try {
        useWatermarkPicture(path, watermark::LoadWatermarkPicture(path));
    } catch (const watermark::PictureError&) {
        // Said once, naming the file; the built-in seal stays the image watermark, and the key
        // goes at close, so the next start is quiet.
        const QString text = vmutil::TranslateMessage(QString::fromUtf8(watermark::kPictureLoadFailedText)) + path +
                             QStringLiteral("\r\n") + tr("已改用内置的印章图案。");
        vmutil::Dialogs().messageBox(this, {text, tr("提示"), vmutil::MsgButtons::Ok, vmutil::MsgIcon::None, true});
    }
}

void TForm1::saveWatermarkExtras() {
    vmutil::IniFile ini(kIniName);
    const watermark::StoredText text = watermark::StoreWatermarkText(edt_word->text());
    ini.writeString("Form1", "edt_word", text.firstLine.toStdString());
    if (text.escaped)
        ini.writeString(watermark::kStoredTextSection, watermark::kStoredTextKey, text.escaped->toStdString());
    else
        ini.deleteKey(watermark::kStoredTextSection, watermark::kStoredTextKey);
    const QString path = img1->property(kPictureFileProperty).toString();
    if (path.isEmpty())
        ini.deleteKey(kExtrasSection, kPictureKey);
    else
        ini.writeString(kExtrasSection, kPictureKey, path.toStdString());
    ini.flush();
}

void TForm1::btn3Click() {
    guarded([this] {
        const vmutil::WatermarkFont stored = watermarkFont();
        // The dialog opens on the face the text is drawn with: a stored name such as 宋体 is
        // an alias that the dialog's font list does not hold.
        vmutil::WatermarkFont preset = stored;
        preset.face = QFontInfo(watermark::TextWatermarkQFont(stored)).family().toStdString();
        vmutil::WatermarkFont chosen = preset;
        if (!vmutil::Dialogs().chooseFont(this, chosen))
            return;
        // A face left as it was keeps its stored name, so OK without a change changes nothing.
        if (chosen.face == preset.face)
            chosen.face = stored.face;
        if (chosen == stored)
            return;
        setWatermarkFont(chosen);
        chk_imageClick();
    });
}

void TForm1::btn4Click() {
    guarded([this] {
        vmutil::TColor color = shadowColor();
        dlgColor1->setColor(color);
        if (!vmutil::Dialogs().chooseColor(this, color))
            return;
        dlgColor1->setColor(color);
        setShadowColor(color);
        chk_imageClick();
    });
}

// Current page with its watermarks as a BMP file the user names.
void TForm1::N8Click() {
    guarded([this] {
        if (stripPageCount() == 0)
            return;
        vmutil::FileDialogRequest request;
        request.defaultExtension = QStringLiteral("bmp");
        request.filter = QStringLiteral("*.bmp (*.bmp)");
        // Starts in the document's folder with the page's bitmap name, numbered when it exists.
        request.initialFolder = documentFolder();
        const std::string name = vmutil::FileBaseName(documentPath().toStdString()) + "_" +
                                 std::to_string(currentPageIndex() + 1) + ".bmp";
        request.fileName = QString::fromStdString(vmutil::FreeFileName(request.initialFolder.toStdString(), name));
        const QString path = vmutil::Dialogs().savePicture(this, request);
        if (path.isEmpty())
            return;
        const int current = currentPageIndex();
        runLongCommand([&] {
            output::SaveCurrentPageBitmap(pageSource(*this), current, GatherWatermarkSettings(*this), path.toStdString());
        });
        showSaved(this, path);
    });
}

// Every page as a BMP file in a folder: the current page always with the watermarks, the others
// only when every page gets them.
void TForm1::bmp2Click() {
    guarded([this] {
        const int current = currentPageIndex();
        if (stripPageCount() == 0)
            return;
        std::string folder;
        vmutil::ChooseFolder(tr("请选择输出路径").toStdString(), documentFolder().toStdString(), this, folder);
        if (folder.empty())
            return;
        const std::string base = vmutil::FileBaseName(documentPath().toStdString());
        bool cancelled = false;
        runLongCommand([&] {
            struct ClearStatus {
                TForm1* f;
                ~ClearStatus() { f->setStatusText(QString()); }
            } clear{this};
            ProgressScope progress(this, stripPageCount());
            try {
                output::SaveAllPagesBitmaps(pageSource(*this), current, GatherWatermarkSettings(*this), folder, base,
                                            [this](int n, int count) {
                                                setStatusText(tr("正在处理,请稍等......%1/%2").arg(n).arg(count));
                                                return stepProgress(n);
                                            });
            } catch (const output::CommandCancelled&) {
                cancelled = true;
            }
        });
        // A cancelled export has left the folder as it was.
        if (cancelled) {
            setStatusText(cancelledText());
            return;
        }
        showSaved(this, QString::fromStdString(folder));
    });
}
