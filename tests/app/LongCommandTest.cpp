// The long commands of the main window with their progress bar and Cancel button: every other
// control is disabled while one runs and enabled again after it; the bar reaches the page
// count; a cancel leaves no output, no temporary file and the window as it was.
#include "AppFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <map>

#include "PageSelectDialog.h"
#include "PageSource.h"
#include "PageViewWidget.h"
#include "TestSupport.h"
#include "ThumbnailStrip.h"

namespace fs = std::filesystem;
using namespace apptest;

namespace {

const QString kWorking = QStringLiteral("正在处理,请稍等......");
const QString kCancelled = QStringLiteral("已取消");

// What the user could touch besides Cancel: the top bar, the strip, the watermark tabs, the
// view, the menu bar, and the menu items and shortcuts.
struct ControlStates {
    std::map<std::string, bool> enabled;
    explicit ControlStates(const TForm1& w) {
        for (QWidget* c : std::initializer_list<QWidget*>{w.btn1, w.btn2, w.rb1, w.ImageEnMView1, w.pgc1, w.ImageEnView1,
                                                          w.menuBar()})
            enabled[c->objectName().toStdString()] = c->isEnabled();
        for (QAction* a : {w.N2, w.bmp1, w.bmp2, w.N10, w.pdf1, w.N23, w.quitAction, w.nextPageAction})
            enabled[a->objectName().toStdString()] = a->isEnabled();
    }
    bool noneEnabled() const {
        for (const auto& [name, on] : enabled)
            if (on) return false;
        return true;
    }
};

// Clicks Cancel, as a user's click arrives, once the status line shows `text`.
QMetaObject::Connection cancelWhen(TForm1& w, const QString& text) {
    return QObject::connect(&w, &TForm1::statusTextChanged, [&w, text](const QString& t) {
        if (t == text) QTimer::singleShot(0, w.btn_cancel, [&w] { QTest::mouseClick(w.btn_cancel, Qt::LeftButton); });
    });
}

std::map<std::string, std::string> folderContents(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::directory_iterator(dir))
        entries[e.path().filename().string()] = e.is_regular_file() ? testsupport::readFile(e.path()) : "<dir>";
    return entries;
}

// Checks every page dialog that opens with all pages kept.
void keepAllPagesWhenAsked() {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (auto* dialog = qobject_cast<TForm2*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            dialog->SpeedButton3->click();
        }
    });
    timer->start();
}

} // namespace

// The strip fills after page 1 is shown, with the bar counting the pictures up to the page
// count and Cancel beside it, while every control stays usable; afterwards the bar and Cancel
// are gone.
TEST_F(AppTest, StripFillShowsTheProgressBarAndHoldsNothing) {
    auto w = makeWindow();
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    EXPECT_FALSE(w->btn_cancel->isVisible());
    int highest = 0;
    auto bar = QObject::connect(w->ProgressBar1, &QProgressBar::valueChanged, [&](int v) { highest = std::max(highest, v); });
    dialogs.answerPath(corpusPath("qpdf-11-pages-with-labels.pdf"));
    w->N2->trigger();
    ASSERT_TRUE(w->thumbnailsFilling());
    EXPECT_TRUE(w->ProgressBar1->isVisible());
    EXPECT_EQ(w->ProgressBar1->maximum(), 11);
    EXPECT_TRUE(w->btn_cancel->isVisible() && w->btn_cancel->isEnabled());
    for (const auto& [name, on] : ControlStates(*w).enabled) EXPECT_TRUE(on) << name;
    EXPECT_TRUE(waitUntil([&] { return !w->thumbnailsFilling(); }));
    QObject::disconnect(bar);
    EXPECT_EQ(highest, 11);
    EXPECT_EQ(w->thumbnailsFilled(), 11);
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    EXPECT_FALSE(w->btn_cancel->isVisible());
    for (const auto& [name, on] : ControlStates(*w).enabled) EXPECT_TRUE(on) << name;
    closeWindow(*w);
}

