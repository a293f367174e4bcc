// Program entry: utility start-up, the single-instance guard (a second instance ends silently),
// the main window and the message loop, then release of the guard and utility shut-down.
#include <cstdio>
#include <cstdlib>

#include "InstanceLock.h"
#include "TForm1.h"
#include "UtilUnit.h"
#include "VellumarkApplication.h"
#include "WatermarkFontQt.h"

namespace {

// Qt aborts with several lines when no display is reachable; say it in one line instead.
bool haveDisplaySetting() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (!haveDisplaySetting()) {
        std::fprintf(stderr, "ZelVellumark needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set).\n");
        return 1;
    }
    vmutil::UtilStartup();
    vmutil::InstanceLock lock;
    if (lock.alreadyRunning()) return 0;
    int rc = 0;
    {
        VellumarkApplication app(argc, argv);
        vmutil::InstallQtMessagePump();
        TForm1 window;
        window.show();
        rc = app.exec();
    }
    lock.release();
    vmutil::UtilShutdown();
    return rc;
}
