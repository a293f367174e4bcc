// Hostile inputs through the command-line tool: every run ends within the harness's time limit
// with the right exit status and message, leaves nothing beside the output, and stays within
// a memory limit of the file's size plus 1.5 GiB. A hang fails the test through the limit.
#include <gtest/gtest.h>

#include <zlib.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OutputFile.h"
#include "TestSupport.h"
#include "../pdfedit/document_fixtures.h"

namespace fs = std::filesystem;
using namespace testsupport;
using docfixture::buildPdf;
using docfixture::stream;

namespace {

// Passed to runTool as the harness's limit; every test below treats exit code 124 as that limit
// having been hit.
constexpr int kTimeLimit = 60;   // seconds; far above what any case needs

// The prefix goes in front of the quoted binary, so shell setup such as "ulimit -v ...; " runs in
// the same shell just before the tool and limits only that run.
ToolResult vellumark(const std::string& args, const std::string& prefix = "") {
    return runTool(prefix + shellQuote(VM_VELLUMARK) + " " + args, kTimeLimit);
}

std::string q(const fs::path& p) { return shellQuote(p.string()); }


// "ulimit -v" for the file's size plus 1.5 GiB (outside sanitizer builds, whose shadow memory
// needs far more address space).
std::string memoryLimitFor(const fs::path& input) {
    if (sanitizerBuild()) return "";
    // 3 << 29 bytes is 1.5 GiB and ulimit -v counts KiB: a 1 MiB input gives (1048576 +
    // 1610612736) / 1024 = 1573888.
    const auto kib = (fs::file_size(input) + (std::uintmax_t(3) << 29)) / 1024;
    return "ulimit -v " + std::to_string(kib) + "; ";
}

// The extra entries go inside the page dictionary, after the fixed MediaBox.
std::string page(int parent, const std::string& extra = "") {
    return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 300 200] " + extra + " >>";
}

