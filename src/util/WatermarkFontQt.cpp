#include "WatermarkFontQt.h"
namespace vmutil {
QFont ToQFont(const WatermarkFont&) { return QFont(); }
WatermarkFont FromQFont(const QFont&, const WatermarkFont& base) { return base; }
QColor ToQColor(TColor) { return QColor(); }
TColor FromQColor(const QColor&) { return 0; }
void InstallQtMessagePump() {}
}
