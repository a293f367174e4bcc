// The command-line tool at the edges: option files read within bounds, nothing left behind by
// standard input and output whatever ends the run, all-or-nothing page pictures, failures that
// say why, and large inputs refused early. Files are made at test time (sparse files, FIFOs,
// a full file system through a size limit); every run has the harness's time limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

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
