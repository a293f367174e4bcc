// Every corpus file that opens, re-saved and stamped without any mark by vellumark: the first
// 20 pages of the copy render in poppler and MuPDF like the source's. A copy that changes no
// page on purpose must show every page as it was; one lost word or a digit lost from a
// drawing's matrix shows here.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <iostream>

#include "RenderCompare.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

struct Case {
    std::string file;
    std::string command;   // vellumark's command
    bool hasPages = true;  // the editing engine finds a page
};

// Copies whose pages do not render like their sources yet: the commands, the file, the source
// pages that change, and why. A listed page that renders alike again fails the test, so the
// entry goes once the engine is mended.
struct KnownFault {
    std::set<std::string> commands;
    std::string file;
    std::set<int> pages;
    std::string reason;
};
const std::vector<KnownFault> kKnownFaults = {};

const char* const kResave = "resave";
const char* const kPlainStamp = "stamp";

std::vector<Case> Cases(const std::string& verb) {
    std::vector<Case> cases;
    for (const auto& row : corpusExpectations()) {
        if (row.get("edit_open") != "0") continue;   // needs a password or does not open
        // The stamp also needs the renderer, and a page to stamp.
        if (verb == kPlainStamp && (row.get("render_open") != "ok" || row.get("edit_pages") == "0")) continue;
        cases.push_back({row.get("file"), verb, row.get("edit_pages") != "0"});
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.command << " " << c.file; }

std::string TestName(const testing::TestParamInfo<Case>& info) {
    std::string n = info.param.file;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

std::string Pages(const std::set<int>& pages) {
    std::string s;
    for (int p : pages) {
        if (!s.empty()) s += ',';
        s += std::to_string(p);
    }
    return s.empty() ? "none" : s;
}

class CorpusCopy : public testing::TestWithParam<Case> {};

TEST_P(CorpusCopy, RendersLikeItsSource) {
    const Case& c = GetParam();
    const fs::path source = copyCorpusFile(c.file);
    const fs::path out = makeTempDir("copy") / "out.pdf";
    std::string args = c.command + " " + shellQuote(source.string()) + " -o " + shellQuote(out.string()) +
                       " -q --allow-breaking-signature";
    if (c.command == kPlainStamp) args += " --no-text --no-image";
    const ToolResult run = runTool(shellQuote(VM_VELLUMARK) + " " + args, 300);
    if (!c.hasPages) {
        // A document without a page gives no re-saved copy: the command says so and writes nothing.
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("the PDF has no pages"), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 3) << "exit " << run.exitCode << ": " << run.output;
    ASSERT_TRUE(fs::exists(out));

    const RenderComparison cmp = compareRenderedPages(source, out, corpusCompareOptions(c.file));
    // Neither renderer showing a page of the source would make the comparison an empty one.
    if (c.hasPages) {
        EXPECT_GT(cmp.compared, 0) << cmp.sourceErrors.at(Renderer::Poppler) << cmp.sourceErrors.at(Renderer::MuPdf);
    }
    std::set<int> changed;
    for (const ChangedPage& p : cmp.changed) changed.insert(p.sourcePage);
    std::set<int> known;
    for (const KnownFault& k : kKnownFaults)
        if (k.commands.count(c.command) && k.file == c.file) {
            known = k.pages;
            std::cout << c.file << ": pages " << Pages(k.pages) << " known to change (" << k.reason << ")\n";
        }
    EXPECT_EQ(Pages(changed), Pages(known)) << cmp.describe()
                                            << "source faults, pdftoppm: " << cmp.sourceErrors.at(Renderer::Poppler)
                                            << "source faults, mutool: " << cmp.sourceErrors.at(Renderer::MuPdf);
    std::cout << c.file << ": " << cmp.compared << " pages compared\n";
}

INSTANTIATE_TEST_SUITE_P(Resave, CorpusCopy, testing::ValuesIn(Cases(kResave)), TestName);
INSTANTIATE_TEST_SUITE_P(PlainStamp, CorpusCopy, testing::ValuesIn(Cases(kPlainStamp)), TestName);

} // namespace
