// The main window's desktop habits: files handed over by another start of the program, PDF files
// dropped on the window, the recent-files list, keyboard shortcuts, and the window's saved size
// and position.
#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "IniFile.h"
#include "TForm1.h"
#include "ThumbnailStrip.h"
#include "WindowPlacement.h"

namespace {

const char* const kRecentSection = "recent";
const char* const kWindowSection = "window";

// The first local PDF file among dropped URLs, empty when there is none.
QString droppedPdf(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo file(url.toLocalFile());
        if (file.isFile() && file.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            return file.absoluteFilePath();
    }
    return {};
}

QAction* shortcutAction(QWidget* window, const char* name, const QList<QKeySequence>& keys) {
    auto* action = new QAction(window);
    action->setObjectName(QLatin1String(name));
    action->setShortcuts(keys);
    window->addAction(action);
    return action;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Hand-over

void TForm1::handOver(const QString& path) {
    handOvers_ << path;
    if (!handOverTimer_) {
        handOverTimer_ = new QTimer(this);
        handOverTimer_->setSingleShot(true);
        connect(handOverTimer_, &QTimer::timeout, this, &TForm1::processHandOvers);
    }
    handOverTimer_->start(0);
}

void TForm1::processHandOvers() {
    if (handOvers_.isEmpty() || closing_) return;
    // A request waits until the window is ready and nothing else holds it: a running command
    // or a modal dialog (whose own event loop runs this timer too).
    if (!ready_ || longCommandRunning() || QApplication::activeModalWidget()) {
        handOverTimer_->start(100);
        return;
    }
    const QString path = handOvers_.takeFirst();
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (!path.isEmpty()) guarded([&] { openDocument(path); });
    if (!handOvers_.isEmpty()) handOverTimer_->start(0);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TForm1::initDesktopHabits() {
    setAcceptDrops(true);

    // 文件: the recent files under the open command, 退出 at the end.
    recentMenu = new QMenu(tr("最近打开的文件(&R)"), N1);
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    N1->insertMenu(bmp1, recentMenu);
    N1->insertSeparator(bmp1);
    N1->addSeparator();
    quitAction = new QAction(tr("退出"), N1);
    quitAction->setObjectName(QStringLiteral("quitAction"));
    N1->addAction(quitAction);
    connect(quitAction, &QAction::triggered, this, &TForm1::btn2Click);
    connect(recentMenu, &QMenu::aboutToShow, this, &TForm1::rebuildRecentMenu);
    rebuildRecentMenu();

    N2->setShortcut(QKeySequence::Open);
    bmp1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    N20->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    N21->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    N19->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    N10->setShortcuts({QKeySequence(Qt::Key_F11), QKeySequence(Qt::CTRL | Qt::Key_F)});
    // Menu shortcuts work while the menu bar is hidden too (they are the window's as well).
    for (QAction* a : {N2, bmp1, quitAction, N20, N21, N19, N10}) addAction(a);

    previousPageAction = shortcutAction(this, "previousPageAction", {QKeySequence(Qt::Key_PageUp)});
    nextPageAction = shortcutAction(this, "nextPageAction", {QKeySequence(Qt::Key_PageDown)});
    firstPageAction = shortcutAction(this, "firstPageAction", {QKeySequence(Qt::Key_Home)});
    lastPageAction = shortcutAction(this, "lastPageAction", {QKeySequence(Qt::Key_End)});
    connect(previousPageAction, &QAction::triggered, this, [this] { selectPage(currentPageIndex() - 1); });
    connect(nextPageAction, &QAction::triggered, this, [this] { selectPage(currentPageIndex() + 1); });
    connect(firstPageAction, &QAction::triggered, this, [this] { selectPage(0); });
    connect(lastPageAction, &QAction::triggered, this, [this] { selectPage(stripPageCount() - 1); });
}

void TForm1::selectPage(int index) {
    if (index < 0 || index >= stripPageCount() || index == currentPageIndex()) return;
    // As a click on the thumbnail: the strip follows and the page is shown large.
    ImageEnMView1->selectionModel()->setCurrentIndex(ImageEnMView1->model()->index(index, 0),
                                                     QItemSelectionModel::ClearAndSelect);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedPdf(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const QString path = droppedPdf(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    // Through the hand-over queue: it waits for a running command as a second start does.
    handOver(path);
}

// ---------------------------------------------------------------------------------------------
// Recent files and geometry

void TForm1::restoreDesktopState() {
    vmutil::IniFile ini(kIniName);
    recentFiles_.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString path =
            QString::fromStdString(ini.readString(kRecentSection, "file" + std::to_string(i), std::string()));
        if (!path.isEmpty() && QFileInfo(path).isFile() && !recentFiles_.contains(path)) recentFiles_ << path;
    }
    rebuildRecentMenu();
    // The window comes back exactly where it was left (see WindowPlacement.h), its title bar on
    // a screen that exists (a monitor may have been unplugged since).
    const vmutil::SavedPlacement saved = vmutil::ReadPlacement(ini, kWindowSection, vmutil::SavedPlacement{});
    if (saved.clientSize.width() >= 100 && saved.clientSize.height() >= 80) {
        const QMargins margins = vmutil::RestoreMargins(saved, vmutil::FrameMarginsOf(frameGeometry(), geometry()));
        const QRect frame = vmutil::KeepTitleBarOnScreen(vmutil::SavedFrame(saved, margins), margins.top(),
                                                         vmutil::ScreenWorkAreas());
        vmutil::ApplyFrame(this, frame, margins);
        if (ini.readBool(kWindowSection, "maximized", false)) showMaximized();
    }
}

void TForm1::saveDesktopState() {
    vmutil::IniFile ini(kIniName);
    for (int i = 1; i <= kRecentFileCount; ++i) {
        ini.writeString(kRecentSection, "file" + std::to_string(i),
                        i <= recentFiles_.size() ? recentFiles_[i - 1].toStdString() : std::string());
    }
    if (ready_) {
        vmutil::WritePlacement(ini, kWindowSection, vmutil::PlacementOf(this));
        ini.writeBool(kWindowSection, "maximized", isMaximized());
    }
    ini.flush();
}

void TForm1::rememberRecentFile(const QString& path) {
    recentFiles_.removeAll(path);
    recentFiles_.prepend(path);
    while (recentFiles_.size() > kRecentFileCount) recentFiles_.removeLast();
    rebuildRecentMenu();
    // Written at once, so the list survives a run that does not end normally.
    try {
        saveDesktopState();
    } catch (...) {
    }
}

void TForm1::rebuildRecentMenu() {
    recentMenu->clear();
    // Files that have gone since are left out.
    recentFiles_.erase(std::remove_if(recentFiles_.begin(), recentFiles_.end(),
                                      [](const QString& p) { return !QFileInfo(p).isFile(); }),
                       recentFiles_.end());
    int n = 0;
    for (const QString& path : recentFiles_) {
        QString caption = path;
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* item = recentMenu->addAction(QStringLiteral("&%1 %2").arg(++n).arg(caption));
        item->setData(path);
        connect(item, &QAction::triggered, this, [this, path] { guarded([&] { openDocument(path); }); });
    }
    recentMenu->setEnabled(!recentFiles_.isEmpty());
}
