#pragma once
// The program's version and release date, fixed when the build is configured: the version is
// CMakeLists.txt's project version (the one `vellumark --version`, the manual pages, the AppStream
// metadata and the Debian package carry), the date that of its entry in the AppStream release list.
#include <QString>

namespace app {

QString version();       // "1.0.0"
QString releaseDate();   // "2026-12-14"

} // namespace app
