#pragma once
// The main window: top bar (pages choice, save, quit), status line, thumbnail strip, the two
// watermark tabs, the large page view, the main menu and the view's pop-up menu.
//
// Controls are public members named after their components (objectName = member name); handlers
// are slots named after the component and event. Handlers are thin: commands live in small
// routines of their own files. Handlers of other subsystems are declared here and implemented in
// TForm1Watermark.cpp (watermarks, bitmap output) and TForm1Output.cpp (PDF outputs).
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "FormState.h"
#include "Bitmap.h"
#include "TColor.h"
#include "WatermarkFont.h"
#include "WatermarkTextBox.h"

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QComboBox;
class QSpinBox;
class QTabWidget;
class QToolButton;
class PageViewWidget;
class ThumbnailStrip;
class ThumbnailFiller;
class ImagePreview;
namespace watermark {
class ChosenPicture;
}
namespace output {
struct StampOptions;
}

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Translated where shown (tr(kCaption).arg(app::version())).
    static constexpr const char* kCaption = QT_TRANSLATE_NOOP("TForm1", "Vodove水印添加器 ver:%1");
    static constexpr const char* kDesignCaption = QT_TRANSLATE_NOOP("TForm1", "Vodove水印添加器");
    // The main window's settings file, given by bare name (it lives in the configuration folder).
    static constexpr const char* kIniName = "ZelVellumark.ini";

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- Components (objectName = member name) ----
    QFrame* Panel1 = nullptr;
    QRadioButton* rb1 = nullptr;
    QRadioButton* rb2 = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;
    QSpinBox* e_patch_scale = nullptr;   // 水印区域分辨率: PDF patches at 1×..4× the page pixels
    QComboBox* cb_mark_mode = nullptr;   // 水印方式: patch (default), overlay, burn-in (item index)
    QLabel* Panel2 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;   // beside the status line while a command shows progress
    QPushButton* btn_cancel = nullptr;      // 取消: stops that command at its next step
    QLabel* lbl_signed = nullptr;           // beside the status line while a signed document is open
    QFrame* pnl1 = nullptr;
    ThumbnailStrip* ImageEnMView1 = nullptr;
    QTabWidget* pgc1 = nullptr;
    QWidget* ts1 = nullptr;
    QWidget* ts2 = nullptr;
    QCheckBox* chk_image = nullptr;
    QCheckBox* chk_image_sy = nullptr;
    QSpinBox* e_image = nullptr;
    QSpinBox* e_image_x = nullptr;
    QSpinBox* e_image_y = nullptr;
    QSpinBox* e_image_sfbl = nullptr;
    QSpinBox* e_xzjd_image = nullptr;
    QCheckBox* chk_image_width = nullptr;   // 按页宽: the picture's width in per cent of the page's
    QSpinBox* e_image_width = nullptr;      // that per cent (1..1000); 缩放 then does not apply
    QScrollArea* ScrollBox1 = nullptr;
    ImagePreview* img1 = nullptr;
    QCheckBox* chk_word = nullptr;
    WatermarkTextBox* edt_word = nullptr;   // the text; Enter starts a new line
    QComboBox* cb_text_align = nullptr;   // 左对齐, 居中 (default), 右对齐: how its lines line up
    QToolButton* btn3 = nullptr;
    QSpinBox* e_word_x = nullptr;
    QSpinBox* e_word_y = nullptr;
    QSpinBox* e_word = nullptr;
    QSpinBox* e_word_xz = nullptr;
    QCheckBox* chk_word_width = nullptr;    // 按页宽: the text's width in per cent of the page's
    QSpinBox* e_word_width = nullptr;       // that per cent (1..1000); the font's size then follows
    QCheckBox* chk_ty = nullptr;
    QToolButton* btn4 = nullptr;
    // 平铺: both marks repeated over the page (gap in points, -1 = one mark height; 错行: stagger).
    QCheckBox* chk_tile = nullptr;
    QSpinBox* e_tile_gap = nullptr;
    QCheckBox* chk_tile_stagger = nullptr;
    PageViewWidget* ImageEnView1 = nullptr;
    PageViewWidget* ImageEnView2 = nullptr;   // hidden workspace for reading pictures
    QTimer* Timer1 = nullptr;
    vmutil::ColorDialogHolder* dlgColor1 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* N1 = nullptr;       // 文件
    QAction* N2 = nullptr;     // 打开pdf文件
    QAction* bmp1 = nullptr;   // 保存pdf文件
    QAction* N7 = nullptr;     // 当前页另存为pdf文件
    QAction* N8 = nullptr;     // 当前页另存为bmp图片
    QAction* bmp2 = nullptr;   // 所有页面保存为bmp图片
    QMenu* N9 = nullptr;       // 视图
    QAction* N10 = nullptr;    // 整页
    QAction* N11 = nullptr;    // 适合宽度
    QAction* N18 = nullptr;    // 适合高度
    QAction* N19 = nullptr;    // 实际大小
    QAction* N20 = nullptr;    // 放大
    QAction* N21 = nullptr;    // 缩小
    QMenu* N22 = nullptr;      // 工具
    QAction* pdf1 = nullptr;   // pdf文件合并
    QAction* N23 = nullptr;    // 格式化pdf文件
    QAction* N24 = nullptr;    // 分发副本… (a copy per recipient)
    QMenu* N3 = nullptr;       // 帮助
    QAction* N5 = nullptr;     // 关于
    QMenu* pm1 = nullptr;      // pop-up menu of the large view
    QAction* N12 = nullptr;
    QAction* N13 = nullptr;
    QAction* N14 = nullptr;
    QAction* N15 = nullptr;
    QAction* N16 = nullptr;
    QAction* N17 = nullptr;

    // ---- Window state ----
    QStringList KeptPages;         // page numbers kept by the PDF save (filled by the page dialog)
    int ImageLayerIndex = 0;       // watermark layers of the displayed page view (0 = none)
    int TextLayerIndex = 0;

    // ---- Accessors for the command handlers ----
    // The selected entry of the thumbnail strip (0-based), -1 when the strip is empty.
    int currentPageIndex() const;
    // Number of pages listed in the thumbnail strip.
    int stripPageCount() const;
    // Full path of the document opened last (empty before the first open).
    const QString& documentPath() const { return documentPath_; }
    // The signed signature fields of the open document, found when it was opened (empty: it
    // carries no signature). Writing any change makes them invalid.
    const QStringList& signedFields() const { return signedFields_; }
    // Before a PDF output of a signed document, ahead of its page and file dialogs: asks whether
    // to write it all the same (Cancel is the default button). True to go on, also when the
    // document is not signed.
    bool confirmSignedOutput();
    // Its folder, where the save dialogs start (empty before the first open).
    QString documentFolder() const;
    // The folder of the file last chosen in an open dialog, where open dialogs start (the
    // document's folder until then).
    QString lastOpenFolder() const;
    void noteOpenFolder(const QString& chosenFile);
    // The status line (Panel2).
    void setStatusText(const QString& text);
    QString statusText() const;
    // The shadow colour of the text watermark, kept in btn4's tag.
    vmutil::TColor shadowColor() const;
    void setShadowColor(vmutil::TColor color);
    // The text watermark font (face, size, style, colour); edt_word shows it, at most
    // kMaxEditBoxFontPixels high.
    static constexpr int kMaxEditBoxFontPixels = 20;
    const vmutil::WatermarkFont& watermarkFont() const { return watermarkFont_; }
    void setWatermarkFont(const vmutil::WatermarkFont& font);
    // Screen pixels per inch the pages are rendered at.
    int ppi() const;
    // The picture file chosen last in img1's dialog (null before the first choice), kept across
    // runs as "image" in the settings file's [vellumark] section.
    const std::shared_ptr<watermark::ChosenPicture>& chosenPicture() const { return chosenPicture_; }
    // Runs a long command: user input waits while it lets window events run, and a close request
    // that arrives meanwhile is carried out when the outermost command ends. Errors propagate.
    void runLongCommand(const std::function<void()>& command);
    bool longCommandRunning() const { return longCommandDepth_ > 0; }
    // Progress of a long command that can be cancelled. While a ProgressScope lives, the bar
    // (0 .. total) and the Cancel button are shown beside the status line and every other
    // control (widgets, menus, shortcuts) is disabled; its end restores them. Nested scopes
    // share the outermost one.
    class ProgressScope {
    public:
        ProgressScope(TForm1* form, int total);
        ~ProgressScope();
        ProgressScope(const ProgressScope&) = delete;
        ProgressScope& operator=(const ProgressScope&) = delete;
    private:
        TForm1* form_;
    };
    // Sets the bar to `value`, lets every pending event run (user input too, which only Cancel
    // can take) and returns whether to go on: false once Cancel was clicked. Outside a scope it
    // lets events run without user input, as before, and returns true.
    bool stepProgress(int value);
    bool progressShown() const { return progressDepth_ > 0; }
    // The status text after a cancelled command.
    static QString cancelledText();
    // Runs a handler body and shows any error it raises through UserDialogs (handler boundary).
    void guarded(const std::function<void()>& body);
    // The zoom text of the large view: "显示比例:" + factor + "%".
    QString zoomText() const;
    // A list of recipients' columns and one row's values: while they are set (the copies
    // dialog is open), the text mark's variables of those columns show the row's values, in
    // the preview and in every output made meanwhile. Empty columns: none. The preview follows
    // unless `refreshPreview` is false.
    void setRecipientFields(const QStringList& columns, const QStringList& values, bool refreshPreview = true);
    const QStringList& recipientColumns() const { return recipientColumns_; }
    const QStringList& recipientValues() const { return recipientValues_; }
    // The options of the PDF save of the open document to `outputPath` with every page kept,
    // as the window's controls set them (no dialog is shown; progress and consent unset).
    output::StampOptions copyStampOptions(const QString& outputPath);
    // True after the first tick of Timer1 (settings restored).
    bool isReady() const { return ready_; }

    // A file to open, handed over by a second start of the program or named on the command line
    // (absolute path), or an empty path: come to the front. Carried out once the window is
    // ready and no command or modal dialog is running, in the order received.
    void handOver(const QString& path);

    // The files opened last, newest first (at most kRecentFileCount), kept in the settings file.
    static constexpr int kRecentFileCount = 8;
    const QStringList& recentFiles() const { return recentFiles_; }
    QMenu* recentMenu = nullptr;        // 文件 → 最近打开的文件
    QAction* quitAction = nullptr;      // 文件 → 退出
    QAction* previousPageAction = nullptr;
    QAction* nextPageAction = nullptr;
    QAction* firstPageAction = nullptr;
    QAction* lastPageAction = nullptr;

