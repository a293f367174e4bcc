// The main window's 工具 → "pdf文件合并" opens the merge dialog modally, owned by the window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QToolButton>

#include "AppFixture.h"
#include "PdfUnion.h"

using apptest::AppTest;

TEST_F(AppTest, MergeMenuItemShowsTheMergeDialog) {
    auto w = makeWindow();
    ASSERT_TRUE(w->pdf1->isEnabled());
    TForm3* shown = nullptr;
    bool modal = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<TForm3*>(QApplication::activeModalWidget())) {
            timer.stop();
            shown = dialog;
            modal = dialog->isModal() && dialog->parentWidget() == w.get();
            dialog->SpeedButton2->click();  // 退出
        }
    });
    timer.start();
    w->pdf1->trigger();
    EXPECT_NE(shown, nullptr);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(w->findChildren<TForm3*>().isEmpty());  // freed when it closed
    closeWindow(*w);
}
