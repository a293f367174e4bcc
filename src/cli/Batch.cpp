/*
 * Runs one verb over many files, each in its own child process of this same program, with at most
 * the job count running at a time. Inputs are expanded first, with folders under --recursive
 * becoming their sorted PDF files. Every output path is then checked for collisions and the output
 * folders are created before any child starts. Each child's standard output and error are captured
 * in temporary files and passed on in input order once that file and all earlier ones have
 * finished. On a terminal, per-child pipes feed a live progress line, and a summary line and an
 * exit code end the run.
 */
#include "Batch.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "CliCommands.h"
#include "JsonLine.h"
#include "StandardStreams.h"

namespace cli {

namespace fs = std::filesystem;

namespace {

struct BatchFile {
    std::string input;
    std::string folder;   // where its output goes (empty: the default for the verb)
};

// Compares the extension without regard to case, so "A.PDF" counts. A file named just ".pdf" has
// no extension and does not count.
bool isPdfName(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".pdf";
}

// The inputs in order; a folder given with --recursive becomes its *.pdf files, sorted, found
// without following symbolic links to folders. Their outputs keep the folder structure below
// --output-dir (or --folder).
std::vector<BatchFile> expandInputs(const Arguments& a) {
    std::vector<BatchFile> files;
    // --output-dir wins over --folder. With neither, the target is empty and each child uses the
    // verb's default place.
    const std::string target = a.outputDir ? *a.outputDir : a.folder ? *a.folder : std::string();
    for (const std::string& operand : a.operands) {
        std::error_code ec;
        // A folder without --recursive, or a path whose type cannot be checked, is passed on as an
        // ordinary input, and its child reports any problem.
        if (!a.recursive || !fs::is_directory(operand, ec)) {
            files.push_back({operand, target});
            continue;
        }
        std::vector<fs::path> found;
        // Stops at the first error the iterator reports and keeps what was found so far; folders
        // that cannot be read are skipped.
        for (auto it = fs::recursive_directory_iterator(operand, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError) && isPdfName(it->path())) found.push_back(it->path());
        }
        // Sorting the full paths gives a fixed order that does not depend on how the file system
        // lists entries.
        std::sort(found.begin(), found.end());
        for (const fs::path& p : found) {
            std::string folder = target;
            if (!target.empty()) {
                // For example, a/b/x.pdf under operand a with target out goes to out/b, while
                // files directly in the operand go to the target itself.
                const fs::path relative = p.parent_path().lexically_relative(operand);
                if (!relative.empty() && relative != ".") folder = (fs::path(target) / relative).string();
            }
            files.push_back({p.string(), folder});
        }
    }
    return files;
}

// The arguments of one file's process: the verb, the options that concern one file, where its
// output goes, and the file.
std::vector<std::string> childArguments(const Arguments& a, const BatchFile& f, const std::string& output) {
    // Options marked batch in the option table concern the whole run and are dropped; every other
    // token is passed on as typed. The loop continues after a match, so the last table row with
    // that name decides.
    std::vector<std::string> args{a.verb};
    for (const std::string& token : a.optionTokens) {
        const std::string name = token.substr(0, token.find('='));
        bool batchOption = false;
        for (const OptionSpec& o : OptionTable())
            if (name == o.name) batchOption = o.batch;
        if (!batchOption) args.push_back(token);
    }
    // bmp writes page pictures into a folder, so it gets the folder and the suffix. info gets no
    // output option, and every other verb gets its output file.
    if (a.verb == "bmp") {
        args.push_back("--folder=" + output);
        if (a.suffix) args.push_back("--suffix=" + *a.suffix);
    }
    else if (a.verb != "info") args.push_back("--output=" + output);
    // The "--" keeps an input whose name starts with a dash from being read as an option.
    args.push_back("--");
    args.push_back(f.input);
    return args;
}

// One child in flight: the input it handles, its captured streams and the pipe state behind its
// progress line.
struct Running {
    size_t index;
    FILE* out;
    FILE* err;
    int progress = -1;        // read end of the page-progress pipe, or -1
    std::string partial;      // progress text not yet ended by a newline
    std::string pages;        // the last "q/N"
};

} // namespace