// Objects 1 to 3 form a catalog, a page tree and one page; callers add object 4 and up for the
// streams that pageExtra or catalogExtra refer to.
std::map<int, std::string> onePage(const std::string& pageExtra, const std::string& catalogExtra = "") {
    return {{1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
            {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
            {3, page(2, pageExtra)}};
}

// The bmp command is expected to exit with the same stampExit as the stamp.
struct Hostile {
    std::string name;
    std::string bytes;
    int stampExit;          // 0: stamped (the output must pass qpdf --check), 1: refused
    std::string message;    // part of the one-line message of a refusal
};

std::vector<Hostile> hostileFiles() {
    std::vector<Hostile> files;
    // Node 7 lists node 6 as its kid, so walking the tree goes 2, 6, 7, 6, ... and never ends;
    // only pages 3 and 8 are real, although the root claims a Count of 3.
    files.push_back({"cycle.pdf",
                     buildPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                               {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>"},
                               {3, page(2)},
                               {6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 >>"},
                               {7, "<< /Type /Pages /Parent 6 0 R /Kids [6 0 R] /Count 1 >>"},
                               {8, page(6)}}),
                     0, ""});
    {
        std::map<int, std::string> o{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
        // Each of the 30 nodes lists its child twice, so a walk that follows every kid reaches the
        // bottom 2^30 times; node 2 claims a Count of 1 << 30 = 1073741824.
        for (int i = 0; i < 30; ++i)
            o[2 + i] = "<< /Type /Pages /Kids [" + std::to_string(3 + i) + " 0 R " + std::to_string(3 + i) +
                       " 0 R] /Count " + std::to_string(1LL << (30 - i)) + " >>";
        // Node 31 lists this page twice, so the repaired tree test expects two pages and not a
        // third.
        o[32] = page(31);
        files.push_back({"doubled-nodes.pdf", buildPdf(o), 0, ""});
    }
    {
        std::map<int, std::string> o{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
        // Nodes 2 to 2001 each have one kid, a chain 2000 levels deep above the single page 2002.
        for (int n = 2; n < 2002; ++n) o[n] = "<< /Type /Pages /Kids [" + std::to_string(n + 1) + " 0 R] /Count 1 >>";
        o[2002] = page(2001);
        files.push_back({"deep-chain.pdf", buildPdf(o), 0, ""});  // flattened: its one page is found
    }
    files.push_back({"content-bomb.pdf",
                     buildPdf([] {
                         auto o = onePage("/Contents 4 0 R");
                         // 300 MiB of zeros compress to little, but decoding passes the 256 MiB
                         // limit named in the expected refusal.
                         o[4] = stream("/Filter /FlateDecode", zeroBomb(std::size_t(300) << 20));
                         return o;
                     }()),
                     1, "object 4 decodes to more than 256 MiB"});
    files.push_back({"metadata-bomb.pdf",
                     buildPdf([] {
                         auto o = onePage("", "/Metadata 4 0 R");
                         // 20 MiB stays below that limit, so this file must stamp normally.
                         o[4] = stream("/Type /Metadata /Subtype /XML /Filter /FlateDecode", zeroBomb(std::size_t(20) << 20));
                         return o;
                     }()),
                     0, ""});
    files.push_back({"image-size.pdf",
                     buildPdf([] {
                         auto o = onePage("/Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R");
                         // The dictionary declares 200000 x 200000 x 3 = 1.2e11 bytes of pixels
                         // behind two bytes of data; the refusal must come from the declared size.
                         o[4] = stream("/Type /XObject /Subtype /Image /Width 200000 /Height 200000 "
                                       "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", "xx");
                         // The content stream draws the image, so rendering the page reaches
                         // object 4.
                         o[5] = stream("", "q 100 0 0 100 0 0 cm /Im Do Q");
                         return o;
                     }()),
                     1, "object 4 is an image of 200000 x 200000 pixels"});
    return files;
}

int entriesIn(const fs::path& dir) {
    // The count includes hidden names such as temporaries, because directory_iterator lists every
    // entry except . and ..
    return int(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Temporary files of the output pattern in `dir`.
std::vector<fs::path> temporaries(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        long pid = 0;
        // The pid read out of the name is not used here; only the match counts.
        if (vmutil::IsOwnTempName(e.path().filename().string(), pid)) found.push_back(e.path());
    }
    return found;
}

bool qpdfPasses(const fs::path& p) {
    const int rc = runTool("qpdf --check " + q(p), 60).exitCode;
    return rc == 0 || rc == 3;   // the sources are damaged: warnings are allowed
}

} // namespace

TEST(CliHostileInput, EachFileEndsWithItsOutcomeAndLeavesNothingBehind) {
    for (const Hostile& h : hostileFiles()) {
        SCOPED_TRACE(h.name);
        // Each case gets its own folder, so entriesIn sees only that case's input and outputs.
        const fs::path dir = makeTempDir("hostile");
        const fs::path in = dir / h.name;
        writeFile(in, h.bytes);
        const fs::path out = dir / "out.pdf";
        const std::string limit = memoryLimitFor(in);

        auto r = vellumark("stamp " + q(in) + " -o " + q(out) + " --text V --no-image", limit);
        // An ASSERT stops the whole test at the first timeout instead of starting further
        // commands.
        ASSERT_NE(r.exitCode, 124) << "timed out";
        EXPECT_EQ(r.exitCode, h.stampExit) << r.output;
        if (h.stampExit == 0) {
            EXPECT_TRUE(qpdfPasses(out));
            EXPECT_EQ(entriesIn(dir), 2) << "input and output only";
        } else {
            EXPECT_NE(r.output.find(h.message), std::string::npos) << r.output;
            // Exactly one newline: a refusal is a single line.
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
            EXPECT_EQ(entriesIn(dir), 1) << "the input only";
        }
        // info must exit 0 even on files the stamp refuses; the renderer's failure shows up in its
        // output instead.
        r = vellumark("info --renderer " + q(in), limit);
        ASSERT_NE(r.exitCode, 124) << "info timed out";
        EXPECT_EQ(r.exitCode, 0) << r.output;
        // Refusal messages that mention pages are left out of this check.
        if (h.stampExit != 0 && h.message.find("pages") == std::string::npos) {
            EXPECT_NE(r.output.find("renderer: cannot open the file (" + h.message), std::string::npos) << r.output;
        }
        r = vellumark("bmp " + q(in) + " -o " + q(dir / "p.bmp"), limit);
        ASSERT_NE(r.exitCode, 124) << "bmp timed out";
        EXPECT_EQ(r.exitCode, h.stampExit) << r.output;
    }
}

TEST(CliHostileInput, RepairedTreesShowThePagesFound) {
    const fs::path dir = makeTempDir("tree");
    for (const Hostile& h : hostileFiles()) {
        // Only the two files whose trees are broken but can be repaired are rendered here.
        if (h.name != "cycle.pdf" && h.name != "doubled-nodes.pdf") continue;
        SCOPED_TRACE(h.name);
        writeFile(dir / h.name, h.bytes);
        const auto r = vellumark("info --renderer " + q(dir / h.name));
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("renderer: reads a repaired copy ("), std::string::npos) << r.output;
        const auto bmp = vellumark("bmp " + q(dir / h.name) + " --folder " + q(dir));
        EXPECT_EQ(bmp.exitCode, 0) << bmp.output;
        const std::string base = fs::path(h.name).stem().string();
        // Page images are numbered from the stem: a second one must exist and no third.
        EXPECT_TRUE(fs::exists(dir / (base + "_2.bmp")));
        EXPECT_FALSE(fs::exists(dir / (base + "_3.bmp")));
    }
}

TEST(CliHostileInput, NonRegularInputsAreRefusedAtOnce) {
    const fs::path dir = makeTempDir("fifo");
    const fs::path fifo = dir / "pipe.pdf";
    // Opening a FIFO for reading with no writer blocks, so the tool has to refuse it before
    // reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);   // nobody writes: reading it would block
    for (const std::string& args : {"stamp " + q(fifo) + " -o " + q(dir / "o.pdf") + " --text V",
                                    "info " + q(fifo), "resave " + q(fifo) + " -o " + q(dir / "o.pdf"),
                                    "bmp " + q(fifo) + " -o " + q(dir / "o.bmp"), std::string("info /dev/zero")}) {
        const auto r = vellumark(args);
        ASSERT_NE(r.exitCode, 124) << args << ": blocked";
        EXPECT_EQ(r.exitCode, 1) << args << "\n" << r.output;
        EXPECT_NE(r.output.find("not a regular file"), std::string::npos) << args << "\n" << r.output;
    }
    // Only the FIFO is left; no command created an output.
    EXPECT_EQ(entriesIn(dir), 1);
}

TEST(CliHostileInput, ResaveOfAPasswordProtectedFileSaysSo) {
    const fs::path locked = copyCorpusFile("pdfsamples-libreoffice-writer-password.pdf");
    const auto r = vellumark("resave " + q(locked) + " -o " + q(locked.parent_path() / "o.pdf"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("pdf文件打开失败! " + locked.string()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("protected by a password"), std::string::npos) << "the cause is named: " << r.output;
    // Only the copied password-protected source remains, so the failed resave created no output.
    EXPECT_EQ(entriesIn(locked.parent_path()), 1);
}

TEST(CliHostileInput, TheSourceChangingDuringAStampDoesNotReachTheCommand) {
    // The renderer and the engine both read the bytes taken at open: truncating the source
    // meanwhile gives a complete output (or, when it came first, a clean refusal).
    const fs::path in = copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf");
    const fs::path out = in.parent_path() / "out.pdf";
    // The tool runs in the background, the source is truncated after half a second, and wait $!
    // returns the tool's own exit status as the command's status.
    const std::string cmd = shellQuote(VM_VELLUMARK) + " stamp " + q(in) + " -o " + q(out) + " --text V --no-image & " +
                            "sleep 0.5; : > " + q(in) + "; wait $!";
    const auto r = runTool(cmd, kTimeLimit);
    ASSERT_NE(r.exitCode, 124) << "timed out";
    if (r.exitCode == 0) {
        // 117 is the page count of the corpus file.
        EXPECT_EQ(runTool("qpdf --show-npages " + q(out)).output, "117\n");
    } else {
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_FALSE(fs::exists(out));
    }
    // Neither outcome may leave a temporary file beside the output.
    EXPECT_TRUE(temporaries(in.parent_path()).empty());
}

TEST(CliHostileInput, KillingAStampKeepsTheOldOutputAndTheNextWriteClearsUp) {
    const fs::path in = copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf");
    const fs::path dir = in.parent_path();
    const fs::path out = dir / "out.pdf";
    writeFile(out, "the old output");
    // The delays spread the kills over the run, from before any reading to after the output is
    // written.
    for (int delayMs : {50, 300, 800, 1500, 3000}) {
        SCOPED_TRACE(delayMs);
        // fork and execl give the test the child's pid to send SIGKILL to; _exit(127) ends the
        // child if exec fails.
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl(VM_VELLUMARK, VM_VELLUMARK, "stamp", in.c_str(), "-o", out.c_str(), "--text", "V", "--no-image",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = readFile(out);
        // Killed before the output was linked into place: the old output. Finished, or killed
        // after the rename while the process was ending: the new output, whole.
        if (!WIFSIGNALED(status)) {
            // Not killed means the run finished before the signal, so it must have succeeded.
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        // The output is restored after each check so every delay starts from the same old content.
        if (!WIFSIGNALED(status) || now != "the old output") {
            EXPECT_EQ(runTool("qpdf --show-npages " + q(out)).output, "117\n") << "neither the old output nor a whole new one";
            writeFile(out, "the old output");
        }
        EXPECT_LE(temporaries(dir).size(), 1u);
        // The folder may hold only the source, the output and the temporaries just counted.
        EXPECT_EQ(entriesIn(dir), 2 + int(temporaries(dir).size())) << "source, output, at most one temporary";
    }
    // A temporary file of an ended run (made here, as a kill between naming and renaming would
    // leave it) goes with the next write into the folder once it is a minute old.
    const long dead = [] {
        // The child exits at once and is reaped, so its pid names a process that has ended.
        const pid_t c = ::fork();
        if (c == 0) ::_exit(0);
        ::waitpid(c, nullptr, 0);
        return long(c);
    }();
    // Zeroing the buffer and passing one byte less keeps the host name terminated.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // The name follows the output's temporary pattern, with this host and the ended pid, so
    // temporaries() finds it.
    const fs::path stale = dir / (".out.pdf.vellumark-" + std::string(host) + "-" + std::to_string(dead) + "-0.tmp");
    writeFile(stale, "partial");
    for (const fs::path& t : temporaries(dir)) {
        // Both access and modification times are set 120 seconds back, past the one-minute age.
        const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
        ::utimensat(AT_FDCWD, t.c_str(), old, 0);
    }
    // A resave to the same folder is the next write that must clear the stale and killed-run
    // temporaries.
    const auto r = vellumark("resave " + q(in) + " -o " + q(out));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(temporaries(dir).empty());
    EXPECT_EQ(entriesIn(dir), 2);
}

TEST(CliHostileInput, AFileSizeLimitIsAWriteFailureOfTheTarget) {
    const fs::path in = copyCorpusFile("pdfsamples-GeoTopo-komprimiert.pdf");
    const fs::path out = in.parent_path() / "out.pdf";
    writeFile(out, "the old output");
    // 200 KiB: far below the output's size (ulimit -f counts 1024-byte blocks in bash, 512 in
    // some shells: both are far below).
    const auto r = vellumark("stamp " + q(in) + " -o " + q(out) + " --text V --no-image", "ulimit -f 200; ");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("输出文件写入失败! " + out.string()), std::string::npos) << r.output;
    // The old output stays untouched and no temporary remains beside it.
    EXPECT_EQ(readFile(out), "the old output");
    EXPECT_EQ(entriesIn(in.parent_path()), 2);
}
