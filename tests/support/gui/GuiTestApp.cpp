#include "GuiTestApp.h"

#include <QApplication>
#include <cstdlib>

#include "TestSupport.h"
#include "UtilUnit.h"

namespace testsupport {

QApplication* ensureApplication() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char arg0[] = "vm_gui_test";
    static char* argv[] = {arg0, nullptr};
    // The dialogs' settings file would otherwise land beside the test binary.
    vmutil::SetDefaultIniPath((makeTempDir("default-ini") / "ZelVellumark.ini").string());
    return new QApplication(argc, argv);   // lives until the process ends
}

} // namespace testsupport
