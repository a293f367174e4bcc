#pragma once
// File and folder routines, and the file-operation seam every file operation of the program
// goes through (copy, delete, rename, exists, read-only bit, writability). Tests install a
// FileSystemOps subclass that fails where they want; as root no permission bit stops anything.
#include <memory>
#include <string>

namespace vmutil {

enum class ReadInputResult { riOk, riMissing, riFolder, riNotRegular, riUnreadable, riNotPdf, riChanging };

class FileSystemOps {
public:
    virtual ~FileSystemOps() = default;
    // True when an entry (file, folder, anything; a dangling symlink counts) of this name exists.
    virtual bool exists(const std::string& path);
    virtual bool isDirectory(const std::string& path);
    // Copies a regular file; overwrite=false fails when `to` exists. False on any failure.
    virtual bool copyFile(const std::string& from, const std::string& to, bool overwrite);
    // Removes a file (not a folder). False when it could not be removed.
    virtual bool removeFile(const std::string& path);
    // rename(2): replaces `to` atomically. False on failure.
    virtual bool renameFile(const std::string& from, const std::string& to);
    // Read-only bit: true when no write permission bit (user, group, other) is set.
    virtual bool isReadOnly(const std::string& path);
    // Clears every write bit (readOnly) or sets the owner's write bit; other bits kept.
    virtual bool setReadOnly(const std::string& path, bool readOnly);
    // Explicit check (never access(2), which lets root pass): may the current user write to
    // this existing file or folder by its permission bits? For root: any write bit set.
    virtual bool isWritable(const std::string& path);
    // The temporary file of an output: an anonymous file in `folder` (O_TMPFILE, mode 0600)
    // that has no name until it is linked; -1 (errno set) where the kernel or the file system
    // does not offer it.
    virtual int openAnonymousFile(const std::string& folder);
    // Gives an anonymous file a name; never replaces an existing entry. False on failure.
    virtual bool linkAnonymousFile(int fd, const std::string& to);
    // Creates a new file of this name for writing (fails when the name exists); -1 on failure.
    virtual int createNewFile(const std::string& path);
    // Creates a folder with all missing parents. False on failure.
    virtual bool makeFolders(const std::string& path);
    // Deletes a folder with everything inside it. False when anything is left.
    virtual bool removeTree(const std::string& path);
    // Reads an input file whole into memory as one snapshot (see InputSnapshot.h): only a
    // regular file; a large file that does not start like a PDF is refused after its first
    // megabytes (riNotPdf); one that keeps changing while it is read is refused (riChanging).
    // Every read of a document the user names goes through here.
    virtual ReadInputResult readInputFile(const std::string& path, std::string& bytes);
};

// The active implementation (a POSIX one unless a test installed another).
FileSystemOps& FileOps();
// Install an implementation (not owned); nullptr restores the default.
void SetFileOps(FileSystemOps* ops);

// Installs an implementation for the lifetime of the guard (tests).
class ScopedFileOps {
public:
    explicit ScopedFileOps(FileSystemOps* ops);
    ~ScopedFileOps();
    ScopedFileOps(const ScopedFileOps&) = delete;
    ScopedFileOps& operator=(const ScopedFileOps&) = delete;
private:
    FileSystemOps* previous_;
};

// Reading an input file whole into memory (see FileSystemOps::readInputFile).
ReadInputResult ReadInputFile(const std::string& path, std::string& bytes);
// The cause in words for a result other than riOk ("no such file", ...).
const char* ReadInputProblem(ReadInputResult result);

// True when an entry of exactly this name exists (file or folder).
bool PathExists(const std::string& path);
// Sets or clears the read-only state; true when it now equals readOnly; false when the path
// does not exist.
bool SetReadOnly(const std::string& path, bool readOnly);
// True when the file is gone (also when it never existed or the path is empty). Clears the
// read-only state first; `attempts` tries 100 ms apart. Failure with raiseOnFailure raises
// UtilError "文件删除失败" CR LF path.
bool DeleteFileRetry(const std::string& path, bool raiseOnFailure = false, int attempts = 3);
// True when the folder is gone (also when it never existed or the path is empty). Failure
// with raiseOnFailure raises UtilError "路径删除失败!" CR LF path. showProgress is accepted
// and ignored (no progress window).
bool RemoveFolder(const std::string& path, bool raiseOnFailure = false, bool showProgress = false);
// True when the folder exists at the end. messageOut gets "目录为空!", "目录已存在,不能被覆盖!"
// or "目录不能被建立!" (empty on success); raiseOnFailure raises it (with CR LF path, except
// for the empty path).
bool MakeFolder(const std::string& path, std::string& messageOut, bool replaceExisting = false,
                bool raiseOnFailure = false);

} // namespace vmutil
