#pragma once
// The merge as one routine with plain values: the input files in order, the output path and a
// progress callback. The merge dialog and the command-line tool both call it.
//
// Every page of every input is copied, in list order, into a new document by the merge
// engine. An input the merge engine cannot read (cross-reference streams, object streams,
// hybrid or damaged tables) is read and repaired by the editing engine and handed to the merge
// engine as a plain copy with a classic table, made in memory. An input with /Encrypt in its
// trailer that the editing engine also sees as encrypted ends the merge. Every input is read
// once, whole, before anything else is done (a folder, a FIFO or a device is refused then, and
// the signature scan and the load use the same bytes), and the result goes through the
// output-file helper: nothing is replaced until the merge has succeeded, so the output may be
// one of the inputs.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace merge {

inline constexpr const char* kEncryptedText = "pdf已加密,不能提取信息,请保存为图片格式!";
inline constexpr const char* kDamagedText = "The file is damaged.";
inline constexpr const char* kNoPagesText = "Invalid page number.";
inline constexpr const char* kCannotReadText = "文件无法读取!";

// Author of every merged file, and the program named as its creator.
inline constexpr const char* kAuthorText = "Vodove水印添加器";
inline constexpr const char* kCreatorText = "ZelVellumark";

// Where the merge stands: input `file` of `files` (1-based) at `path`; page `page` of `pages`
// (1-based), or page 0 when the file is about to be loaded.
struct MergeStep {
    int file = 0, files = 0;
    int page = 0, pages = 0;
    std::string path;
};
// Returns whether to go on: false cancels the merge (MergeFailure::Cancelled, nothing written).
using MergeProgress = std::function<bool(const MergeStep&)>;

// An input that holds signed signature fields (their fully qualified names). The merged file
// keeps no signature of it.
struct SignedInput {
    std::string path;
    std::vector<std::string> fields;
};
// The signed inputs, in list order (an input that cannot be read counts as unsigned here; the
// merge reports it).
std::vector<SignedInput> SignedInputs(const std::vector<std::string>& inputs);
// Asked before the merge when inputs are signed; false ends it with MergeFailure::SignedKept
// before anything is read further or written.
using MergeSignatureConsent = std::function<bool(const std::vector<SignedInput>&)>;

// What one input is, as the merge would find it: read once, its signatures looked for, loaded
// as the merge loads it. The merge dialog shows this when a file is added to its list.
enum class InputState {
    Ready,        // merges; `pages` pages
    Signed,       // merges after the user agrees (the signatures are lost); `pages` pages
    Encrypted,    // refused by the merge; `reason` says why
    Unreadable,   // neither engine reads it (or it is no file); `reason` says why
};
struct InputDescription {
    InputState state = InputState::Unreadable;
    int pages = 0;
    std::vector<std::string> signedFields;   // Signed: the signed fields' names
    std::string reason;                       // Encrypted, Unreadable: the merge's message
};
InputDescription DescribeInput(const std::string& path);

enum class MergeFailure {
    Encrypted,       // an input is encrypted
    Unreadable,      // an input neither engine can read, or an engine error on an input
    NoPages,         // the inputs hold no page at all
    TargetRefused,   // the output exists and may not be replaced
    WriteFailed,     // the output could not be written
    Cancelled,       // the progress callback said not to go on
    SignedKept,      // signed inputs, and the consent was refused
};

// A merge that ended without writing anything. message() is the text alone; path() the file
// it concerns (the input being merged, or the output); what() is the message, CR LF and the
// path, as the dialog shows it.
class MergeError : public std::runtime_error {
public:
    MergeError(MergeFailure failure, std::string message, std::string path)
        : std::runtime_error(message + "\r\n" + path), failure_(failure), message_(std::move(message)),
          path_(std::move(path)) {}
    MergeFailure failure() const { return failure_; }
    const std::string& message() const { return message_; }
    const std::string& path() const { return path_; }

private:
    MergeFailure failure_;
    std::string message_;
    std::string path_;
};

// Damage the editing engine repaired in an input it read for the merge.
struct MergeRepair {
    std::string path;
    std::string what;
};

// Merges the inputs into outputPath. Fewer than two inputs do nothing (false); true when the
// file was written. Throws MergeError; nothing is written then. With a signature consent, the
// signed inputs are looked for first and the consent decides whether the merge goes on. With
// `repairs`, what was repaired in the inputs is added there, in input order.
bool MergePdfFiles(const std::vector<std::string>& inputs, const std::string& outputPath,
                   const MergeProgress& progress = {}, const MergeSignatureConsent& signatureConsent = {},
                   std::vector<MergeRepair>* repairs = nullptr);

} // namespace merge
