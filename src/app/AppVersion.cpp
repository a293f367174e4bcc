#include "AppVersion.h"

// Defined for this file alone (src/app/CMakeLists.txt), so a new version recompiles one file.
#ifndef VM_VERSION
#error "VM_VERSION is not defined"
#endif
#ifndef VM_RELEASE_DATE
#error "VM_RELEASE_DATE is not defined"
#endif

namespace app {

QString version() { return QStringLiteral(VM_VERSION); }
QString releaseDate() { return QStringLiteral(VM_RELEASE_DATE); }

} // namespace app
