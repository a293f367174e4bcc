#include "WatermarkFont.h"
namespace vmutil {
int WatermarkFont::size() const { return 0; }
void WatermarkFont::setSize(int) {}
std::string FontToText(const WatermarkFont&) { return {}; }
void TextToFont(const std::string&, WatermarkFont&) {}
}
