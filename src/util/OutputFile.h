#pragma once
// The one way the program writes a file it produces (PDF, BMP; window and command line).
// Nothing of Qt: engines and the command line can use it.
//
// The data goes to a temporary file in the target's folder, which is flushed and renamed over
// the target only when everything was written, so a failure never leaves a half-written
// target and never leaves the temporary file behind. A symlink target is followed (the file it
// points to is replaced, the link stays). An existing file keeps its permission bits (and its
// owner and group where permitted). An existing target the user may not replace (the file or
// its folder not writable by its permission bits, checked explicitly because root passes
// every access check) is refused with OutputFileError kOutputExistsText and left untouched.
// Renaming breaks a hard link to the old file.
#include <fstream>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>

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
    // Resolves symlinks, refuses a target that may not be replaced, creates the temporary file.
    explicit OutputFile(const std::string& path);
    ~OutputFile();                       // abort() unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream();
    // Flush, fsync, restore the old file's mode/owner, rename over the target. Throws
    // OutputFileError (temporary file removed) on failure.
    void commit();
    // Remove the temporary file; the target is untouched.
    void abort();

    const std::string& targetPath() const { return target_; }   // after following symlinks
    const std::string& tempPath() const { return temp_; }

private:
    std::string requested_;
    std::string target_;
    std::string temp_;
    std::ofstream out_;
    bool done_ = false;
};

// The writer fills the stream; an exception from it aborts (old file kept, no temporary file
// left) and is passed on unchanged.
void WriteOutputFile(const std::string& path, const std::function<void(std::ostream&)>& writer);
void WriteOutputFileBytes(const std::string& path, std::string_view bytes);

// The explicit replace check used above: false when `path` exists and may not be replaced.
bool CanReplaceFile(const std::string& path);

} // namespace vmutil
