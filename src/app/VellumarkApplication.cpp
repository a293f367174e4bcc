/*
 * Catches any exception escaping an event handler, shows it over the active window and reports the
 * event as unhandled.
 */
#include "VellumarkApplication.h"

#include "UserDialogs.h"

bool VellumarkApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        vmutil::ShowCurrentException(activeWindow());
        return false;
    }
}
