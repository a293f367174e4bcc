// The application object's last-resort catch: an error that escapes a handler is shown through
// UserDialogs and event processing goes on. (Its own binary: it needs to be the QApplication.)
#include <gtest/gtest.h>

#include <QEvent>

#include <stdexcept>

#include "ScriptedDialogs.h"
#include "VellumarkApplication.h"

namespace {

class Thrower : public QObject {
public:
    int handled = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("文件删除失败");
        if (e->type() == QEvent::Type(QEvent::User + 1)) ++handled;
        return QObject::event(e);
    }
};

} // namespace

TEST(VellumarkApplication, ErrorEscapingAHandlerIsShownAndEventsGoOn) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    static int argc = 1;
    static char arg0[] = "app_entry_tests";
    static char* argv[] = {arg0, nullptr};
    auto* app = new VellumarkApplication(argc, argv);
    testsupport::ScriptedDialogs dialogs;
    vmutil::SetDialogs(&dialogs);
    Thrower target;
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&target, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.count("showError"), 1);
    EXPECT_EQ(dialogs.callsOf("showError").front().text, QStringLiteral("文件删除失败"));
    EXPECT_EQ(target.handled, 1);
    vmutil::SetDialogs(nullptr);
    (void)app;  // lives until the process ends
}
