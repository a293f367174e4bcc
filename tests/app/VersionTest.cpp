// One version everywhere: CMakeLists.txt's project version is the one the command-line tool
// prints, the newest AppStream release and the newest debian/changelog entry name (on the same
// day), and the manual pages carry. (The window's caption and About box are checked in
// MainWindowTest against the same project version.)
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::runTool;
using testsupport::shellQuote;

namespace {

const std::string kVersion = VM_PROJECT_VERSION;
const fs::path kSource = VM_SOURCE_DIR;

struct Release {
    std::string version;
    std::string date;   // YYYY-MM-DD
};

// The newest entry of debian/changelog: "zelvellumark (1.0.0) unstable; ..." and its trailer
// " -- Name <mail>  Mon, 14 Dec 2026 12:00:00 +0000". A Debian revision ("-1") is not part of
// the program's version.
Release newestChangelogEntry(const std::string& text) {
    Release r;
    std::smatch m;
    if (std::regex_search(text, m, std::regex(R"(^zelvellumark \(([^)]+)\))"))) {
        r.version = m[1];
        r.version = r.version.substr(0, r.version.find('-'));
    }
    if (std::regex_search(text, m, std::regex(R"(\n -- [^\n]*>  [A-Z][a-z]{2}, (\d{1,2}) ([A-Z][a-z]{2}) (\d{4}) )"))) {
        static const std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        for (std::size_t i = 0; i < months.size(); ++i) {
            if (m[2] == months[i]) {
                char date[16];
                std::snprintf(date, sizeof date, "%s-%02zu-%02d", m[3].str().c_str(), i + 1, std::stoi(m[1]));
                r.date = date;
            }
        }
    }
    return r;
}

// The first <release> of the AppStream metadata (releases are listed newest first).
Release newestAppStreamRelease(const std::string& xml) {
    Release r;
    std::smatch m;
    if (std::regex_search(xml, m, std::regex(R"re(<release\s+version="([^"]+)"\s+date="([^"]+)")re"))) {
        r.version = m[1];
        r.date = m[2];
    }
    return r;
}

} // namespace

TEST(Version, ChangelogParserReadsVersionAndDate) {
    struct Case {
        const char* text;
        const char* version;
        const char* date;
    };
    const Case cases[] = {
        {"zelvellumark (1.2.3) unstable; urgency=medium\n\n  * x\n\n -- A B <a@b.org>  Tue, 05 Mar 2024 10:00:00 +0000\n",
         "1.2.3", "2024-03-05"},
        // A Debian revision and a one-digit day.
        {"zelvellumark (2.0.0-1) unstable; urgency=low\n\n  * x\n\n -- A <a@b.org>  Sun, 1 Dec 2024 10:00:00 +0100\n",
         "2.0.0", "2024-12-01"},
        // Only the newest entry counts.
        {"zelvellumark (1.1.0) unstable; urgency=low\n\n  * y\n\n -- A <a@b.org>  Fri, 10 Jan 2025 09:00:00 +0000\n\n"
         "zelvellumark (1.0.0) unstable; urgency=low\n\n  * x\n\n -- A <a@b.org>  Tue, 05 Mar 2024 10:00:00 +0000\n",
         "1.1.0", "2025-01-10"},
        {"not a changelog\n", "", ""},
    };
    for (const Case& c : cases) {
        const Release r = newestChangelogEntry(c.text);
        EXPECT_EQ(r.version, c.version) << c.text;
        EXPECT_EQ(r.date, c.date) << c.text;
    }
}

TEST(Version, DebianChangelogAndAppStreamNameTheProjectVersionOnOneDay) {
    const Release deb = newestChangelogEntry(testsupport::readFile(kSource / "debian/changelog"));
    const Release appstream =
        newestAppStreamRelease(testsupport::readFile(kSource / "data/org.zelvellumark.ZelVellumark.metainfo.xml"));
    EXPECT_EQ(deb.version, kVersion) << "debian/changelog's newest entry";
    EXPECT_EQ(appstream.version, kVersion) << "the metainfo's newest <release>";
    EXPECT_FALSE(deb.date.empty());
    EXPECT_EQ(deb.date, appstream.date);
}

TEST(Version, CommandLineToolPrintsTheProjectVersion) {
    const auto r = runTool(shellQuote(VM_CLI_EXE) + " --version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "vellumark " + kVersion + "\n");
}

TEST(Version, ManualPagesCarryTheProjectVersion) {
    for (const auto& [page, header] : {std::pair{"data/vellumark.1", "\"vellumark "},
                                       std::pair{"data/ZelVellumark.1", "\"ZelVellumark "}}) {
        const std::string text = testsupport::readFile(fs::path(VM_BUILD_DIR) / page);
        EXPECT_NE(text.find(header + kVersion + "\""), std::string::npos) << page;
    }
}
