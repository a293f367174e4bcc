// The main window's life: construction, first show, the one-shot start-up tick, closing,
// the about box, and the guards every handler runs under.
#include "TForm1.h"
#include "TRecipientsDialog.h"

#include "AppVersion.h"
#include "PdfUnion.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include "IniFile.h"
#include "PageSource.h"
#include "PageViewWidget.h"
#include "PdfRenderer.h"
#include "Tf_about.h"
#include "ThumbnailFiller.h"
#include "ThumbnailStrip.h"
#include "UserDialogs.h"
#include "TextBitmap.h"
#include "WatermarkFontQt.h"
#if __has_include("FontAliases.h")
#include "FontAliases.h"
#define VM_HAVE_FONT_ALIASES 1
#endif

namespace {
// The maker's information line shown in the status line once the window is ready.
const char* const kInfoLine = QT_TRANSLATE_NOOP("TForm1", "ZelVellumark 水印添加器:打开pdf文件,设置图片或文字水印,保存带水印的pdf或bmp图片");
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
#ifdef VM_HAVE_FONT_ALIASES
    // 宋体 and 隶书 resolve to installed CJK faces before any control picks its font.
    watermark::InstallFontAliases();
#endif
    buildWindow();
    initDocumentNotices();
    initThumbnailFill();
    initWatermarkControls();
    initDesktopHabits();
}

TForm1::~TForm1() = default;

// ---------------------------------------------------------------------------------------------
// Guards

void TForm1::guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        vmutil::ShowCurrentException(this);
    }
}

void TForm1::runLongCommand(const std::function<void()>& command) {
    ++longCommandDepth_;
    struct Leave {
        TForm1* w;
        ~Leave() {
            if (--w->longCommandDepth_ == 0 && w->closePending_) {
                w->closePending_ = false;
                // Carried out once the command has fully returned to the event loop.
                QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
            }
        }
    } leave{this};
    command();
}

// ---------------------------------------------------------------------------------------------
// Accessors

int TForm1::currentPageIndex() const { return ImageEnMView1->selectedImage(); }
int TForm1::stripPageCount() const { return ImageEnMView1->imageCount(); }
void TForm1::setStatusText(const QString& text) {
    Panel2->setText(text);
    emit statusTextChanged(text);
}
QString TForm1::statusText() const { return Panel2->text(); }
QString TForm1::documentFolder() const {
    return documentPath_.isEmpty() ? QString() : QFileInfo(documentPath_).absolutePath();
}
QString TForm1::lastOpenFolder() const { return lastOpenFolder_.isEmpty() ? documentFolder() : lastOpenFolder_; }
void TForm1::noteOpenFolder(const QString& chosenFile) { lastOpenFolder_ = QFileInfo(chosenFile).absolutePath(); }
vmutil::TColor TForm1::shadowColor() const { return vmutil::ComponentTag(btn4); }
void TForm1::setShadowColor(vmutil::TColor color) { vmutil::SetComponentTag(btn4, color); }
int TForm1::ppi() const { return ScreenPpi(); }

void TForm1::setWatermarkFont(const vmutil::WatermarkFont& font) {
    watermarkFont_ = font;
    // The text box shows the text in the watermark's face, style and colour; its size is capped
    // so that a large watermark font still fits the one-line box (the stored font keeps its size).
    QFont shown = watermark::TextWatermarkQFont(font);
    if (shown.pixelSize() > kMaxEditBoxFontPixels) shown.setPixelSize(kMaxEditBoxFontPixels);
    edt_word->setFont(shown);
    QPalette palette = edt_word->palette();
    palette.setColor(QPalette::Text, vmutil::ToQColor(font.color));
    edt_word->setPalette(palette);
}

QString TForm1::zoomText() const {
    // Up to 15 significant digits, no trailing zeros, '.' as the decimal separator.
    return tr("显示比例:") + QString::number(ImageEnView1->zoom(), 'g', 15) + QStringLiteral("%");
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        guarded([this] { FormShow(); });
    }
}

void TForm1::FormShow() {
    KeptPages.clear();
    ImageLayerIndex = 0;
    TextLayerIndex = 0;
    setWindowTitle(tr(kCaption).arg(app::version()));
    CurrentDocument = 0;
    PageCount = 0;
    CurrentPage = 0;
    PdfRenderer::FPDF_InitLibrary();
    Timer1->stop();
    Timer1->start();
}

void TForm1::Timer1Timer() {
    guarded([this] {
        Timer1->stop();
        // Over the whole work area, origin (0, 0) even when the work area starts elsewhere.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QRect frame = frameGeometry();
            const QRect inner = geometry();
            const int extraW = frame.width() - inner.width();
            const int extraH = frame.height() - inner.height();
            resize(area.width() - extraW, area.height() - extraH);
            move(0, 0);
        }
        setStatusText(tr(kInfoLine));
        vmutil::LoadFormState(this, kIniName, false, 1);
        restoreWatermarkExtras();
        {
            vmutil::IniFile ini(kIniName);
            setShadowColor(ini.readInteger("word", "ty_color", vmutil::clGrayText));
            vmutil::WatermarkFont font = watermarkFont_;
            vmutil::TextToFont(ini.readString("word", "font", vmutil::FontToText(font)), font);
            setWatermarkFont(font);
        }
        pgc1->setCurrentIndex(0);
    });
    // Recent files and the saved size and position (over the placement above) come last, so a
    // malformed value before them cannot keep them from being restored.
    guarded([this] { restoreDesktopState(); });
    // The window is in use from here on, also when restoring failed (the error was shown).
    ready_ = true;
}

// ---------------------------------------------------------------------------------------------
// Closing

void TForm1::closeEvent(QCloseEvent* event) {
    if (longCommandDepth_ > 0) {
        // A command is letting window events run: close when it has ended.
        closePending_ = true;
        event->ignore();
        return;
    }
    if (!closing_) {
        closing_ = true;
        FormClose();
    }
    event->accept();
}

void TForm1::FormClose() {
    // Every error is swallowed: the window closes regardless.
    try {
        KeptPages.clear();
    } catch (...) {
    }
    try {
        vmutil::SaveFormState(this, kIniName, 1);
        vmutil::IniFile ini(kIniName);
        ini.writeInteger("word", "ty_color", shadowColor());
        ini.writeString("word", "font", vmutil::FontToText(watermarkFont_));
        ini.flush();
    } catch (...) {
    }
    try {
        saveWatermarkExtras();
    } catch (...) {
    }
    try {
        saveDesktopState();
    } catch (...) {
    }
    try {
        thumbnailFiller_->stop();
        if (CurrentPage != 0) PdfRenderer::FPDF_ClosePage(CurrentPage);
        CurrentPage = 0;
        if (CurrentDocument != 0) PdfRenderer::FPDF_CloseDocument(CurrentDocument);
        CurrentDocument = 0;
        PageCount = 0;
        PdfRenderer::FPDF_DestroyLibrary();
    } catch (...) {
    }
}

void TForm1::btn2Click() { close(); }

// ---------------------------------------------------------------------------------------------
// Tools and help

void TForm1::N5Click() {
    guarded([this] {
        Tf_about about(this);
        about.exec();
    });
}

void TForm1::N24Click() {
    if (stripPageCount() <= 0) return;
    if (!confirmSignedOutput()) return;
    guarded([this] {
        TRecipientsDialog dialog(this);
        dialog.exec();
    });
}

void TForm1::pdf1Click() {
    guarded([this] {
        TForm3 dialog(this);
        dialog.exec();
    });
}
