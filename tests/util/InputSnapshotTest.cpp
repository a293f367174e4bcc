// One snapshot of an input file: a large file that does not start like a PDF is refused after
// its first megabytes, and a file that keeps changing while it is read is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "FileOps.h"
#include "InputSnapshot.h"
#include "TestSupport.h"

using namespace vmutil;
namespace fs = std::filesystem;

TEST(InputSnapshot, APdfStartIsAHeaderOrAnObject) {
    struct Case {
        std::string head;
        bool pdf;
    };
    const Case cases[] = {
        {"%PDF-1.7\n", true},
        {std::string(1000, 'x') + "%PDF-2.0", true},   // junk before the header
        {"junk\n12 0 obj\n<<>>", true},                // no header, an object
        {"12 0 obj<</A 1>>", true},
        {std::string("\0\0 7\r\n0 obj", 11), true},   // NUL is white space in PDF
        {"1 0 obj", true},
        {"", false},
        {std::string(4096, '\0'), false},
        {"12 0 objx", false},                          // another word
        {"a12 0 obj", false},
        {"12 obj", false},
        {"120obj", false},
        {"%PDF 1.4", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowsPdfStart(c.head), c.pdf) << c.head;
}

// A file larger than the window is refused or read by what its first megabytes show.
TEST(InputSnapshot, LargeFilesAreLookedAtBeforeTheyAreRead) {
    const fs::path dir = testsupport::makeTempDir("snapshot");
    struct Case {
        const char* name;
        std::size_t at;          // where the text stands (the rest: zeros)
        std::string text;
        ReadInputResult result;
    };
    const std::size_t size = kPdfStartWindow + 1000;
    const Case cases[] = {
        {"zeros", 0, "", ReadInputResult::riNotPdf},
        {"header", 0, "%PDF-1.4\n", ReadInputResult::riOk},
        {"object inside the window", kPdfStartWindow - 100, "\n3 0 obj\n", ReadInputResult::riOk},
        {"object past the window", kPdfStartWindow + 10, "\n3 0 obj\n", ReadInputResult::riNotPdf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / c.name;
        const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
        ASSERT_EQ(::pwrite(fd, c.text.data(), c.text.size(), off_t(c.at)), ssize_t(c.text.size()));
        ::close(fd);
        std::string bytes = "left over";
        EXPECT_EQ(ReadInputFile(p.string(), bytes), c.result);
        EXPECT_EQ(bytes.size(), c.result == ReadInputResult::riOk ? size : 0u);
    }
    // A small file is read whatever it holds: the engines judge it.
    testsupport::writeFile(dir / "small", "no PDF at all");
    std::string bytes;
    EXPECT_EQ(ReadInputFile((dir / "small").string(), bytes), ReadInputResult::riOk);
    EXPECT_EQ(bytes, "no PDF at all");
}

// A file that is written to while it is read gives no snapshot (it would mix versions).
TEST(InputSnapshot, AFileChangingWhileItIsReadIsRefused) {
    const fs::path p = testsupport::makeTempDir("changing") / "growing.pdf";
    testsupport::writeFile(p, "%PDF-1.4\n" + std::string(std::size_t(16) << 20, ' '));
    std::atomic<bool> stop{false};
    std::atomic<unsigned> written{0};
    std::thread writer([&] {
        const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
        for (unsigned n = 0; !stop; ++n) {
            const char c = char('a' + n % 26);
            if (::write(fd, &c, 1) == 1) ++written;
        }
        ::close(fd);
    });
    while (written == 0) std::this_thread::yield();   // the writer is at work before the reads
    // A read the writer happens not to touch (it waits for a processor) is a true snapshot;
    // among twenty reads some are refused, and those give no bytes.
    int refused = 0;
    for (int k = 0; k < 20; ++k) {
        std::string bytes;
        const ReadInputResult result = ReadInputFile(p.string(), bytes);
        EXPECT_TRUE(result == ReadInputResult::riOk || result == ReadInputResult::riChanging) << int(result);
        if (result == ReadInputResult::riChanging) {
            ++refused;
            EXPECT_TRUE(bytes.empty());
        }
    }
    stop = true;
    writer.join();
    EXPECT_GT(refused, 0);
    EXPECT_STREQ(ReadInputProblem(ReadInputResult::riChanging), "changed while it was read (is it still being written?)");
}
