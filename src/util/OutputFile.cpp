#include "OutputFile.h"
namespace vmutil {
OutputFile::OutputFile(const std::string& path) : requested_(path), target_(path) {}
OutputFile::~OutputFile() {}
std::ostream& OutputFile::stream() { return out_; }
void OutputFile::commit() {}
void OutputFile::abort() {}
void WriteOutputFile(const std::string&, const std::function<void(std::ostream&)>&) {}
void WriteOutputFileBytes(const std::string&, std::string_view) {}
bool CanReplaceFile(const std::string&) { return true; }
}
