// Program entry: utility start-up, the single-instance guard (a second start hands its file, or
// just a request to come to the front, to the running window and ends), the main window with
// the file named on the command line and the message loop, then release of the guard and
// utility shut-down.
#include <cstdio>
#include <cstdlib>

#include "InstanceHandOver.h"
#include "InstanceLock.h"
#include "Language.h"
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
    int rc = 0;
    vmutil::InstanceLock lock;
    {
        // The application first: it removes Qt's own options from the arguments.
        VellumarkApplication app(argc, argv);
        vmutil::SetUpLanguage();
        const QString file = app::FileArgument(QApplication::arguments());
        if (lock.alreadyRunning()) {
            // Nobody listening (an older run, a refused socket folder): end silently as before.
            app::SendHandOver(file);
            return 0;
        }
        vmutil::InstallQtMessagePump();
        TForm1 window;
        app::HandOverServer server;
        server.listen();
        QObject::connect(&server, &app::HandOverServer::requestReceived, &window, &TForm1::handOver);
        if (!file.isEmpty()) window.handOver(file);
        window.show();
        rc = app.exec();
    }
    lock.release();
    vmutil::UtilShutdown();
    return rc;
}
