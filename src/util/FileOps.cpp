#include "FileOps.h"
namespace vmutil {
bool FileSystemOps::exists(const std::string&) { return false; }
bool FileSystemOps::isDirectory(const std::string&) { return false; }
bool FileSystemOps::copyFile(const std::string&, const std::string&, bool) { return false; }
bool FileSystemOps::removeFile(const std::string&) { return false; }
bool FileSystemOps::renameFile(const std::string&, const std::string&) { return false; }
bool FileSystemOps::isReadOnly(const std::string&) { return false; }
bool FileSystemOps::setReadOnly(const std::string&, bool) { return false; }
bool FileSystemOps::isWritable(const std::string&) { return false; }
bool FileSystemOps::makeFolders(const std::string&) { return false; }
bool FileSystemOps::removeTree(const std::string&) { return false; }
namespace { FileSystemOps g_default; FileSystemOps* g_ops = nullptr; }
FileSystemOps& FileOps() { return g_ops ? *g_ops : g_default; }
void SetFileOps(FileSystemOps* ops) { g_ops = ops; }
ScopedFileOps::ScopedFileOps(FileSystemOps* ops) : previous_(g_ops) { g_ops = ops; }
ScopedFileOps::~ScopedFileOps() { g_ops = previous_; }
bool PathExists(const std::string&) { return false; }
bool SetReadOnly(const std::string&, bool) { return false; }
bool DeleteFileRetry(const std::string&, bool, int) { return false; }
bool RemoveFolder(const std::string&, bool, bool) { return false; }
bool MakeFolder(const std::string&, std::string& m, bool, bool) { m.clear(); return false; }
}
