// Files named on the command line and handed over by a second start of the program.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "AppFixture.h"
#include "InstanceHandOver.h"
#include "InstanceLock.h"
#include "TestSupport.h"

using apptest::AppTest;
using apptest::corpusPath;
using apptest::waitUntil;

namespace {

// Sets an environment variable for the scope, restoring the old value after.
struct ScopedEnv {
    std::string name;
    // Stays empty when the variable was unset, so the destructor can tell unsetting apart from
    // restoring a value.
    std::optional<std::string> old;
    ScopedEnv(const char* n, const char* value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        // A null value unsets the variable instead of setting it.
        if (value) ::setenv(n, value, 1); else ::unsetenv(n);
    }
    ~ScopedEnv() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1); else ::unsetenv(name.c_str());
    }
};

} // namespace

// Each case shows one rule. No argument gives a null string, a relative name is joined to the
// current folder, and options and later names are skipped. An empty argument is skipped too, and
// ".." is resolved.
TEST(HandOver, FileArgumentIsTheFirstNonOptionMadeAbsolute) {
    const QString cwd = QDir::currentPath();
    const struct {
        QStringList args;
        QString expected;
    } cases[] = {
        {{"ZelVellumark"}, QString()},
        {{"ZelVellumark", "a.pdf"}, cwd + "/a.pdf"},
        {{"ZelVellumark", "--verbose", "/t/文档 1.pdf", "/t/other.pdf"}, "/t/文档 1.pdf"},
        {{"ZelVellumark", "", "sub/../b.pdf"}, cwd + "/b.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::FileArgument(c.args), c.expected) << c.args.join(' ').toStdString();
}

// The socket lies in the runtime folder, else in a private folder of the user that is refused
// when anyone else could enter it.
TEST(HandOver, SocketFolderIsPrivateToTheUser) {
    const auto tmp = testsupport::makeTempDir("tmpdir");
    // Assumes the test runs with XDG_RUNTIME_DIR set to a usable folder.
    EXPECT_EQ(app::HandOverSocketPath(), QDir(QString::fromLocal8Bit(std::getenv("XDG_RUNTIME_DIR")))
                                             .filePath("vadoriv_vellumark.socket"));
    ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    const std::string own = (tmp / ("ZelVellumark-" + std::to_string(::getuid()))).string();
    // An unset, relative or missing runtime folder each falls back to a folder named after the
    // user id under TMPDIR. That folder must exist with mode 0700 afterwards.
    for (const char* runtime : {static_cast<const char*>(nullptr), "relative/dir", "/no/such/folder"}) {
        ScopedEnv env("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(app::HandOverSocketPath(), QString::fromStdString(own + "/vadoriv_vellumark.socket"));
        struct stat st;
        ASSERT_EQ(::stat(own.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    ScopedEnv env("XDG_RUNTIME_DIR", nullptr);
    ::chmod(own.c_str(), 0755);
    EXPECT_EQ(app::HandOverSocketPath(), QString());
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(tmp, own);
    EXPECT_EQ(app::HandOverSocketPath(), QString());
}

TEST_F(AppTest, FileNamedAtStartOpensOnceTheWindowIsReady) {
    const QString path = corpusPath("qpdf-minimal.pdf");
    // The file is handed over before show(), so the window must hold it until it is ready.
    TForm1 w;
    w.handOver(path);
    w.show();
    ASSERT_TRUE(waitUntil([&] { return w.documentPath() == path; }));
    EXPECT_TRUE(w.isReady());
    EXPECT_EQ(w.stripPageCount(), 1);
    closeWindow(w);
}

// A second start of the real program with a file (relative, with non-ASCII characters) hands
// it to the running window and ends with status 0; without a file it brings the window back.
TEST_F(AppTest, SecondStartHandsItsFileToTheRunningWindow) {
    // The lock and the listening server make this process the running instance that the second
    // start hands its file to.
    vmutil::InstanceLock lock;
    ASSERT_EQ(lock.state(), vmutil::InstanceLock::State::Acquired);
    auto w = makeWindow();
    app::HandOverServer server;
    ASSERT_TRUE(server.listen());
    QObject::connect(&server, &app::HandOverServer::requestReceived, w.get(), &TForm1::handOver);
    const auto dir = testsupport::makeTempDir("handover");
    std::filesystem::copy_file(testsupport::corpusFile("qpdf-minimal.pdf"), dir / "文档 1.pdf");

    auto start = [&](const QStringList& args) {
        QProcess second;
        // Runs in the temporary folder so the relative name resolves to the copied file.
        second.setWorkingDirectory(QString::fromStdString(dir.string()));
        second.start(QStringLiteral(VM_APP_EXE), args);
        EXPECT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
        // Nothing may appear on standard error: the hand-over must finish without complaint.
        EXPECT_EQ(second.readAllStandardError(), QByteArray());
    };
    start({QStringLiteral("文档 1.pdf")});
    const QString expected = QString::fromStdString((dir / "文档 1.pdf").string());
    EXPECT_TRUE(waitUntil([&] { return w->documentPath() == expected; }));
    EXPECT_EQ(w->stripPageCount(), 1);

    w->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return w->isMinimized(); }));
    // Without arguments, the second start only brings the minimized window back, and the open
    // document stays.
    start({});
    EXPECT_TRUE(waitUntil([&] { return !w->isMinimized(); }));
    EXPECT_EQ(w->documentPath(), expected);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    closeWindow(*w);
}

TEST_F(AppTest, HandOverWaitsForARunningCommand) {
    auto w = makeWindow();
    const QString path = corpusPath("qpdf-minimal.pdf");
    // While a command runs, a hand-over is held back even through 300 ms of event processing. It
    // opens only after the command returns.
    w->runLongCommand([&] {
        w->handOver(path);
        waitUntil([] { return false; }, 300);
        EXPECT_EQ(w->documentPath(), QString());
    });
    EXPECT_TRUE(waitUntil([&] { return w->documentPath() == path; }));
    closeWindow(*w);
}