// Cancel while the strip fills ends the fill: the pictures made so far stay, the others come
// only when the strip is scrolled to them, and the document stays open and usable.
TEST_F(AppTest, CancelledFillKeepsTheDocumentOpen) {
    auto w = makeWindow();
    const QString path = corpusPath("pdfsamples-GeoTopo-komprimiert.pdf");
    dialogs.answerPath(path);
    w->N2->trigger();
    ASSERT_TRUE(waitUntil([&] { return w->thumbnailsFilled() >= 3; }));
    ASSERT_TRUE(w->thumbnailsFilling());
    QTest::mouseClick(w->btn_cancel, Qt::LeftButton);
    EXPECT_FALSE(w->thumbnailsFilling());
    const int filled = w->thumbnailsFilled();
    EXPECT_LT(filled, 117);
    QTest::qWait(100);
    EXPECT_EQ(w->thumbnailsFilled(), filled);
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    EXPECT_FALSE(w->btn_cancel->isVisible());
    EXPECT_EQ(w->documentPath(), path);
    EXPECT_EQ(w->stripPageCount(), 117);
    EXPECT_EQ(w->ImageEnMView1->imageBottomText(116), QStringLiteral("第117页"));
    EXPECT_TRUE(w->bmp1->isEnabled());
    w->ImageEnMView1->setSelectedImage(100);
    w->ImageEnMView1ImageSelect(100);
    EXPECT_EQ(w->currentPageIndex(), 100);
    EXPECT_FALSE(w->ImageEnView1->shownImage().isNull());
    EXPECT_EQ(w->statusText(), w->zoomText());

    // Scrolled to its end, the strip draws what it shows, and nothing else.
    const int before = w->thumbnailsFilled();
    w->ImageEnMView1->scrollToBottom();
    const auto shownFilled = [&] {
        const auto [first, last] = w->ImageEnMView1->visibleRange();
        if (first < 100) return false;
        for (int i = first; i <= last; ++i)
            if (!w->ImageEnMView1->hasThumbnail(i)) return false;
        return true;
    };
    ASSERT_TRUE(waitUntil(shownFilled));
    const auto [first, last] = w->ImageEnMView1->visibleRange();
    EXPECT_EQ(last, 116);
    QTest::qWait(100);
    EXPECT_EQ(w->thumbnailsFilled(), before + (last - first + 1)) << "the entries in view only";
    EXPECT_FALSE(w->ImageEnMView1->hasThumbnail(first - 1));
    EXPECT_FALSE(w->thumbnailsFilling());
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    EXPECT_FALSE(w->btn_cancel->isVisible());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    closeWindow(*w);
}

