// Opening a document, showing a page large, and the zoom commands of the main window.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "AppVersion.h"
#include "BmpFile.h"
#include "Language.h"
#include "OutputFile.h"
#include "PageSource.h"
#include "PageView.h"
#include "PageViewWidget.h"
#include "PageThumbnail.h"
#include "PdfRenderer.h"
#include "TForm1.h"
#include "ThumbnailFiller.h"
#include "ThumbnailStrip.h"
#include "UserDialogs.h"
#include "UtilPaths.h"

namespace {

const char* const kOpening = QT_TRANSLATE_NOOP("TForm1", "正在打开pdf,请稍等......");

void letEventsRun() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// When a file "test.txt" lies beside the executable, every page rasterised while opening is
// also written as "test.bmp" there (the last page stays).
void diagnosticHook(const imaging::Bitmap& page) {
    const std::string folder = vmutil::ExeFolder();
    std::error_code ec;
    if (!std::filesystem::exists(folder + "test.txt", ec)) return;
    const std::vector<std::uint8_t> bytes = imaging::writeBmp(page);
    vmutil::WriteOutputFileBytes(folder + "test.bmp",
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A white page of the stand-in size, for a page that fits the bitmap cap at no PPI.
int standInPage(imaging::Bitmap& page) {
    const PagePixelSize standIn = PageBitmapSize(PdfRenderer::kStandInWidth, PdfRenderer::kStandInHeight, ScreenPpi());
    page = imaging::Bitmap(standIn.width, standIn.height);
    return 0;
}

// A page that failed its check goes into the next notice, once.
void noteRefusal(std::map<int, QString>& notes, std::set<int>& told, const PdfRenderer::PageRefused& refused) {
    if (told.insert(refused.index).second)
        notes[refused.index] = vmutil::TranslateMessage(QString::fromStdString(refused.what()));
}

// Renders page `index` for the large view. A page too large for the bitmap cap comes at a lower
// PPI; one that fits at no PPI, or that fails its check (`refused` is then set), stands in as a
// white page. Returns the PPI used, 0 for the stand-in.
int rasteriseForDisplay(imaging::Bitmap& page, int index, std::optional<PdfRenderer::PageRefused>& refused) {
    try {
        return RasterisePage(page, index);
    } catch (const PageTooLarge&) {
        return standInPage(page);
    } catch (const PdfRenderer::PageRefused& e) {
        refused = e;
        return standInPage(page);
    }
}

// The same for any open document, without touching the window's current page.
int rasteriseForDisplay(PdfRenderer::FPDF_DOCUMENT document, imaging::Bitmap& page, int index,
                        std::optional<PdfRenderer::PageRefused>& refused) {
    try {
        int used = 0;
        RenderPageBitmap(document, index, ScreenPpi(), PdfRenderer::kWindowRenderFlags, page, &used);
        return used;
    } catch (const PageTooLarge&) {
        return standInPage(page);
    } catch (const PdfRenderer::PageRefused& e) {
        refused = e;
        return standInPage(page);
    }
}

// Opens the file in the renderer. The file is read once; an encrypted one that the empty
// password does not open asks for its password (again after a wrong one) until it opens or the
// user cancels, which sets `cancelled`. The password stays with the renderer's document only.
// Each page but the first is checked when it is first rendered, so page 1 shows without
// waiting for the streams of every page to be measured.
PdfRenderer::FPDF_DOCUMENT loadAskingPassword(QWidget* owner, const QString& path, bool& cancelled) {
    cancelled = false;
    const PdfRenderer::SourceBytes bytes = PdfRenderer::ReadDocumentFile(path.toStdString());
    if (!bytes) return 0;
    PdfRenderer::FPDF_DOCUMENT document = PdfRenderer::FPDF_LoadMemDocument(bytes, std::string(), PdfRenderer::LoadCheck::lcPageByPage);
    vmutil::PasswordRequest request;
    request.fileName = QDir::toNativeSeparators(path);
    while (document == 0 && PdfRenderer::FPDF_GetLastError() == PdfRenderer::FPDF_ERR_PASSWORD) {
        QString password;
        if (!vmutil::Dialogs().askPassword(owner, request, password)) {
            cancelled = true;
            return 0;
        }
        std::string typed = password.toStdString();
        document = PdfRenderer::FPDF_LoadMemDocument(bytes, typed, PdfRenderer::LoadCheck::lcPageByPage);
        std::fill(typed.begin(), typed.end(), '\0');
        password.fill(QChar(0));
        request.retry = true;
    }
    return document;
}

bool diagnosticHookOn() {
    std::error_code ec;
    return std::filesystem::exists(vmutil::ExeFolder() + "test.txt", ec);
}

// The line of the large-page notice for a page of this size in points, or an empty text when
// the page fits the bitmap cap at screen resolution: it is shown smaller, or as a white page when
// it fits at no resolution.
QString largePageNote(int index, double w, double h) {
    const int ppi = ScreenPpi();
    const PagePixelSize size = PageBitmapSize(w, h, ppi);
    if (size.width <= 0 || size.height <= 0 || PageBitmapFits(size.width, size.height)) return QString();
    const int fitting = FittingPpi(w, h, ppi);
    if (fitting == 0) return TForm1::tr("第%1页太大,无法生成页面图像,以空白页显示。").arg(index + 1);
    const PagePixelSize shown = PageBitmapSize(w, h, fitting);
    return TForm1::tr("第%1页太大,以%2 × %3像素(%4 PPI)显示。")
        .arg(index + 1).arg(shown.width).arg(shown.height).arg(fitting);
}

QSizeF pagePointSize(PdfRenderer::FPDF_DOCUMENT document, int index) {
    const PdfRenderer::FPDF_PAGE page = PdfRenderer::FPDF_LoadPage(document, index);
    const QSizeF size(PdfRenderer::FPDF_GetPageWidth(page), PdfRenderer::FPDF_GetPageHeight(page));
    PdfRenderer::FPDF_ClosePage(page);
    return size;
}

// The signed signature fields of an open renderer document (found when it was opened).
QStringList signedFieldsOf(PdfRenderer::FPDF_DOCUMENT document) {
    QStringList fields;
    for (const std::string& f : PdfRenderer::DocumentSignedFields(document)) fields << QString::fromStdString(f);
    return fields;
}

} // namespace

void TForm1::initDocumentNotices() {
    lbl_signed = new QLabel(statusRow_);
    lbl_signed->setObjectName(QStringLiteral("lbl_signed"));
    lbl_signed->setTextFormat(Qt::PlainText);
    lbl_signed->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lbl_signed->setStyleSheet(QStringLiteral("QLabel { background: #FFF3C4; color: #5A4500; padding: 0 8px; }"));
    lbl_signed->hide();
    // Beside the status line, left of the progress bar.
    if (auto* row = qobject_cast<QBoxLayout*>(statusRow_->layout())) row->insertWidget(1, lbl_signed);
}

void TForm1::noteSignedFields(const QStringList& fields) {
    signedFields_ = fields;
    if (fields.isEmpty()) {
        lbl_signed->hide();
        lbl_signed->clear();
        return;
    }
    lbl_signed->setText(tr("已签名:保存修改将使签名失效"));
    lbl_signed->setToolTip(tr("此pdf文件带有数字签名(%1)。").arg(fields.join(QStringLiteral("、"))));
    lbl_signed->show();
}

void TForm1::N2Click() {
    guarded([this] {
        vmutil::FileDialogRequest request;
        request.filter = QStringLiteral("*.pdf (*.pdf *.PDF)");
        request.defaultExtension = QStringLiteral("pdf");
        request.initialFolder = lastOpenFolder();
        const QString path = vmutil::Dialogs().openFile(this, request);
        if (path.isEmpty()) return;
        noteOpenFolder(path);
        openDocument(path);
    });
}

bool TForm1::openDocument(const QString& path) {
    bool opened = false;
    runLongCommand([&] {
        const QString statusBefore = statusText();
        setStatusText(tr(kOpening));
        letEventsRun();
        // Open into a fresh renderer document first: a refused file changes nothing.
        bool passwordCancelled = false;
        PdfRenderer::FPDF_DOCUMENT document = loadAskingPassword(this, QFileInfo(path).absoluteFilePath(), passwordCancelled);
        if (document == 0) {
            setStatusText(statusBefore);
            if (passwordCancelled) return;
            vmutil::MessageBoxRequest message;
            // The fixed text, then the file and the cause (a password, not a PDF, a stream that
            // decodes past the budget, a pipe named as the file, ...).
            message.text = tr("打开pdf文件失败!") + QStringLiteral("\r\n") +
                           QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral("\r\n") +
                           vmutil::TranslateMessage(QString::fromStdString(PdfRenderer::LastLoadProblemText()));
            message.caption = tr("提示");
            vmutil::Dialogs().messageBox(this, message);
            return;
        }

        // The new document replaces the open one: its pages are listed at once, page 1 is shown
        // as soon as it is rendered, and the pictures of the strip follow in the background.
        opened = true;
        thumbnailFiller_->stop();
        hideFillProgress();
        largePageNotes_.clear();
        refusedPages_.clear();
        if (CurrentPage != 0) PdfRenderer::FPDF_ClosePage(CurrentPage);
        CurrentPage = 0;
        // The previous document is freed after page 1 is shown (freeing a long one takes a
        // moment); nothing refers to it from here on.
        const PdfRenderer::FPDF_DOCUMENT previous = CurrentDocument;
        CurrentDocument = document;
        PageCount = PdfRenderer::FPDF_GetPageCount(document);
        documentPath_ = QFileInfo(path).absoluteFilePath();

        setWindowTitle(tr(kCaption).arg(app::version()) + QLatin1Char(' ') + documentPath_);
        ImageEnMView1->clear();
        ImageEnView1->clear();
        ImageLayerIndex = 0;
        TextLayerIndex = 0;
        QStringList captions;
        captions.reserve(PageCount);
        for (int n = 1; n <= PageCount; ++n) captions << tr("第%1页").arg(n);
        ImageEnMView1->listPages(captions);
        // The ten document items are on once page 1 shows: the outputs render their pages
        // themselves and need no picture of the strip (a command with a progress bar holds the
        // fill until it ends).
        setDocumentItemsEnabled(ImageEnMView1->imageCount() >= 1);
        ImageEnMView1->setSelectedImage(0);
        noteSignedFields(signedFieldsOf(CurrentDocument));
        ImageEnMView1ImageSelect(0);
        if (previous != 0)
            QTimer::singleShot(0, this, [previous] { PdfRenderer::FPDF_CloseDocument(previous); });
        // Pages too large for the bitmap cap are found as the strip fills and named in one
        // notice when it is full.
        startThumbnailFill();
    });
    if (opened) rememberRecentFile(documentPath_);
    return opened;
}

void TForm1::startThumbnailFill() {
    if (ImageEnMView1->imageCount() == 0) return;
    const PdfRenderer::FPDF_DOCUMENT document = CurrentDocument;
    ThumbnailStrip* strip = ImageEnMView1;
    const auto noteSize = [this](int index, QSizeF points) {
        const QString note = largePageNote(index, points.width(), points.height());
        if (!note.isEmpty()) largePageNotes_[index] = note;
    };
    const auto noteRefused = [this](const PdfRenderer::PageRefused& refused) {
        noteRefusal(largePageNotes_, refusedPages_, refused);
    };
    if (diagnosticHookOn()) {
        // Every page rasterised at screen resolution, in page order, so test.bmp ends as the
        // last page.
        thumbnailFiller_->start(
            [document, strip, noteSize, noteRefused](int index) {
                imaging::Bitmap page;
                std::optional<PdfRenderer::PageRefused> refused;
                rasteriseForDisplay(document, page, index, refused);
                if (refused) noteRefused(*refused);
                diagnosticHook(page);
                noteSize(index, pagePointSize(document, index));
                return strip->thumbnailOf(page);
            },
            true);
    } else {
        thumbnailFiller_->start([document, strip, noteSize, noteRefused](int index) {
            QSizeF points;
            QImage picture;
            try {
                picture = RenderPageThumbnail(document, index, strip->thumbnailPixelBox(), strip->thumbnailPixelRatio(),
                                              &points);
            } catch (const PdfRenderer::PageRefused& refused) {
                noteRefused(refused);   // the entry keeps its caption only
                return QImage();
            }
            if (!picture.isNull()) noteSize(index, points);
            return picture;
        });
    }
    showFillProgress();
}

void TForm1::showLargePageNotice() {
    if (largePageNotes_.empty()) return;
    // Not over a dialog or a running command: it waits until they are done.
    if (QApplication::activeModalWidget() || longCommandRunning()) {
        QTimer::singleShot(200, this, [this] { showLargePageNotice(); });
        return;
    }
    QStringList lines;
    for (const auto& [index, line] : largePageNotes_) lines << line;
    largePageNotes_.clear();
    vmutil::MessageBoxRequest notice;
    notice.text = lines.join(QStringLiteral("\r\n"));
    notice.caption = tr("提示");
    vmutil::Dialogs().messageBox(this, notice);
}

void TForm1::ImageEnMView1ImageSelect(int index) {
    guarded([this, index] {
        runLongCommand([this, index] {
            setStatusText(tr(kOpening));
            letEventsRun();
            try {
                showPage(index);
            } catch (...) {
                setStatusText(zoomText());
                throw;
            }
            setStatusText(zoomText());
        });
    });
}

// The large view's page preparation: the page rendered again as layer 0, two watermark layers
// above it (not selectable, 1 × 1 until the watermarks are built), the watermarks built from the
// controls, zoom 100 %.
void TForm1::showPage(int index) {
    imaging::PageView& view = ImageEnView1->pageView();
    view.removeLayersAbovePage();
    ImageLayerIndex = 0;
    TextLayerIndex = 0;
    if (ImageEnMView1->imageCount() == 0) {
        ImageEnView1->clear();
        return;
    }
    imaging::Bitmap page;
    std::optional<PdfRenderer::PageRefused> refused;
    const int usedPpi = rasteriseForDisplay(page, index, refused);
    if (refused) {
        // Told at once (once the command has ended), not when the strip is full.
        noteRefusal(largePageNotes_, refusedPages_, *refused);
        QTimer::singleShot(0, this, [this] { showLargePageNotice(); });
    }
    view.setPage(std::move(page));
    // On a high-density screen the same page at device pixels as well, so the view draws it
    // sharp; the page layer above keeps the page's own pixels for the watermarks and outputs.
    imaging::Bitmap devicePage;
    const double ratio = ImageEnView1->devicePixelRatioF();
    if (ratio > 1.0 && usedPpi > 0) {
        const int devicePpi = qRound(usedPpi * ratio);
        int renderedPpi = 0;
        if (!RenderPageBitmap(CurrentDocument, index, devicePpi, PdfRenderer::kWindowRenderFlags, devicePage,
                              &renderedPpi) ||
            renderedPpi != devicePpi)
            devicePage = imaging::Bitmap();
    }
    ImageEnView1->setDevicePage(std::move(devicePage), ratio);
    const int imageLayer = view.addLayer();
    const int textLayer = view.addLayer();
    for (int layer : {imageLayer, textLayer}) {
        view.layers[static_cast<size_t>(layer)].selectable = false;
        imaging::HideWatermarkLayer(view, layer);
    }
    ImageLayerIndex = imageLayer;
    TextLayerIndex = textLayer;
    chk_imageClick();
    ImageEnView1->setZoom(100.0);
    ImageEnView1->refresh();
    // A newly shown page starts at its top-left corner.
    ImageEnView1->horizontalScrollBar()->setValue(0);
    ImageEnView1->verticalScrollBar()->setValue(0);
}

// ---------------------------------------------------------------------------------------------
// Zoom

void TForm1::applyZoom(const std::function<void()>& change) {
    guarded([&] {
        if (ImageEnMView1->imageCount() == 0) return;
        change();
        setStatusText(zoomText());
    });
}

void TForm1::N12Click() { applyZoom([this] { ImageEnView1->fit(); }); }
void TForm1::N13Click() { applyZoom([this] { ImageEnView1->fitToWidth(); }); }
void TForm1::N14Click() { applyZoom([this] { ImageEnView1->fitToHeight(); }); }
void TForm1::N15Click() { applyZoom([this] { ImageEnView1->setZoom(100.0); }); }

void TForm1::N16Click() {
    guarded([this] {
        if (ImageEnMView1->imageCount() == 0 || ImageEnView1->zoom() > 500) return;
        ImageEnView1->setZoom(ImageEnView1->zoom() + 10);
        setStatusText(zoomText());
    });
}

void TForm1::N17Click() {
    guarded([this] {
        if (ImageEnMView1->imageCount() == 0 || ImageEnView1->zoom() <= 10) return;
        ImageEnView1->setZoom(ImageEnView1->zoom() - 10);
        setStatusText(zoomText());
    });
}

bool TForm1::pm1Popup() { return ImageEnMView1->imageCount() > 0; }

void TForm1::ImageEnView1ZoomIn() { setStatusText(zoomText()); }
