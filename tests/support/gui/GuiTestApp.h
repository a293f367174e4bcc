#pragma once
// One QApplication per test binary, made on first use (offscreen platform under CTest).
class QApplication;

namespace testsupport {
QApplication* ensureApplication();
} // namespace testsupport
