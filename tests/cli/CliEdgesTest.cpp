// The command-line tool at the edges: option files read within bounds, nothing left behind by
// standard input and output whatever ends the run, all-or-nothing page pictures, failures that
// say why, and large inputs refused early. Files are made at test time (sparse files, FIFOs,
// a full file system through a size limit); every run has the harness's time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OutputFile.h"
#include "TestSupport.h"
#include "../pdfedit/document_fixtures.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

constexpr int kTimeLimit = 60;   // seconds; far above what any case needs

std::string q(const fs::path& p) { return shellQuote(p.string()); }

ToolResult vellumark(const std::string& args, const std::string& prefix = "") {
    return runTool(prefix + shellQuote(VM_VELLUMARK) + " " + args, kTimeLimit);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A file of `size` bytes that holds no data blocks (reads as zeros).
fs::path sparseFile(const fs::path& dir, const std::string& name, off_t size) {
    const fs::path p = dir / name;
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return p;
}

fs::path sample(const fs::path& dir, const std::string& name = "in.pdf") {
    writeFile(dir / name, readFile(fs::path(VM_EXAMPLES_DIR) / "sample.pdf"));
    return dir / name;
}

// Pages of the given sizes (points), each with a line drawn on it.
std::string pagesOfSizes(const std::vector<int>& sizes) {
    std::map<int, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (size_t k = 0; k < sizes.size(); ++k) {
        const int number = 3 + int(k);
        const std::string side = std::to_string(sizes[k]);
        objects[number] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side + "] >>";
        kids += std::to_string(number) + " 0 R ";
    }
    objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>";
    return docfixture::buildPdf(objects);
}

// Everything in a folder (names), to show what a run left there.
std::string listing(const fs::path& dir) {
    std::string names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names += e.path().lexically_relative(dir).string() + " ";
    return names;
}

// Waits (up to 20 s) until the folder holds a file of this name somewhere below it.
bool waitForFile(const fs::path& dir, const std::string& name) {
    for (int k = 0; k < 400; ++k) {
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename() == name) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

// --password-file reads one line of at most 4096 bytes, whatever the file is.
TEST(CliEdges, PasswordFileReadsOneBoundedLine) {
    const fs::path locked = copyCorpusFile("qpdf-encrypted-40-bit-R3.pdf");   // user password 623
    const fs::path dir = locked.parent_path();
    writeFile(dir / "long", std::string(5000, 'a') + "\n");
    writeFile(dir / "limit", std::string(4096, 'a') + "\r\n");
    writeFile(dir / "right", "623\r\nsecond line\n");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string source;   // the option's value, or a shell prefix feeding it
        std::string prefix;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {"/dev/zero", "", 2, "longer than 4096 bytes, the limit for a password"},
        {(dir / "long").string(), "", 2, "longer than 4096 bytes"},
        {(dir / "missing").string(), "", 2, "cannot read '" + (dir / "missing").string() + "' (No such file or directory)"},
        {dir.string(), "", 2, "Is a directory"},
        // Exactly at the limit: read, and the wrong password is the file's refusal.
        {(dir / "limit").string(), "", 1, "the password does not open the PDF"},
        {(dir / "right").string(), "", 0, ""},
        {"-", "head -c 100000 /dev/zero | ", 2, "longer than 4096 bytes"},
        // The writer keeps the pipe open after the line: the line is enough, nobody waits.
        {(dir / "fifo").string(), "(printf '623\\n'; exec sleep 100) >" + q(dir / "fifo") + " 2>/dev/null & w=$!; ", 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const auto r = vellumark("info " + q(locked) + " --password-file " + q(c.source) +
                                     " 2>&1; s=$?; [ -n \"${w:-}\" ] && kill $w; exit $s",
                                 c.prefix);
        ASSERT_NE(r.exitCode, 124) << "blocked";
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        EXPECT_TRUE(contains(r.output, c.message)) << r.output;
        if (c.exitCode == 0) {
            EXPECT_TRUE(contains(r.output, "pages: 1")) << r.output;
        }
    }
}

// A settings file (or preset) larger than 1 MiB is refused without being read.
TEST(CliEdges, SettingsFilesHaveASizeLimit) {
    const fs::path dir = makeTempDir("settings");
    writeFile(dir / "in.pdf", readFile(fs::path(VM_EXAMPLES_DIR) / "sample.pdf"));
    const fs::path huge = sparseFile(dir, "huge.ini", off_t(3) << 30);
    const auto r = vellumark("stamp " + q(dir / "in.pdf") + " -o " + q(dir / "o.pdf") + " --settings " + q(huge));
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_TRUE(contains(r.output, "is larger than 1048576 bytes, the limit for a settings file")) << r.output;
    const auto dev = vellumark("stamp " + q(dir / "in.pdf") + " -o " + q(dir / "o.pdf") + " --settings /dev/zero");
    EXPECT_EQ(dev.exitCode, 2) << dev.output;
    EXPECT_TRUE(contains(dev.output, "cannot read '/dev/zero'")) << dev.output;
    EXPECT_FALSE(fs::exists(dir / "o.pdf"));
}

// Interrupted while it saves standard input, the run removes its scratch folder and ends by the
// signal it got.
TEST(CliEdges, SignalsRemoveTheScratchFolder) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path dir = makeTempDir("signal");
        const fs::path scratchRoot = dir / "tmp";
        fs::create_directories(scratchRoot);
        const fs::path fifo = dir / "stdin";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("TMPDIR", scratchRoot.c_str(), 1);
            const int in = ::open(fifo.c_str(), O_RDONLY);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(in, 0);
            ::dup2(null, 1);
            ::execl(VM_VELLUMARK, VM_VELLUMARK, "stamp", "-", "-o", "-", "--text", "V", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const int writer = ::open(fifo.c_str(), O_WRONLY);   // the run holds the other end
        ASSERT_GE(writer, 0);
        const std::string part = "%PDF-1.4\n% the rest never comes\n";
        ASSERT_EQ(::write(writer, part.data(), part.size()), ssize_t(part.size()));
        EXPECT_TRUE(waitForFile(scratchRoot, "stdin.pdf")) << listing(scratchRoot);
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(listing(scratchRoot), "");
    }
}

// A write error on standard output (a closed pipe, a full disk) is exit status 1 with the
// reason, and the scratch folder goes as well.
TEST(CliEdges, StandardOutputWriteErrorsAreFailures) {
    const fs::path dir = makeTempDir("stdout");
    const fs::path big = dir / "big.pdf";
    writeFile(big, readFile(corpusFile("pdfsamples-GeoTopo-komprimiert.pdf")));
    const fs::path scratchRoot = dir / "tmp";
    fs::create_directories(scratchRoot);
    const std::string v = "TMPDIR=" + q(scratchRoot) + " " + shellQuote(VM_VELLUMARK);
    const std::string log = q(dir / "log");
    struct Case {
        std::string command;   // prints the run's exit status last
        std::string reason;
    };
    const Case cases[] = {
        {"(" + v + " resave " + q(big) + " -o - 2>" + log + "; echo \"status=$?\" >>" + log + ") | head -c 100 >/dev/null; cat " + log,
         "standard output cannot be written (Broken pipe)"},
        {"(" + v + " stamp - -o - --text V < " + q(big) + " 2>" + log + "; echo \"status=$?\" >>" + log +
             ") | head -c 100 >/dev/null; cat " + log,
         "standard output cannot be written (Broken pipe)"},
        {v + " resave - -o - < " + q(big) + " 2>&1 >/dev/full; echo \"status=$?\"", "(No space left on device)"},
        {v + " info " + q(big) + " 2>&1 >/dev/full; echo \"status=$?\"", "(No space left on device)"},
        {v + " info --json " + q(big) + " " + q(big) + " 2>&1 >/dev/full; echo \"status=$?\"",
         "(No space left on device)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto r = runTool(c.command, kTimeLimit);
        ASSERT_NE(r.exitCode, 124) << "timed out";
        EXPECT_TRUE(contains(r.output, c.reason)) << r.output;
        EXPECT_TRUE(contains(r.output, "status=1")) << r.output;
        EXPECT_EQ(listing(scratchRoot), "");
    }
}

// A scratch folder left by a killed run goes with the next run that makes one, once its
// process has ended and it is a minute old; a live run's folder stays.
TEST(CliEdges, StaleScratchFoldersOfEndedRunsAreRemoved) {
    const fs::path dir = makeTempDir("stale");
    const fs::path in = sample(dir);
    const fs::path scratchRoot = dir / "tmp";
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string hostName = host;
    for (char& c : hostName)
        if (c == '/' || c == '-') c = '_';
    const long ended = [] {
        const pid_t c = ::fork();
        if (c == 0) ::_exit(0);
        ::waitpid(c, nullptr, 0);
        return long(c);
    }();
    auto folder = [&](long pid, const std::string& tail) {
        return scratchRoot / ("vellumark-" + hostName + "-" + std::to_string(pid) + "-" + tail);
    };
    const fs::path stale = folder(ended, "Ab12Cd");
    const fs::path live = folder(::getpid(), "Ef34Gh");
    const fs::path young = folder(ended, "Ij56Kl");
    for (const fs::path& f : {stale, live, young}) {
        fs::create_directories(f);
        writeFile(f / "stdin.pdf", "partial");
    }
    for (const fs::path& f : {stale, live}) {
        const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        ::utimensat(AT_FDCWD, f.c_str(), old, 0);
    }
    const auto r = runTool("TMPDIR=" + q(scratchRoot) + " " + shellQuote(VM_VELLUMARK) + " resave - -o " +
                               q(dir / "out.pdf") + " < " + q(in),
                           kTimeLimit);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live / "stdin.pdf"));
    EXPECT_TRUE(fs::exists(young / "stdin.pdf"));
    EXPECT_GT(fs::file_size(dir / "out.pdf"), 0u);
}

