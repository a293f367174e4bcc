#pragma once
// One snapshot of an input file, taken once per job: the engines, the renderer and the output
// all work on these bytes, so a file that changes meanwhile cannot give an output built from two
// versions of it. Nothing of Qt: both engines and the command line use it.
//
// - Only a regular file is read (a FIFO, a device or a socket could block or never end).
// - A file larger than kPdfStartWindow that shows no PDF header and no object ("N G obj") in its
//   first kPdfStartWindow bytes is refused after reading only those bytes: a huge file of zeros
//   or of anything else that is no PDF costs neither the time nor the memory of its size.
// - The file is read up to the size it had when it was opened; should it change while it is
//   read (its size, modification or change time differ afterwards), it is read once more, and
//   refused when it changed again.
#include <cstddef>
#include <string>
#include <string_view>

namespace vmutil {

inline constexpr std::size_t kPdfStartWindow = std::size_t(4) << 20;

enum class SnapshotResult { Ok, Missing, Folder, NotRegular, Unreadable, NotPdf, Changing };

// Takes the snapshot of `path` into `bytes` (empty unless Ok).
SnapshotResult TakeInputSnapshot(const std::string& path, std::string& bytes);

// True when `head` holds "%PDF-" or an object header ("12 0 obj") somewhere.
bool ShowsPdfStart(std::string_view head);

} // namespace vmutil
