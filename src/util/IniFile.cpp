#include "IniFile.h"
namespace vmutil {
IniFile::IniFile(const std::string& path) : path_(path) {}
IniFile::~IniFile() {}
bool IniFile::sectionExists(const std::string&) const { return false; }
bool IniFile::valueExists(const std::string&, const std::string&) const { return false; }
std::vector<std::string> IniFile::sections() const { return {}; }
std::vector<std::string> IniFile::keys(const std::string&) const { return {}; }
std::string IniFile::readString(const std::string&, const std::string&, const std::string& d) const { return d; }
int IniFile::readInteger(const std::string&, const std::string&, int d) const { return d; }
bool IniFile::readBool(const std::string&, const std::string&, bool d) const { return d; }
double IniFile::readFloat(const std::string&, const std::string&, double d) const { return d; }
void IniFile::writeString(const std::string&, const std::string&, const std::string&) {}
void IniFile::writeInteger(const std::string&, const std::string&, int) {}
void IniFile::writeBool(const std::string&, const std::string&, bool) {}
void IniFile::writeFloat(const std::string&, const std::string&, double) {}
void IniFile::deleteKey(const std::string&, const std::string&) {}
void IniFile::eraseSection(const std::string&) {}
bool IniFile::flush() { return true; }
void IniFile::reload() {}
bool IniFile::ParseInteger(const std::string&, int&) { return false; }
std::string IniFile::FormatFloat(double) { return "0"; }
int IniFile::findSection(const std::string&) const { return -1; }
int IniFile::findKey(int, const std::string&) const { return -1; }
}