public slots:
    // Application shell
    void FormShow();
    void Timer1Timer();
    void FormClose();
    void btn2Click();
    void N5Click();
    void pdf1Click();
    // Page source
    void N2Click();
    void ImageEnMView1ImageSelect(int index);
    void N12Click();
    void N13Click();
    void N14Click();
    void N15Click();
    void N16Click();
    void N17Click();
    bool pm1Popup();
    void ImageEnView1ZoomIn();
    // Watermarks and bitmap output (TForm1Watermark.cpp)
    void chk_imageClick();
    void chk_image_syClick();
    void cb_mark_modeChange();
    void img1DblClick();
    void btn3Click();
    void btn4Click();
    void N8Click();
    void bmp2Click();
    // PDF outputs (TForm1Output.cpp)
    void btn1Click();
    void N7Click();
    void N23Click();
    void N24Click();

signals:
    // The status line changed (every setStatusText call, also with the same text).
    void statusTextChanged(const QString& text);

public:
    // Set-up of the watermark controls after the window is built (TForm1Watermark.cpp): default
    // picture, signal wiring of the live preview.
    void initWatermarkControls();
    // The watermark values the form state does not hold (TForm1Watermark.cpp), read at start-up
    // and written at close: the text (its first line as edt_word, a text of several lines
    // escaped in [vellumark]) and the chosen picture's path (a picture that no longer reads is
    // said once, and the built-in seal stays).
    void restoreWatermarkExtras();
    void saveWatermarkExtras();

    // Opens `path` as the window's document (the open command after its dialog). Returns false
    // when the renderer refused the file (the message has been shown, nothing changed) or its
    // password was not given. It returns once page 1 is shown: every page is listed in the
    // strip by then, and the pictures of the strip follow in the background.
    bool openDocument(const QString& path);
    // Whether the strip's pictures are still being made (also while a command holds them), and
    // how many entries have theirs.
    bool thumbnailsFilling() const;
    int thumbnailsFilled() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWindow();
    // The notice of a signed document beside the status line (TForm1Document.cpp).
    void initDocumentNotices();
    void noteSignedFields(const QStringList& fields);
    void setDocumentItemsEnabled(bool enabled);
    // Makes `picture`, read from `path`, the image watermark and refreshes the preview.
    void useWatermarkPicture(const QString& path, const imaging::Bitmap& picture);
    void showPage(int index);
    void applyZoom(const std::function<void()>& change);
    void processHandOvers();
    // Desktop habits (TForm1Desktop.cpp): drag and drop, recent files, shortcuts, geometry.
    void initDesktopHabits();
    void restoreDesktopState();
    void saveDesktopState();
    void rememberRecentFile(const QString& path);
    void rebuildRecentMenu();
    void selectPage(int index);

    QString documentPath_;
    QStringList recipientColumns_, recipientValues_;
    QStringList signedFields_;
    ThumbnailFiller* thumbnailFiller_ = nullptr;
    // The strip's fill shows its progress beside the status line, with Cancel, without holding
    // the window (TForm1Progress.cpp).
    void initThumbnailFill();
    void startThumbnailFill();
    // Lines of the notice about pages too large for the bitmap cap, by page, found as the strip
    // fills; shown when it is full.
    std::map<int, QString> largePageNotes_;
    // Pages that failed the engine's check when first rendered, each told once in that notice.
    std::set<int> refusedPages_;
    void showLargePageNotice();
    void showFillProgress();
    void hideFillProgress();
    QString lastOpenFolder_;
    vmutil::WatermarkFont watermarkFont_;
    std::shared_ptr<watermark::ChosenPicture> chosenPicture_;
    bool shown_ = false;
    bool ready_ = false;
    bool closing_ = false;
    bool closePending_ = false;
    int longCommandDepth_ = 0;
    int progressDepth_ = 0;
    bool cancelRequested_ = false;
    QWidget* statusRow_ = nullptr;
    QList<QPointer<QWidget>> lockedWidgets_;
    QList<QPointer<QAction>> lockedActions_;
    QStringList handOvers_;
    QStringList recentFiles_;
    QTimer* handOverTimer_ = nullptr;
};
