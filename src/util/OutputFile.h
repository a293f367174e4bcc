#pragma once
// The one way the program writes a file it produces (PDF, BMP; window and command line).
// Nothing of Qt: engines and the command line can use it.
//
// The data goes to a temporary file in the target's folder, which is flushed and renamed over
// the target only when everything was written, so a failure never leaves a half-written
// target. The temporary file is anonymous (O_TMPFILE) while it is written: a run that is killed
// leaves nothing behind. Only at the end is it linked under ".NAME.vellumark-HOST-PID-N.tmp"
// (linking never replaces an existing name) and renamed over the target. Where the kernel or
// the file system offers no anonymous files, the file has that name from the start; a killed
// run can then leave it, and the next write into the folder removes such files of this host
// and user whose process is gone and that are older than a minute. SIGXFSZ is ignored, so a
// file-size limit is an ordinary write failure.
//
// A symlink target is followed (the file it points to is replaced, the link stays). An existing
// file keeps its permission bits (and its owner and group where permitted), set through the
// descriptor before the file gets a name. An existing target the user may not replace (the
// file or its folder not writable by its permission bits, checked explicitly because root
// passes every access check) is refused with OutputFileError kOutputExistsText and left
// untouched. Renaming breaks a hard link to the old file.
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vmutil {

inline constexpr const char* kOutputExistsText = "输出文件已存在,不能被覆盖!";
inline constexpr const char* kOutputWriteFailedText = "输出文件写入失败!";

// what(): kOutputExistsText exactly for a refused target; otherwise kOutputWriteFailedText,
// CR LF and the path.
class OutputFileError : public std::runtime_error {
public:
    OutputFileError(const std::string& message, bool refused) : std::runtime_error(message), refused_(refused) {}
    bool refused() const { return refused_; }
private:
    bool refused_;
};

class OutputFile {
public:
    // Resolves symlinks, refuses a target that may not be replaced, removes stale temporary
    // files of the folder, creates the temporary file.
    explicit OutputFile(const std::string& path);
    ~OutputFile();                       // abort() unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream();
    // Flush, fsync, set the old file's mode/owner, name the file and rename it over the
    // target. Throws OutputFileError (temporary file removed) on failure. Without `durable`
    // neither the file nor its folder is synced: a caller writing many files syncs them once
    // with SyncFolder.
    void commit(bool durable = true);
    // Drop the temporary file; the target is untouched.
    void abort();

    // commit() in two steps, for files that replace their targets together. stage() checks and
    // finishes the data (flush, fsync when durable, the old file's mode and owner); with
    // `keepOpen` false it also gives the file its temporary name and closes the descriptor, so
    // that many staged files hold no descriptors. publish() renames it over the target. Both
    // throw OutputFileError (temporary file removed); abort() still removes a staged file.
    void stage(bool durable, bool keepOpen);
    void publish(bool durable);

    const std::string& targetPath() const { return target_; }   // after following symlinks
    // True while the temporary file has no name (O_TMPFILE).
    bool anonymous() const { return anonymous_; }
    // The temporary file's name: from the start for a named one, at commit for an anonymous one.
    const std::string& tempPath() const { return temp_; }

private:
    std::string NewTempName();
    bool LinkTemp();
    [[noreturn]] void Fail();

    std::string requested_;
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool anonymous_ = false;
    std::unique_ptr<std::streambuf> buf_;
    std::ostream out_{nullptr};
    bool done_ = false;
    bool staged_ = false;
};

// Several files that replace their targets together (all pages of a document as bitmaps):
// each is written and staged as it comes, and publish() renames them all over their targets
// at the end. Until then no target is touched; a batch destroyed before publish() removes
// every staged file, so a cancelled or failed run leaves the folders as they were. The first
// kOpenFiles files stay anonymous; later ones get their temporary names when staged.
class OutputFileBatch {
public:
    static constexpr std::size_t kOpenFiles = 64;
    OutputFileBatch() = default;
    ~OutputFileBatch();
    OutputFileBatch(const OutputFileBatch&) = delete;
    OutputFileBatch& operator=(const OutputFileBatch&) = delete;

    // Writes one file (as WriteOutputFile, without renaming it yet). An exception from the
    // writer drops that file and is passed on; the batch keeps the files staged before it.
    void write(const std::string& path, const std::function<void(std::ostream&)>& writer);
    // Renames every staged file over its target, in the order written, then syncs their folders.
    // Renames within a folder do not fail in practice; if one does, the files before it have
    // replaced their targets and the rest are removed (OutputFileError).
    void publish();
    std::size_t size() const { return files_.size(); }

private:
    std::vector<std::unique_ptr<OutputFile>> files_;
};

// The writer fills the stream; an exception from it aborts (old file kept, no temporary file
// left) and is passed on unchanged.
void WriteOutputFile(const std::string& path, const std::function<void(std::ostream&)>& writer);
void WriteOutputFileBytes(const std::string& path, std::string_view bytes);
// The same without syncing (see commit): for many files followed by one SyncFolder.
void WriteOutputFileUnsynced(const std::string& path, const std::function<void(std::ostream&)>& writer);
// Flushes the file system holding `folder` to disk, then the folder itself (its renames).
void SyncFolder(const std::string& folder);

// Why the latest output this thread began could not be written, in the system's words ("No
// space left on device", "Read-only file system", "File too large", ...); empty when no reason
// is known. The messages keep their texts; a caller adds this after them.
std::string OutputWriteProblem();

// The explicit replace check used above: false when `path` exists and may not be replaced.
bool CanReplaceFile(const std::string& path);

// True for a name of the temporary-file pattern written by this host ("HOST" as gethostname
// gives it); pid receives the writer's process id.
bool IsOwnTempName(const std::string& name, long& pid);
// Removes the temporary files of the pattern in `folder` left by runs of this host and user
// whose process is gone, once they are older than `minAgeSeconds`. Returns how many went.
int RemoveStaleTempFiles(const std::string& folder, int minAgeSeconds = 60);

} // namespace vmutil