// A 117-page save cancelled at page 5: nothing written, the old file of that name untouched, no
// temporary file, no notice; the document stays open and the controls come back.
TEST_F(AppTest, CancelledSaveWritesNothing) {
    auto w = makeWindow();
    openThroughMenu(*w, QString::fromStdString(testsupport::copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf").string()));
    ASSERT_EQ(w->stripPageCount(), 117);
    w->rb1->setChecked(true);
    const fs::path dir = testsupport::makeTempDir("cancel-save");
    testsupport::writeFile(dir / "out.pdf", "old contents");
    const auto before = folderContents(dir);
    keepAllPagesWhenAsked();
    dialogs.answerPath(QString::fromStdString((dir / "out.pdf").string()));
    bool lockedDuring = false;
    auto seen = QObject::connect(w.get(), &TForm1::statusTextChanged, [&](const QString& t) {
        if (t == kWorking + "3/117") lockedDuring = ControlStates(*w).noneEnabled() && w->btn_cancel->isEnabled();
    });
    auto c = cancelWhen(*w, kWorking + "5/117");
    w->btn1->click();
    QObject::disconnect(c);
    QObject::disconnect(seen);
    EXPECT_TRUE(lockedDuring);
    EXPECT_EQ(w->ProgressBar1->value(), 5);
    EXPECT_EQ(folderContents(dir), before);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join("|").toStdString();
    EXPECT_EQ(w->statusText(), kCancelled);
    EXPECT_EQ(w->stripPageCount(), 117);
    EXPECT_TRUE(w->btn1->isEnabled());
    EXPECT_TRUE(w->bmp1->isEnabled());
    EXPECT_FALSE(w->ProgressBar1->isVisible());
    closeWindow(*w);
}

// A save started while the strip fills holds the fill (the bar and Cancel are the save's) and
// gives it back afterwards, where it left off.
TEST_F(AppTest, SaveHoldsTheStripFillAndGivesItBack) {
    auto w = makeWindow();
    dialogs.answerPath(QString::fromStdString(testsupport::copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf").string()));
    w->N2->trigger();
    ASSERT_TRUE(w->thumbnailsFilling());
    const fs::path dir = testsupport::makeTempDir("hold-fill");
    keepAllPagesWhenAsked();
    dialogs.answerPath(QString::fromStdString((dir / "out.pdf").string()));
    int filledAtStart = -1, filledLater = -1, barMaximum = 0;
    auto seen = QObject::connect(w.get(), &TForm1::statusTextChanged, [&](const QString& t) {
        if (t == kWorking + "1/117") filledAtStart = w->thumbnailsFilled();
        if (t == kWorking + "4/117") {
            filledLater = w->thumbnailsFilled();
            barMaximum = w->ProgressBar1->maximum();
        }
    });
    auto c = cancelWhen(*w, kWorking + "5/117");
    w->btn1->click();
    QObject::disconnect(c);
    QObject::disconnect(seen);
    ASSERT_GE(filledAtStart, 0);
    EXPECT_EQ(filledLater, filledAtStart) << "no picture is made while the save runs";
    EXPECT_EQ(barMaximum, 117);
    EXPECT_EQ(w->statusText(), kCancelled);
    ASSERT_TRUE(w->thumbnailsFilling()) << "the fill goes on after the save";
    EXPECT_TRUE(w->ProgressBar1->isVisible());
    EXPECT_TRUE(w->btn_cancel->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !w->thumbnailsFilling(); }, 60000));
    EXPECT_EQ(w->thumbnailsFilled(), 117);
    closeWindow(*w);
}

// All pages as bitmaps, cancelled midway: the folder is as it was (old files of the same names
// untouched, nothing new). Run to its end, the bar reaches the page count.
TEST_F(AppTest, CancelledBitmapExportLeavesTheFolderAsItWas) {
    auto w = makeWindow();
    const fs::path pdf = testsupport::copyCorpusFile("qpdf-11-pages-with-labels.pdf");
    openThroughMenu(*w, QString::fromStdString(pdf.string()));
    ASSERT_EQ(w->stripPageCount(), 11);
    const std::string base = pdf.stem().string();
    const fs::path dir = testsupport::makeTempDir("cancel-bmp");
    testsupport::writeFile(dir / (base + "_1.bmp"), "old page 1");
    testsupport::writeFile(dir / (base + "_7.bmp"), "old page 7");
    const auto before = folderContents(dir);

    dialogs.answerPath(QString::fromStdString(dir.string()));
    auto c = cancelWhen(*w, kWorking + "6/11");
    w->bmp2->trigger();
    QObject::disconnect(c);
    EXPECT_EQ(folderContents(dir), before);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(w->statusText(), kCancelled);
    EXPECT_TRUE(w->bmp2->isEnabled());

    int highest = 0;
    auto bar = QObject::connect(w->ProgressBar1, &QProgressBar::valueChanged, [&](int v) { highest = std::max(highest, v); });
    dialogs.answerPath(QString::fromStdString(dir.string()));
    dialogs.answerMessage(vmutil::MsgResult::Ok);
    w->bmp2->trigger();
    QObject::disconnect(bar);
    EXPECT_EQ(highest, 11);
    EXPECT_EQ(w->ProgressBar1->maximum(), 11);
    EXPECT_EQ(folderContents(dir).size(), 11u);
    EXPECT_NE(testsupport::readFile(dir / (base + "_7.bmp")), "old page 7");
    closeWindow(*w);
}
