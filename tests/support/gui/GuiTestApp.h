#pragma once
// One QApplication per test binary, made on first use (offscreen platform under CTest).
// Making it also points DefaultIniPath at a private temporary file, so dialogs that keep
// their placement there never write beside the test binary.
class QApplication;

namespace testsupport {
QApplication* ensureApplication();
} // namespace testsupport
