// `cmake --install` into a temporary prefix puts the programs, the desktop entry, the icons, the
// AppStream metadata and the manual page where the desktop finds them, and they validate.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::runTool;
using testsupport::shellQuote;

namespace {

const fs::path& installedPrefix() {
    static const fs::path prefix = [] {
        const fs::path p = testsupport::makeTempDir("prefix");
        const auto r = runTool(shellQuote(VM_CMAKE_COMMAND) + " --install " + shellQuote(VM_BUILD_DIR) +
                                   " --prefix " + shellQuote(p.string()),
                               120);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return p;
    }();
    return prefix;
}

const char* const kAppId = "org.zelvellumark.ZelVellumark";

} // namespace

TEST(Install, PutsEveryFileInPlace) {
    const fs::path p = installedPrefix();
    const std::string id = kAppId;
    for (const std::string& rel : std::vector<std::string>{"bin/ZelVellumark", "bin/vellumark", "share/applications/" + id + ".desktop",
                                  "share/metainfo/" + id + ".metainfo.xml",
                                  "share/icons/hicolor/scalable/apps/" + id + ".svg",
                                  "share/icons/hicolor/16x16/apps/" + id + ".png",
                                  "share/icons/hicolor/48x48/apps/" + id + ".png",
                                  "share/icons/hicolor/256x256/apps/" + id + ".png", "share/man/man1/vellumark.1",
                                  "share/bash-completion/completions/vellumark",
                                  "share/zsh/vendor-completions/_vellumark"}) {
        EXPECT_TRUE(fs::is_regular_file(p / rel)) << rel;
    }
    for (const char* exe : {"bin/ZelVellumark", "bin/vellumark"})
        EXPECT_NE(fs::status(p / exe).permissions() & fs::perms::owner_exec, fs::perms::none) << exe;
}

TEST(Install, DesktopEntryOpensPdfFilesAndHasBothLanguages) {
    const std::string entry = testsupport::readFile(installedPrefix() / "share/applications" / (std::string(kAppId) + ".desktop"));
    for (const std::string& line : std::vector<std::string>{"\nExec=ZelVellumark %f\n", "\nMimeType=application/pdf;\n",
                                                            "\nName=ZelVellumark\n", "\nName[zh_CN]=",
                                                            "\nIcon=" + std::string(kAppId) + "\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    if (testsupport::toolAvailable("desktop-file-validate")) {
        const auto r = runTool("desktop-file-validate " +
                               shellQuote((installedPrefix() / "share/applications" / (std::string(kAppId) + ".desktop")).string()));
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output.find("error"), std::string::npos) << r.output;
    }
}

TEST(Install, AppStreamMetadataValidates) {
    if (!testsupport::toolAvailable("appstream-util")) GTEST_SKIP() << "appstream-util is not installed";
    const auto r = runTool("appstream-util validate-relax --nonet " +
                           shellQuote((installedPrefix() / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml")).string()));
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// The manual page carries every command's own help text, so it cannot drift from the tool.
TEST(Install, ManualPageIsMadeFromTheHelpTexts) {
    const std::string page = testsupport::readFile(installedPrefix() / "share/man/man1/vellumark.1");
    EXPECT_EQ(page.find(".TH VELLUMARK 1"), page.find(".TH"));
    for (const char* verb : {"stamp", "page", "bmp", "resave", "info"}) {
        EXPECT_NE(page.find(std::string(".SS ") + verb + "\n"), std::string::npos) << verb;
        const auto help = runTool(shellQuote(VM_CLI_EXE) + " " + verb + " --help");
        ASSERT_EQ(help.exitCode, 0);
        // The first line of the command's usage appears verbatim (no roff escapes needed in it
        // except for backslashes, which it has none of).
        const std::string firstLine = help.output.substr(0, help.output.find('\n'));
        EXPECT_NE(page.find(firstLine), std::string::npos) << firstLine;
    }
    if (testsupport::toolAvailable("man")) {
        const auto r = runTool("MANWIDTH=100 man -l " + shellQuote((installedPrefix() / "share/man/man1/vellumark.1").string()) +
                               " 2>&1 >/dev/null");
        EXPECT_EQ(r.output, "") << "man reports problems with the page";
    }
}

// The installed tool finds the English catalogue in the installed data folder.
TEST(Install, EnglishCatalogueIsInstalledAndFound) {
    const fs::path p = installedPrefix();
    EXPECT_TRUE(fs::is_regular_file(p / "share/zelvellumark/translations/vellumark_en.qm"));
    const fs::path folder = testsupport::makeTempDir("lang");
    testsupport::writeFile(folder / "bad.pdf", "not a pdf");
    const auto r = runTool("cd " + shellQuote(folder.string()) + " && env -u LANGUAGE -u LC_ALL -u LC_MESSAGES " +
                           "LANG=en_US.UTF-8 " + shellQuote((p / "bin/vellumark").string()) + " resave bad.pdf -o out.pdf");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("The PDF file could not be opened!"), std::string::npos) << r.output;
}
