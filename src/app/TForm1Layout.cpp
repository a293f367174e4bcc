// Building the main window's components, in the form's own order (the order its settings are
// written in): top bar, status line, left column (thumbnails, watermark tabs), large view,
// non-visual components, menus.
#include <QComboBox>
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "ImagePreview.h"
#include "PageViewWidget.h"
#include "TForm1.h"
#include "ThumbnailStrip.h"
#include "WatermarkFontQt.h"

namespace {

// Sets the Qt object name from a Latin-1 string and hands back the same pointer with its own type,
// so a widget can be created, named and stored in a typed member in one expression.
template <class T>
T* named(T* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Builds a spin box with its range and starting value; keyboard tracking makes valueChanged fire
// on each keystroke rather than only when editing finishes.
QSpinBox* spinEdit(QWidget* parent, const char* name, int minimum, int maximum, int value, int maxChars = 0) {
    auto* spin = named(new QSpinBox(parent), name);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setKeyboardTracking(true);
    // A positive maxChars caps how many characters can be typed into the box's inner line edit.
    // For example, 4 still allows "9999" or "-360", the widest values of the boxes that pass it.
    if (maxChars > 0) {
        // The inner line edit is looked up, not assumed, so a box without one is left unlimited
        // instead of dereferencing null.
        if (auto* edit = spin->findChild<QLineEdit*>()) edit->setMaxLength(maxChars);
    }
    return spin;
}

QLabel* label(QWidget* parent, const QString& text) {
    return new QLabel(text, parent);
}

// The action is parented to its menu, so it is destroyed with that menu; the caller keeps only a
// non-owning pointer.
QAction* menuItem(QMenu* menu, const char* name, const QString& caption) {
    auto* action = named(new QAction(caption, menu), name);
    menu->addAction(action);
    return action;
}

} // namespace

// Every widget is created with a parent, so the Qt object tree owns and deletes them all with the
// window; the members hold non-owning pointers.
void TForm1::buildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr(kDesignCaption));
    QFont windowFont(QStringLiteral("宋体"));
    windowFont.setPixelSize(13);
    setFont(windowFont);
    // The centring below uses the same 763 × 480, so a change to the size must be made in both
    // places.
    resize(763, 480);
    // Centred on the screen until the first tick places the window over the work area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(763 / 2, 480 / 2));

    auto* central = new QWidget(this);
    // Widgets are added to this layout only near the end of the method, so their top-to-bottom
    // order is set there and not by the order they are created in.
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top bar: which pages get the watermarks, save, quit.
    Panel1 = named(new QFrame(central), "Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedHeight(41);
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 4, 8, 4);
    rb1 = named(new QRadioButton(tr("每页都添加水印"), Panel1), "rb1");
    rb2 = named(new QRadioButton(tr("只当前页添加水印"), Panel1), "rb2");
    // The two radio buttons share a parent, so Qt makes them exclusive; the window starts on
    // "current page only".
    rb2->setChecked(true);
    btn1 = named(new QPushButton(tr("保存pdf"), Panel1), "btn1");
    btn1->setToolTip(tr("保存当前页为图片文件"));
    btn2 = named(new QPushButton(tr("退出"), Panel1), "btn2");
    // Sharper PDF patches: each patch an image of 1× to 4× the page pixels under it.
    e_patch_scale = spinEdit(Panel1, "e_patch_scale", 1, 4, 1);
    e_patch_scale->setSuffix(QStringLiteral("×"));
    e_patch_scale->setToolTip(tr("水印区域分辨率"));
    // How the PDF outputs put the marks on the pages; the hint says what the chosen one writes.
    cb_mark_mode = named(new QComboBox(Panel1), "cb_mark_mode");
    cb_mark_mode->addItems({tr("区域图片(默认)"), tr("透明叠加"), tr("烧入")});
    // The top bar must still fit a small screen: the closed combo may show its item cut short
    // (the open list and the hint show it whole).
    cb_mark_mode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb_mark_mode->setMinimumContentsLength(2);
    top->addWidget(rb1);
    top->addWidget(rb2);
    top->addSpacing(6);
    top->addWidget(btn1);
    top->addWidget(btn2);
    top->addSpacing(6);
    top->addWidget(label(Panel1, tr("水印区域分辨率")));
    top->addWidget(e_patch_scale);
    top->addWidget(label(Panel1, tr("水印方式")));
    top->addWidget(cb_mark_mode);
    // The stretch takes up the spare width, so all controls in the bar stay packed to the left.
    top->addStretch(1);

    // Status line, with the progress bar and the Cancel button of a long command beside it
    // (hidden until one runs).
    statusRow_ = new QWidget(central);
    auto* statusLayout = new QHBoxLayout(statusRow_);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    // The status text is a plain-text label with stretch 1, so it takes the width the progress bar
    // and Cancel button leave. Markup characters in a message are shown literally.
    Panel2 = named(new QLabel(statusRow_), "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setFixedHeight(41);
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setTextFormat(Qt::PlainText);
    ProgressBar1 = named(new QProgressBar(statusRow_), "ProgressBar1");
    ProgressBar1->setFixedWidth(240);
    // The bar shows value over maximum, for example "3/12" after three of twelve steps.
    ProgressBar1->setFormat(QStringLiteral("%v/%m"));
    ProgressBar1->hide();
    btn_cancel = named(new QPushButton(tr("取消"), statusRow_), "btn_cancel");
    // Escape clicks the Cancel button, which runs the same handler as a mouse click.
    btn_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    btn_cancel->hide();
    statusLayout->addWidget(Panel2, 1);
    statusLayout->addWidget(ProgressBar1);
    statusLayout->addWidget(btn_cancel);
    statusLayout->addSpacing(4);

    // Left column: thumbnails above, watermark tabs below.
    auto* middle = new QWidget(central);
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    pnl1 = named(new QFrame(middle), "pnl1");
    // The left column has a fixed width. The thumbnails get stretch 1, so they take whatever
    // height the 236-pixel tab widget and the tiling row leave.
    pnl1->setFixedWidth(240);
    auto* left = new QVBoxLayout(pnl1);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    ImageEnMView1 = named(new ThumbnailStrip(pnl1), "ImageEnMView1");
    pgc1 = named(new QTabWidget(pnl1), "pgc1");
    pgc1->setFixedHeight(236);
    left->addWidget(ImageEnMView1, 1);
    left->addWidget(pgc1);

    // Tab "图片水印".
    ts1 = named(new QWidget(pgc1), "ts1");
    pgc1->addTab(ts1, tr("图片水印"));
    chk_image = named(new QCheckBox(tr("图片水印", "check box"), ts1), "chk_image");
    chk_image->setChecked(true);
    chk_image_sy = named(new QCheckBox(tr("图片自适应大小"), ts1), "chk_image_sy");
    chk_image_sy->setChecked(true);
    e_image = spinEdit(ts1, "e_image", 0, 255, 254);
    e_image_x = spinEdit(ts1, "e_image_x", 0, 3000, 0);
    e_image_y = spinEdit(ts1, "e_image_y", 0, 3000, 0);
    // The scale box accepts 1 to 9999 and starts at 100; its "%" label comes from the row table
    // below.
    e_image_sfbl = spinEdit(ts1, "e_image_sfbl", 1, 9999, 100, 4);
    e_xzjd_image = spinEdit(ts1, "e_xzjd_image", -360, 360, 0, 4);
    // One setting that fits pages of every size: the width as a share of the page's width.
    chk_image_width = named(new QCheckBox(tr("按页宽"), ts1), "chk_image_width");
    chk_image_width->setToolTip(tr("图片宽度按页面宽度的百分比计算,大小不同的页面上比例相同"));
    e_image_width = spinEdit(ts1, "e_image_width", 1, 1000, 20);
    // With contents scaled and the widget resizable, the preview is stretched to fill the 127 ×
    // 127 box instead of scrolling inside it.
    ScrollBox1 = named(new QScrollArea(ts1), "ScrollBox1");
    ScrollBox1->setFixedSize(127, 127);
    img1 = named(new ImagePreview(ScrollBox1), "img1");
    img1->setToolTip(tr("双击选择图像"));
    img1->setCursor(Qt::PointingHandCursor);
    img1->setAlignment(Qt::AlignCenter);
    img1->setScaledContents(true);
    ScrollBox1->setWidget(img1);
    ScrollBox1->setWidgetResizable(true);
    ScrollBox1->setAlignment(Qt::AlignCenter);
    {
        auto* grid = new QGridLayout(ts1);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        grid->addWidget(chk_image, 0, 0, 1, 3);
        grid->addWidget(chk_image_sy, 0, 3);
        // QT_TR_NOOP only marks the texts for translation extraction; tr() translates them when
        // each label is made in the loop.
        const struct {
            const char* text;
            QSpinBox* spin;
            const char* unit;
        } rows[] = {{QT_TR_NOOP("透明"), e_image, ""}, {QT_TR_NOOP("横向"), e_image_x, ""},
                    {QT_TR_NOOP("纵向"), e_image_y, ""}, {QT_TR_NOOP("缩放"), e_image_sfbl, "%"},
                    {QT_TR_NOOP("旋转"), e_xzjd_image, ""}};
        // Rows start at 1 because row 0 holds the two check boxes. The five table rows fill rows
        // 1–5, the page-width row lands on 6, and r ends at 7, the stretch row.
        int r = 1;
        for (const auto& row : rows) {
            grid->addWidget(label(ts1, tr(row.text)), r, 0);
            grid->addWidget(row.spin, r, 1);
            // Only a unit with at least one character gets a label in column 2; of the five rows,
            // only the scale row has one.
            if (*row.unit) grid->addWidget(label(ts1, QString::fromUtf8(row.unit)), r, 2);
            ++r;
        }
        grid->addWidget(chk_image_width, r, 0);
        grid->addWidget(e_image_width, r, 1);
        grid->addWidget(label(ts1, QStringLiteral("%")), r, 2);
        ++r;
        // The preview spans rows 1–5 in column 3, beside the five spin-box rows, and is pinned to
        // the top-right of that area.
        grid->addWidget(ScrollBox1, 1, 3, 5, 1, Qt::AlignRight | Qt::AlignTop);
        grid->setRowStretch(r, 1);
    }

    // Tab "文字水印".
    ts2 = named(new QWidget(pgc1), "ts2");
    pgc1->addTab(ts2, tr("文字水印"));
    chk_word = named(new QCheckBox(tr("文字水印", "check box"), ts2), "chk_word");
    chk_word->setChecked(true);
    edt_word = named(new WatermarkTextBox(QStringLiteral("版权所有:Talven"), ts2), "edt_word");
    cb_text_align = named(new QComboBox(ts2), "cb_text_align");
    cb_text_align->addItems({tr("左对齐"), tr("居中"), tr("右对齐")});
    // Index 1 is the middle item of left, centre, right, so multi-line text starts out centred.
    cb_text_align->setCurrentIndex(1);
    cb_text_align->setToolTip(tr("多行文字的对齐方式"));
    btn3 = named(new QToolButton(ts2), "btn3");
    btn3->setText(tr("字体"));
    btn3->setAutoRaise(true);
    e_word_x = spinEdit(ts2, "e_word_x", 0, 3000, 0);
    e_word_y = spinEdit(ts2, "e_word_y", 0, 3000, 0);
    e_word = spinEdit(ts2, "e_word", 0, 255, 254);
    e_word_xz = spinEdit(ts2, "e_word_xz", -360, 360, 0, 4);
    chk_word_width = named(new QCheckBox(tr("按页宽"), ts2), "chk_word_width");
    chk_word_width->setToolTip(tr("文字宽度按页面宽度的百分比计算(字号随之而定),大小不同的页面上比例相同"));
    e_word_width = spinEdit(ts2, "e_word_width", 1, 1000, 50);
    chk_ty = named(new QCheckBox(tr("投影"), ts2), "chk_ty");
    btn4 = named(new QToolButton(ts2), "btn4");
    btn4->setText(tr("投影颜色"));
    btn4->setAutoRaise(true);
    vmutil::SetComponentTag(btn4, 0);
    {
        auto* grid = new QGridLayout(ts2);
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(2);
        // In row 1 the text box spans columns 0–2 with the alignment combo beside it. The
        // remaining rows pair labels and boxes two to a row.
        grid->addWidget(chk_word, 0, 0, 1, 2);
        grid->addWidget(btn3, 0, 2, 1, 2, Qt::AlignRight);
        grid->addWidget(edt_word, 1, 0, 1, 3);
        grid->addWidget(cb_text_align, 1, 3, Qt::AlignTop);
        grid->addWidget(label(ts2, tr("横向")), 2, 0);
        grid->addWidget(e_word_x, 2, 1);
        grid->addWidget(label(ts2, tr("纵向")), 2, 2);
        grid->addWidget(e_word_y, 2, 3);
        grid->addWidget(label(ts2, tr("透明")), 3, 0);
        grid->addWidget(e_word, 3, 1);
        grid->addWidget(label(ts2, tr("旋转")), 3, 2);
        grid->addWidget(e_word_xz, 3, 3);
        grid->addWidget(chk_ty, 4, 0, 1, 2);
        grid->addWidget(btn4, 4, 2, 1, 2, Qt::AlignRight);
        grid->addWidget(chk_word_width, 5, 0, 1, 2);
        grid->addWidget(e_word_width, 5, 2);
        grid->addWidget(label(ts2, QStringLiteral("%")), 5, 3);
        // The empty stretch row 6 soaks up spare height, so the controls stay packed at the top of
        // the tab.
        grid->setRowStretch(6, 1);
    }
    // The image tab is the one shown first.
    pgc1->setCurrentIndex(0);

    // Tiling, for both marks, right under their tabs.
    auto* tileRow = new QWidget(pnl1);
    chk_tile = named(new QCheckBox(tr("平铺"), tileRow), "chk_tile");
    chk_tile->setToolTip(tr("平铺:水印在整页上按其角度重复排列,从水印所在位置开始。区域图片方式下页面的大部分会变成图片;"
                            "烧入方式下每个水印下面的文字都会被去除"));
    // −1 is the box's minimum, so it displays the special text "自动" instead of "-1 pt". For
    // example, 0 shows "0 pt", while −1 shows only the special text, with no suffix.
    e_tile_gap = spinEdit(tileRow, "e_tile_gap", -1, 1000, -1);
    e_tile_gap->setSpecialValueText(tr("自动"));
    e_tile_gap->setSuffix(QStringLiteral(" pt"));
    e_tile_gap->setToolTip(tr("平铺间距(磅);自动 = 一个水印的高度"));
    chk_tile_stagger = named(new QCheckBox(tr("错行"), tileRow), "chk_tile_stagger");
    chk_tile_stagger->setToolTip(tr("每隔一行错开半个水印"));
    {
        auto* row = new QHBoxLayout(tileRow);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(4);
        row->addWidget(chk_tile);
        row->addWidget(label(tileRow, tr("间距")));
        row->addWidget(e_tile_gap);
        row->addWidget(chk_tile_stagger);
        row->addStretch(1);
    }
    // Added after the tab widget, so the tiling row sits under both tabs and applies to either
    // mark.
    left->addWidget(tileRow);

    // The large page view, with the hidden picture workspace inside it.
    ImageEnView1 = named(new PageViewWidget(middle), "ImageEnView1");
    vmutil::SetComponentTag(ImageEnView1, 99);
    // CustomContextMenu makes a right click emit customContextMenuRequested, which the connection
    // further down turns into the pop-up menu.
    ImageEnView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The second view is a hidden child of the first and is never put in a layout, so it takes no
    // space.
    ImageEnView2 = named(new PageViewWidget(ImageEnView1), "ImageEnView2");
    ImageEnView2->hide();
    middleLayout->addWidget(pnl1);
    middleLayout->addWidget(ImageEnView1, 1);

    outer->addWidget(Panel1);
    // The status row was built earlier but is added last, so it sits at the bottom; only the
    // middle part gets stretch and grows with the window.
    outer->addWidget(middle, 1);
    outer->addWidget(statusRow_);
    setCentralWidget(central);

    // Non-visual components.
    Timer1 = named(new QTimer(this), "Timer1");
    // Single-shot with a 1 ms interval: each start() runs Timer1Timer once, as soon as the event
    // loop is free.
    Timer1->setInterval(1);
    Timer1->setSingleShot(true);
    dlgColor1 = named(new vmutil::ColorDialogHolder(this), "dlgColor1");

    // Main menu.
    MainMenu1 = named(new QMenuBar(this), "MainMenu1");
    setMenuBar(MainMenu1);
    N1 = named(MainMenu1->addMenu(tr("文件(&F)")), "N1");
    N2 = menuItem(N1, "N2", tr("打开pdf文件"));
    bmp1 = menuItem(N1, "bmp1", tr("保存pdf文件"));
    N7 = menuItem(N1, "N7", tr("当前页另存为pdf文件"));
    N8 = menuItem(N1, "N8", tr("当前页另存为bmp图片"));
    bmp2 = menuItem(N1, "bmp2", tr("所有页面保存为bmp图片"));
    N9 = named(MainMenu1->addMenu(tr("视图(&V)")), "N9");
    N10 = menuItem(N9, "N10", tr("整页"));
    N11 = menuItem(N9, "N11", tr("适合宽度"));
    N18 = menuItem(N9, "N18", tr("适合高度"));
    N19 = menuItem(N9, "N19", tr("实际大小"));
    N20 = menuItem(N9, "N20", tr("放大"));
    N21 = menuItem(N9, "N21", tr("缩小"));
    N22 = named(MainMenu1->addMenu(tr("工具(&T)")), "N22");
    pdf1 = menuItem(N22, "pdf1", tr("pdf文件合并"));
    N23 = menuItem(N22, "N23", tr("格式化pdf文件"));
    N24 = menuItem(N22, "N24", tr("分发副本…"));
    N3 = named(MainMenu1->addMenu(tr("帮助(&H)")), "N3");
    N5 = menuItem(N3, "N5", tr("关于"));

    // Pop-up menu of the large view.
    pm1 = named(new QMenu(this), "pm1");
    // The pop-up repeats the view menu's six commands. The connections below send both menus to
    // the same handlers, for example N10 and N12 both to N12Click.
    N12 = menuItem(pm1, "N12", tr("整页"));
    N13 = menuItem(pm1, "N13", tr("适合宽度"));
    N14 = menuItem(pm1, "N14", tr("适合高度"));
    N15 = menuItem(pm1, "N15", tr("实际大小"));
    N16 = menuItem(pm1, "N16", tr("放大"));
    N17 = menuItem(pm1, "N17", tr("缩小"));

    // The ten document items start disabled.
    setDocumentItemsEnabled(false);

    // Wiring of this window's own commands (the watermark controls are wired by
    // initWatermarkControls).
    connect(btn2, &QPushButton::clicked, this, &TForm1::btn2Click);
    connect(btn1, &QPushButton::clicked, this, &TForm1::btn1Click);
    // Cancel only sets a flag here; it does not stop anything itself.
    connect(btn_cancel, &QPushButton::clicked, this, [this] { cancelRequested_ = true; });
    connect(N2, &QAction::triggered, this, &TForm1::N2Click);
    // The menu's "save pdf file" item runs the same handler as the top bar's save button.
    connect(bmp1, &QAction::triggered, this, &TForm1::btn1Click);
    connect(N7, &QAction::triggered, this, &TForm1::N7Click);
    connect(N8, &QAction::triggered, this, &TForm1::N8Click);
    connect(bmp2, &QAction::triggered, this, &TForm1::bmp2Click);
    connect(N10, &QAction::triggered, this, &TForm1::N12Click);
    connect(N11, &QAction::triggered, this, &TForm1::N13Click);
    connect(N18, &QAction::triggered, this, &TForm1::N14Click);
    connect(N19, &QAction::triggered, this, &TForm1::N15Click);
    connect(N20, &QAction::triggered, this, &TForm1::N16Click);
    connect(N21, &QAction::triggered, this, &TForm1::N17Click);
    connect(pdf1, &QAction::triggered, this, &TForm1::pdf1Click);
    connect(N23, &QAction::triggered, this, &TForm1::N23Click);
    connect(N24, &QAction::triggered, this, &TForm1::N24Click);
    connect(N5, &QAction::triggered, this, &TForm1::N5Click);
    connect(N12, &QAction::triggered, this, &TForm1::N12Click);
    connect(N13, &QAction::triggered, this, &TForm1::N13Click);
    connect(N14, &QAction::triggered, this, &TForm1::N14Click);
    connect(N15, &QAction::triggered, this, &TForm1::N15Click);
    connect(N16, &QAction::triggered, this, &TForm1::N16Click);
    connect(N17, &QAction::triggered, this, &TForm1::N17Click);
    connect(ImageEnMView1, &ThumbnailStrip::imageSelect, this, &TForm1::ImageEnMView1ImageSelect);
    connect(ImageEnView1, &PageViewWidget::zoomIn, this, &TForm1::ImageEnView1ZoomIn);
    connect(ImageEnView1, &PageViewWidget::zoomOut, this, &TForm1::ImageEnView1ZoomIn);
    connect(ImageEnView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // pm1Popup() decides whether the menu appears. The position arrives relative to the view
        // and is mapped to screen coordinates for popup().
        if (pm1Popup()) pm1->popup(ImageEnView1->mapToGlobal(pos));
    });
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(chk_image_sy, &QCheckBox::toggled, this, &TForm1::chk_image_syClick);
    connect(img1, &ImagePreview::doubleClicked, this, &TForm1::img1DblClick);
    connect(btn3, &QToolButton::clicked, this, &TForm1::btn3Click);
    connect(btn4, &QToolButton::clicked, this, &TForm1::btn4Click);

    // The text box gets the watermark font only once it exists, converted from the stored font.
    edt_word->setFont(vmutil::ToQFont(watermarkFont_));
}

void TForm1::setDocumentItemsEnabled(bool enabled) {
    // Covers the four file-menu outputs and the six view-menu items. The pop-up's items, the open
    // command and the save button are not touched.
    for (QAction* item : {bmp1, N7, N8, bmp2, N10, N11, N18, N19, N20, N21}) item->setEnabled(enabled);
}
