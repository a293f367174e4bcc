// Desktop habits of the main window: keyboard shortcuts, PDF files dropped on it, the
// recent-files list and the saved size and position across a restart.
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "AppFixture.h"
#include "PageViewWidget.h"
#include "TestSupport.h"

using namespace apptest;

namespace {

QStringList recentMenuPaths(const TForm1& w) {
    QStringList paths;
    for (const QAction* a : w.recentMenu->actions()) paths << a->data().toString();
    return paths;
}

// A drag with `urls` entering and dropping on the window; returns whether the drop was taken.
bool dropOn(TForm1& w, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(w.width() / 2, w.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    return drop.isAccepted();
}

} // namespace

TEST_F(AppTest, KeyboardShortcutsDriveTheWindow) {
    auto w = makeWindow();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(waitUntil([&] { return w->isActiveWindow(); }));
    const QString path = corpusPath("pdfjs-vertical.pdf");
    dialogs.answerPath(path);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(w->documentPath(), path);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;      // expected page afterwards
        double zoom;   // expected zoom afterwards (0: the whole-page fit)
    } steps[] = {
        {Qt::Key_PageDown, Qt::NoModifier, 1, 100},  {Qt::Key_PageDown, Qt::NoModifier, 2, 100},
        {Qt::Key_PageDown, Qt::NoModifier, 2, 100},  {Qt::Key_Home, Qt::NoModifier, 0, 100},
        {Qt::Key_PageUp, Qt::NoModifier, 0, 100},    {Qt::Key_End, Qt::NoModifier, 2, 100},
        {Qt::Key_PageUp, Qt::NoModifier, 1, 100},    {Qt::Key_Plus, Qt::ControlModifier, 1, 110},
        {Qt::Key_Equal, Qt::ControlModifier, 1, 120}, {Qt::Key_Minus, Qt::ControlModifier, 1, 110},
        {Qt::Key_0, Qt::ControlModifier, 1, 100},    {Qt::Key_F11, Qt::NoModifier, 1, 0},
        {Qt::Key_0, Qt::ControlModifier, 1, 100},    {Qt::Key_F, Qt::ControlModifier, 1, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key | s.modifiers).toString().toStdString());
        QTest::keyClick(w.get(), s.key, s.modifiers);
        EXPECT_EQ(w->currentPageIndex(), s.page);
        if (s.zoom > 0) {
            EXPECT_DOUBLE_EQ(w->ImageEnView1->zoom(), s.zoom);
        } else {
            const double fitted = w->ImageEnView1->zoom();
            w->ImageEnView1->setZoom(100);
            w->ImageEnView1->fit();
            EXPECT_DOUBLE_EQ(w->ImageEnView1->zoom(), fitted);
        }
    }
    // Home and End inside the text field stay the text field's.
    w->edt_word->setFocus();
    w->edt_word->setText(QStringLiteral("abc"));
    QTest::keyClick(w->edt_word, Qt::Key_Home);
    EXPECT_EQ(w->edt_word->cursorPosition(), 0);
    EXPECT_EQ(w->currentPageIndex(), 1);

    // Ctrl+S asks for the pages to keep (the save command starts).
    EXPECT_TRUE(w->bmp1->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_S)));
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !w->isVisible(); }));
}

TEST_F(AppTest, DroppedPdfOpensAndOtherDropsAreRefused) {
    auto w = makeWindow();
    const auto dir = testsupport::makeTempDir("drop");
    testsupport::writeFile(dir / "notes.txt", "text");
    std::filesystem::copy_file(testsupport::corpusFile("qpdf-minimal.pdf"), dir / "Scan 1.PDF");
    const QString pdf = QString::fromStdString((dir / "Scan 1.PDF").string());
    EXPECT_FALSE(dropOn(*w, {QUrl::fromLocalFile(QString::fromStdString((dir / "notes.txt").string()))}));
    EXPECT_FALSE(dropOn(*w, {QUrl(QStringLiteral("https://example.org/a.pdf"))}));
    EXPECT_FALSE(dropOn(*w, {QUrl::fromLocalFile(QString::fromStdString((dir / "gone.pdf").string()))}));
    EXPECT_TRUE(dropOn(*w, {QUrl::fromLocalFile(QString::fromStdString((dir / "notes.txt").string())),
                            QUrl::fromLocalFile(pdf)}));
    EXPECT_TRUE(waitUntil([&] { return w->documentPath() == pdf; }));
    EXPECT_EQ(w->stripPageCount(), 1);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    closeWindow(*w);
}

TEST_F(AppTest, RecentFilesSurviveARestartNewestFirstWithoutMissingOnes) {
    const auto dir = testsupport::makeTempDir("recent");
    QStringList files;
    for (int i = 1; i <= 10; ++i) {
        const auto p = dir / ("doc " + std::to_string(i) + " & co.pdf");
        std::filesystem::copy_file(testsupport::corpusFile("qpdf-minimal.pdf"), p);
        files << QString::fromStdString(p.string());
    }
    {
        auto w = makeWindow();
        EXPECT_FALSE(w->recentMenu->isEnabled());
        for (const QString& f : files) ASSERT_TRUE(w->openDocument(f));
        ASSERT_TRUE(w->openDocument(files[4]));   // opened again: moves to the top
        closeWindow(*w);
    }
    const QStringList expected{files[4], files[9], files[8], files[7], files[6], files[5], files[3], files[2]};
    std::filesystem::remove(files[7].toStdString());
    auto w = makeWindow();
    QStringList kept = expected;
    kept.removeAll(files[7]);
    EXPECT_EQ(w->recentFiles(), kept);
    EXPECT_EQ(recentMenuPaths(*w), kept);
    ASSERT_FALSE(w->recentMenu->actions().isEmpty());
    EXPECT_TRUE(w->recentMenu->actions()[0]->text().endsWith(QStringLiteral("doc 5 && co.pdf")));
    // A file removed while the window runs leaves the menu when it is shown next.
    std::filesystem::remove(files[9].toStdString());
    emit w->recentMenu->aboutToShow();
    kept.removeAll(files[9]);
    EXPECT_EQ(recentMenuPaths(*w), kept);
    // Choosing an entry opens it.
    w->recentMenu->actions()[2]->trigger();
    EXPECT_EQ(w->documentPath(), kept[2]);
    EXPECT_EQ(w->recentFiles().first(), kept[2]);
    closeWindow(*w);
}

TEST_F(AppTest, WindowComesBackWhereItWasLeft) {
    QRect left;
    {
        auto w = makeWindow();
        // A size the window can take: no narrower than its top bar needs.
        const QRect placed(40, 60, std::max(700, w->minimumSizeHint().width()), 500);
        w->setGeometry(placed);
        ASSERT_TRUE(waitUntil([&] { return w->geometry() == placed; }));
        left = w->frameGeometry();
        closeWindow(*w);
    }
    {
        auto w = makeWindow();
        EXPECT_EQ(w->frameGeometry(), left);
        // A place no screen shows any more is left to the start-up placement.
        w->move(-5000, -5000);
        closeWindow(*w);
    }
    auto w = makeWindow();
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(0, 0));
    closeWindow(*w);
}
