#include "UserDialogs.h"
#include "QtUserDialogs.h"
namespace vmutil {
namespace { UserDialogs* g_dialogs = nullptr; }
UserDialogs& Dialogs() { static QtUserDialogs qt; return g_dialogs ? *g_dialogs : qt; }
void SetDialogs(UserDialogs* d) { g_dialogs = d; }
void ShowCurrentException(QWidget*) {}
void ChooseFolder(const std::string&, const std::string&, QWidget*, std::string& out) { out.clear(); }
}