// bmp --folder writes every page or none: a run that fails on a page or is killed leaves the
// folder as it was (an older picture of page 1 stays); a run that ends well replaces it.
TEST(CliEdges, PagePicturesOfAFolderAreAllOrNothing) {
    struct Case {
        std::string name;
        std::vector<int> pageSizes;
        std::string prefix;      // shell words before the command
        int killAfterMs;         // 0: let it end
        std::string message;     // of a failure
    };
    const std::vector<int> sixth(5, 100);
    std::vector<int> sizes = sixth;
    sizes.push_back(3000);   // 4000 x 4000 pixels: about 46 MB as a picture
    const Case cases[] = {
        // The sixth picture is larger than the file-size limit: five staged files are dropped.
        {"file too large", sizes, "ulimit -f 10000; ", 0, "输出文件写入失败! " + std::string("DIR/g_6.bmp (File too large)")},
        {"killed", std::vector<int>(60, 1500), "", 700, ""},
        {"done", std::vector<int>(4, 100), "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = makeTempDir("bmp");
        writeFile(dir / "g.pdf", pagesOfSizes(c.pageSizes));
        writeFile(dir / "g_1.bmp", "the old picture");
        const std::string command = c.prefix + shellQuote(VM_VELLUMARK) + " bmp " + q(dir / "g.pdf") + " --folder " +
                                    q(dir) + " 2>&1" +
                                    (c.killAfterMs ? " & p=$!; sleep " + std::to_string(c.killAfterMs / 1000.0) +
                                                         "; kill -9 $p; wait $p"
                                                   : "");
        const auto r = runTool(command, kTimeLimit);
        ASSERT_NE(r.exitCode, 124) << "timed out";
        std::set<std::string> pictures;
        for (const auto& e : fs::directory_iterator(dir)) {
            long pid = 0;
            if (e.path().extension() == ".bmp" && !vmutil::IsOwnTempName(e.path().filename().string(), pid))
                pictures.insert(e.path().filename().string());
        }
        const bool all = pictures.size() == c.pageSizes.size() && readFile(dir / "g_1.bmp") != "the old picture";
        const bool none = pictures == std::set<std::string>{"g_1.bmp"} && readFile(dir / "g_1.bmp") == "the old picture";
        if (c.name == "done") {
            EXPECT_EQ(r.exitCode, 0) << r.output;
            EXPECT_TRUE(all) << listing(dir);
        } else if (c.killAfterMs && r.exitCode == 0) {
            EXPECT_TRUE(all) << "ended before the kill: " << listing(dir);
        } else {
            EXPECT_TRUE(none) << r.output << "\n" << listing(dir);
            if (!c.message.empty()) {
                EXPECT_EQ(r.exitCode, 1);
                std::string message = c.message;
                message.replace(message.find("DIR"), 3, dir.string());
                EXPECT_TRUE(contains(r.output, message)) << r.output;
            }
        }
        // Anything a killed run left has a temporary name the next write into the folder clears.
        if (!c.killAfterMs) {
            EXPECT_EQ(listing(dir).find(".tmp"), std::string::npos) << listing(dir);
        }
    }
}

// A failed write says why after the message's text, for every verb that writes.
TEST(CliEdges, WriteFailuresNameTheirReason) {
    const fs::path dir = makeTempDir("reason");
    const fs::path big = dir / "big.pdf";
    writeFile(big, readFile(corpusFile("pdfsamples-GeoTopo-komprimiert.pdf")));
    const fs::path out = dir / "out.pdf";
    for (const std::string& args : {"resave " + q(big) + " -o " + q(out), "stamp " + q(big) + " -o " + q(out) + " --text V",
                                    "merge " + q(big) + " " + q(big) + " -o " + q(out)}) {
        SCOPED_TRACE(args);
        writeFile(out, "the old output");
        // 200 blocks: far below the output's size.
        const auto r = vellumark(args + " 2>&1", "ulimit -f 200; ");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        // The file and the text as each verb words them, then the reason.
        EXPECT_TRUE(contains(r.output, out.string())) << r.output;
        EXPECT_TRUE(contains(r.output, "输出文件写入失败! ")) << r.output;
        EXPECT_TRUE(contains(r.output, " (File too large)\n")) << r.output;
        EXPECT_EQ(readFile(out), "the old output");
    }
}

// A wrong password for a file that opens without one: every verb that renders says the password
// is wrong (the renderer is given that password only); without it they all work.
TEST(CliEdges, AWrongPasswordIsNamedForFilesWithAnEmptyUserPassword) {
    const fs::path in = copyCorpusFile("pdfjs-bug900822.pdf");   // RC4-40, empty user password
    const fs::path dir = in.parent_path();
    for (const std::string& verb : {std::string("stamp"), std::string("page"), std::string("bmp")}) {
        SCOPED_TRACE(verb);
        const std::string out = q(dir / (verb + (verb == "bmp" ? ".bmp" : ".pdf")));
        const auto wrong = vellumark(verb + " " + q(in) + " -o " + out + " --page 1 --text V --password wrong 2>&1");
        EXPECT_EQ(wrong.exitCode, 1) << wrong.output;
        EXPECT_TRUE(contains(wrong.output, in.string() + ": the password does not open the PDF")) << wrong.output;
        const auto none = vellumark(verb + " " + q(in) + " -o " + out + " --page 1 --text V 2>&1");
        EXPECT_EQ(none.exitCode, 0) << none.output;
    }
}

// merge reports what it repaired in its inputs like the other verbs: exit 3, or 0 with
// --warning-exit-0, and the merged file is written either way.
TEST(CliEdges, MergeReportsRepairs) {
    const fs::path dir = makeTempDir("merge");
    const fs::path a = sample(dir, "a.pdf");
    const fs::path damaged = dir / "damaged.pdf";
    writeFile(damaged, readFile(corpusFile("pdfjs-xref_command_missing.pdf")));
    for (const auto& [flag, exitCode] : {std::pair<std::string, int>{"", 3}, {" --warning-exit-0", 0}}) {
        SCOPED_TRACE(flag);
        const fs::path out = dir / "merged.pdf";
        fs::remove(out);
        const auto r = vellumark("merge " + q(a) + " " + q(damaged) + " -o " + q(out) + flag + " 2>&1");
        EXPECT_EQ(r.exitCode, exitCode) << r.output;
        EXPECT_TRUE(contains(r.output, "vellumark: " + damaged.string() + ": repaired: ")) << r.output;
        EXPECT_FALSE(contains(r.output, a.string())) << "the sound input has nothing to report: " << r.output;
        EXPECT_EQ(runTool("qpdf --check " + q(out)).exitCode, 0);
    }
    // A sound pair: nothing to report.
    const auto clean = vellumark("merge " + q(a) + " " + q(a) + " -o " + q(dir / "twice.pdf") + " 2>&1");
    EXPECT_EQ(clean.exitCode, 0) << clean.output;
    EXPECT_EQ(clean.output, "");
}

// A re-save whose result would have no page refuses and writes nothing (also in place).
TEST(CliEdges, AResaveWithoutPagesWritesNothing) {
    const fs::path dir = makeTempDir("nopages");
    // "R3" is one word: the /Kids array holds the tree itself and no page.
    const std::string bytes = docfixture::buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                    {2, "<< /Type /Pages /Kids [2 0 R3 0 R] /Count 2 >>"},
                                                    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>"}});
    const fs::path in = dir / "cycle.pdf";
    writeFile(in, bytes);
    for (const std::string& output : {" -o " + q(dir / "out.pdf"), std::string()}) {
        SCOPED_TRACE(output);
        const auto r = vellumark("resave " + q(in) + output + " 2>&1");
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(contains(r.output, in.string() + ": the PDF has no pages")) << r.output;
        EXPECT_FALSE(fs::exists(dir / "out.pdf"));
        EXPECT_EQ(readFile(in), bytes);
    }
}

// File names with control characters: each message stays on its line, the name escaped.
TEST(CliEdges, NamesWithANewlineKeepMessagesOnOneLine) {
    const fs::path dir = makeTempDir("newline");
    const fs::path repaired = dir / "two\nlines.pdf";
    writeFile(repaired, readFile(corpusFile("pdfjs-xref_command_missing.pdf")));
    const fs::path broken = dir / "bro\nken\t.pdf";
    writeFile(broken, "not a PDF at all");
    const std::string shownRepaired = (dir / "two\\nlines.pdf").string();
    const std::string shownBroken = (dir / "bro\\nken\\t.pdf").string();
    struct Case {
        std::string args;
        int exitCode;
        std::string shown;
    };
    const Case cases[] = {
        {"info " + q(repaired), 3, shownRepaired},
        {"resave " + q(broken) + " -o " + q(dir / "o.pdf"), 1, shownBroken},
        {"stamp " + q(broken) + " -o " + q(dir / "o.pdf") + " --text V", 1, shownBroken},
        {"merge " + q(broken) + " " + q(repaired) + " -o " + q(dir / "o.pdf"), 1, shownBroken},
        {"merge " + q(repaired) + " " + q(repaired) + " -o " + q(dir / "o.pdf"), 3, shownRepaired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = vellumark(c.args + " 2>&1 >/dev/null");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        ASSERT_FALSE(r.output.empty());
        size_t lines = 0;
        for (size_t at = 0; at < r.output.size(); at = r.output.find('\n', at) + 1, ++lines) {
            EXPECT_EQ(r.output.compare(at, 11, "vellumark: "), 0) << "a line that is not a message: " << r.output;
            if (r.output.find('\n', at) == std::string::npos) break;
        }
        EXPECT_TRUE(contains(r.output, c.shown)) << r.output;
    }
}

// A huge file that does not start like a PDF is refused after its first megabytes by every verb,
// in far less memory than its size (a 3 GB file of zeros under a 1 GiB address-space limit).
TEST(CliEdges, HugeFilesThatAreNoPdfAreRefusedEarly) {
    const fs::path dir = makeTempDir("huge");
    const fs::path zeros = sparseFile(dir, "zeros.pdf", off_t(3) << 30);
    const std::string limit = sanitizerBuild() ? "" : "ulimit -v 1048576; ";
    const std::string out = q(dir / "o.pdf");
    const std::string refusal = "is not a PDF file (no PDF header and no object in its first 4 MB)";
    struct Case {
        std::string args;
        std::string prefix;
    };
    const Case cases[] = {
        {"info " + q(zeros), ""},
        {"resave " + q(zeros) + " -o " + out, ""},
        {"stamp " + q(zeros) + " -o " + out + " --text V", ""},
        {"bmp " + q(zeros) + " -o " + q(dir / "o.bmp"), ""},
        {"merge " + q(zeros) + " " + q(zeros) + " -o " + out, ""},
        {"info -", "head -c 6000000 /dev/zero | "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = vellumark(c.args + " 2>&1", limit + c.prefix);
        ASSERT_NE(r.exitCode, 124) << "timed out";
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_TRUE(contains(r.output, refusal)) << r.output;
        EXPECT_EQ(listing(dir), "zeros.pdf ");
    }
    // A header at the start: the file is read and judged by the engine, not refused unread.
    const fs::path headed = sparseFile(dir, "headed.pdf", off_t(6) << 20);
    {
        const int fd = ::open(headed.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "%PDF-1.4\n", 9, 0), 9);
        ::close(fd);
    }
    const auto r = vellumark("info " + q(headed) + " 2>&1", limit);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_FALSE(contains(r.output, refusal)) << r.output;
}
