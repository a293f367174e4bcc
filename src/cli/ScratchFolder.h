#pragma once
// The private temporary folder of one run (standard input saved as a file, an output on its way
// to standard output, an input under a plain name), and the signal handling that removes it on
// every way the run can end short of SIGKILL.
//
// The folder is TMPDIR/vellumark-HOST-PID-XXXXXX (mode 0700). SIGINT, SIGTERM and SIGHUP remove
// every live scratch folder and then end the process by the same signal, as it would have
// ended without the handler. SIGPIPE is ignored: a write on a closed pipe is then an ordinary
// write error, which the command reports and ends with exit status 1. A folder a killed run
// left behind is removed by the next run that makes one, once its process is gone and the
// folder is a minute old.
#include <string>

namespace cli {

class ScratchDir {
public:
    // Removes stale scratch folders of ended runs, creates the folder and makes sure the
    // handlers are installed. Throws std::runtime_error (with the reason) when it cannot.
    ScratchDir();
    ~ScratchDir();   // removes the folder with everything in it
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int slot_ = -1;
};

// Ignores SIGPIPE and installs the SIGINT, SIGTERM and SIGHUP handlers (once; later calls do
// nothing). Writes to standard output then fail with EPIPE instead of ending the process.
void InstallExitSignalHandlers();

// True for a folder name of the scratch pattern written on this host; pid receives its process.
bool IsScratchFolderName(const std::string& name, long& pid);
// Removes the scratch folders in `folder` (the temp folder) of this host and user whose
// process is gone and that are older than `minAgeSeconds`. Returns how many went.
int RemoveStaleScratchFolders(const std::string& folder, int minAgeSeconds = 60);

} // namespace cli
