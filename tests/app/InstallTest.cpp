// `cmake --install` into a temporary prefix puts the programs, the desktop entry, the icons, the
// AppStream metadata and the manual pages where the desktop finds them, and they validate.
#include <gtest/gtest.h>

#include <algorithm>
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
                                  "share/man/man1/ZelVellumark.1",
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

// Both AppStream validators, in their strict modes. The one note left is the upper case in the
// component id, kept because the id is also the desktop entry's, the icons' and the
// application's name.
TEST(Install, AppStreamMetadataValidates) {
    const std::string file = shellQuote((installedPrefix() / "share/metainfo" / (std::string(kAppId) + ".metainfo.xml")).string());
    if (testsupport::toolAvailable("appstream-util")) {
        const auto r = runTool("appstream-util validate --nonet " + file);
        EXPECT_EQ(r.exitCode, 0) << r.output;
    } else {
        ADD_FAILURE() << "appstream-util is not installed (scripts/packages.txt)";
    }
    if (testsupport::toolAvailable("appstreamcli")) {
        const auto r = runTool("appstreamcli validate --pedantic --no-net --no-color " + file);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        std::string notes;
        for (std::size_t at = 0; at < r.output.size();) {
            const std::size_t end = std::min(r.output.find('\n', at), r.output.size());
            const std::string line = r.output.substr(at, end - at);
            if (line.size() > 2 && line[1] == ':' && std::string("EWIP").find(line[0]) != std::string::npos &&
                line.find("cid-contains-uppercase-letter") == std::string::npos)
                notes += line + "\n";
            at = end + 1;
        }
        EXPECT_EQ(notes, "") << r.output;
    } else {
        ADD_FAILURE() << "appstreamcli is not installed (scripts/packages.txt: appstream)";
    }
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
}

// Both manual pages format without a warning from groff (lintian asks the same).
TEST(Install, ManualPagesFormatCleanly) {
    if (!testsupport::toolAvailable("man")) GTEST_SKIP() << "man is not installed";
    for (const char* page : {"vellumark.1", "ZelVellumark.1"}) {
        const auto r = runTool("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l " +
                               shellQuote((installedPrefix() / "share/man/man1" / page).string()) + " 2>&1 >/dev/null");
        EXPECT_EQ(r.output, "") << page;
    }
    const std::string window = testsupport::readFile(installedPrefix() / "share/man/man1/ZelVellumark.1");
    EXPECT_EQ(window.find(".TH ZELVELLUMARK 1 "), 0u);
    EXPECT_NE(window.find(".BR vellumark (1)"), std::string::npos);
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