// More than one operand, or --recursive even with a single operand, takes the child-process path.
bool IsBatch(const Arguments& a) { return a.operands.size() > 1 || a.recursive; }

int RunBatch(const Arguments& a, std::ostream& out, std::ostream& err) {
    InstallExitSignalHandlers();   // a closed standard output is a write error, not a signal
    const std::vector<BatchFile> files = expandInputs(a);
    std::vector<std::string> outputs(files.size());
    std::map<std::string, std::string> claimed;
    for (size_t i = 0; i < files.size(); ++i) {
        // info is given no output path, so there is nothing to claim.
        if (a.verb == "info") continue;
        outputs[i] = OutputNameFor(a, files[i].input, files[i].folder);
        // Page pictures are named folder/NAME_n.bmp: two inputs of one name would share them.
        const std::string written =
            a.verb == "bmp" ? (fs::path(outputs[i]) / (fs::path(files[i].input).stem().string() + a.suffix.value_or("") + "_n.bmp")).string()
                            : outputs[i];
        // Paths are made absolute and normalised, so "./a.pdf" and "a.pdf" count as the same
        // target. The error names the input that claimed the path first.
        const std::string key = fs::absolute(written).lexically_normal().string();
        auto [it, fresh] = claimed.emplace(key, files[i].input);
        if (!fresh)
            throw UsageError(it->second + " and " + files[i].input + " would both be written to " + written +
                             " (use --output-dir or --suffix)");
    }
    for (size_t i = 0; i < files.size(); ++i) {
        std::error_code ec;
        const std::string folder = a.verb == "bmp" ? outputs[i] : files[i].folder;
        // Folders are created only when an output root was chosen; a creation failure is ignored
        // here and left for the child to meet.
        if (!folder.empty() && (a.outputDir || (a.folder && a.recursive))) fs::create_directories(folder, ec);
    }

    // The password goes to each process through its environment, never its command line.
    const std::string password = ResolvePassword(a);
    std::vector<std::string> environment = OwnEnvironment();
    // Any inherited password variable is removed first, so children see only the resolved
    // password, or none when it is empty.
    std::erase_if(environment, [](const std::string& e) { return e.rfind("VELLUMARK_PASSWORD=", 0) == 0; });
    if (!password.empty()) environment.push_back("VELLUMARK_PASSWORD=" + password);

    const std::string program = SelfProgram();
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    // --jobs wins; otherwise the online core count is used, or 1 if that is unknown. Zero or
    // negative counts become 1.
    const size_t jobs = static_cast<size_t>(std::max(1, a.jobs.value_or(cores > 0 ? static_cast<int>(cores) : 1)));
    // Progress is shown only on a terminal and not with --quiet, because it rewrites the line with
    // a carriage return and an erase code.
    const bool progress = !a.quiet && ::isatty(STDERR_FILENO);

    struct Outcome {
        bool done = false;
        int status = 0;
        std::string out, err;
    };
    std::vector<Outcome> outcomes(files.size());
    std::map<pid_t, Running> running;
    size_t next = 0, flushed = 0, finished = 0;
    int failed = 0, repaired = 0;
    while (flushed < files.size()) {
        // Fills free slots in input order before waiting for any child.
        while (next < files.size() && running.size() < jobs) {
            FILE* o = std::tmpfile();
            FILE* e = std::tmpfile();
            if (!o || !e) throw std::runtime_error("cannot create a temporary file");
            int pipeEnds[2] = {-1, -1};
            // If the pipe cannot be made, the child runs without progress. The read end is
            // non-blocking so that a quiet child never stalls the loop.
            if (progress && ::pipe2(pipeEnds, O_CLOEXEC) != 0) pipeEnds[0] = pipeEnds[1] = -1;
            if (pipeEnds[0] >= 0) ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
            const pid_t pid =
                SpawnChild(program, childArguments(a, files[next], outputs[next]), o, e, environment, pipeEnds[1]);
            // The parent closes its copy of the write end, so the pipe reports end-of-file once
            // the child has exited.
            if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
            running[pid] = Running{next, o, e, pipeEnds[0], {}, {}};
            ++next;
        }
        int status = 0;
        pid_t pid = 0;
        if (progress) {
            // Show the pages of the files in hand while waiting for one to end.
            std::vector<pollfd> fds;
            for (auto& [p, r] : running)
                if (r.progress >= 0) fds.push_back(pollfd{r.progress, POLLIN, 0});
            ::poll(fds.data(), fds.size(), 200);
            for (auto& [p, r] : running) {
                char buffer[256];
                const ssize_t n = r.progress >= 0 ? ::read(r.progress, buffer, sizeof buffer) : 0;
                if (n <= 0) continue;
                r.partial.append(buffer, static_cast<size_t>(n));
                // Each complete line "q N" becomes "q/N". Only the last one is kept, a line
                // without a space is ignored, and a partial line waits for its newline.
                for (size_t nl; (nl = r.partial.find('\n')) != std::string::npos; r.partial.erase(0, nl + 1)) {
                    const std::string line = r.partial.substr(0, nl);
                    const auto space = line.find(' ');
                    if (space != std::string::npos) r.pages = line.substr(0, space) + "/" + line.substr(space + 1);
                }
                err << "\r\033[K[" << finished << "/" << files.size() << "] " << files[r.index].input << ": page "
                    << r.pages << std::flush;
            }
            // A zero pid means no child has ended yet, so the loop returns to polling.
            pid = ::waitpid(-1, &status, WNOHANG);
            if (pid == 0) continue;
        } else {
            pid = ::waitpid(-1, &status, 0);
        }
        if (pid < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("lost track of the file processes");
        }
        auto it = running.find(pid);
        // A pid that is not in the table is ignored.
        if (it == running.end()) continue;
        Outcome& oc = outcomes[it->second.index];
        oc.out = ReadAllAndClose(it->second.out);
        oc.err = ReadAllAndClose(it->second.err);
        const std::string& input = files[it->second.index].input;
        if (WIFEXITED(status)) {
            oc.status = WEXITSTATUS(status);
        } else {
            // A child killed by a signal counts as failed. It gets a note on its error stream and,
            // under --json, a result line so that every file still has a record.
            oc.status = 1;
            const std::string why = "stopped by signal " + std::to_string(WTERMSIG(status));
            oc.err += "vellumark: " + input + ": " + why + "\n";
            if (a.json) {
                FileResult r;
                r.input = input;
                r.error = why;
                oc.out += JsonResult(r) + "\n";
            }
        }
        oc.done = true;
        if (it->second.progress >= 0) ::close(it->second.progress);
        running.erase(it);
        ++finished;
        if (progress) err << "\r\033[K[" << finished << "/" << files.size() << "] " << input << std::flush;
        // Pass on every finished file whose predecessors are all through, in input order.
        while (flushed < files.size() && outcomes[flushed].done) {
            if (progress) err << "\r\033[K";
            Outcome& done = outcomes[flushed];
            WriteStandardOutput(out, done.out);
            err << done.err;
            // Status 3 counts as done but is tallied as repaired; any other non-zero status is a
            // failure.
            if (done.status == 3) ++repaired;
            else if (done.status != 0) ++failed;
            ++flushed;
        }
    }
    // Repaired files count as done in the summary. For example, 10 files with 1 failure and 2
    // repairs read "10 files: 9 done (2 repaired), 1 failed".
    const size_t ok = files.size() - static_cast<size_t>(failed);
    err << "vellumark: " << files.size() << " file" << (files.size() == 1 ? "" : "s") << ": " << ok << " done";
    if (repaired > 0) err << " (" << repaired << " repaired)";
    err << ", " << failed << " failed\n";
    if (!FlushStandardOutput(out, err)) return 1;
    if (failed > 0) return 1;
    // Any failure gives 1. Otherwise the run returns 3 if some file was repaired, unless
    // warningExit0 is set, which makes it 0.
    return repaired > 0 && !a.warningExit0 ? 3 : 0;
}

} // namespace cli
