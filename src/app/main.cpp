// Program entry: utility start-up, the single-instance guard (a second instance ends silently),
// the main window and the message loop, then release of the guard and utility shut-down.
#include "InstanceLock.h"
#include "TForm1.h"
#include "UtilUnit.h"
#include "VellumarkApplication.h"
#include "WatermarkFontQt.h"

int main(int argc, char** argv) {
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
