// scripts/setup.sh (the set-up of ./run and ./test) is quiet: with nothing to build it prints
// nothing, a build announces itself in one line naming the log, and only a failed build shows
// the log's tail. It runs here on a copy of the script over a tiny CMake project whose one
// build step is a shell script the test writes, so a build can be made to fail at will.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::runTool;
using testsupport::shellQuote;
using testsupport::writeFile;

namespace {

class SetupScript : public ::testing::Test {
protected:
    void SetUp() override {
        top_ = testsupport::makeTempDir("setup");
        fs::create_directories(top_ / "scripts");
        fs::create_directories(top_ / "src");
        fs::copy_file(fs::path(VM_SOURCE_DIR) / "scripts/setup.sh", top_ / "scripts/setup.sh");
        // Only a package that is surely installed: nothing to install.
        writeFile(top_ / "scripts/packages.txt", "# test\nbash\n");
        writeFile(top_ / "CMakeLists.txt",
                  "cmake_minimum_required(VERSION 3.25)\nproject(T NONE)\n"
                  "add_custom_target(step ALL COMMAND sh ${CMAKE_SOURCE_DIR}/src/step.sh)\n");
        step("echo compiled-one-file");
    }
    // The build step: BODY, then one line in builds.txt for each time it ran to its end.
    void step(const std::string& body) {
        writeFile(top_ / "src/step.sh", body + "\necho built >> " + shellQuote((top_ / "builds.txt").string()) + "\n");
    }
    int builds() const {
        const std::string text = fs::exists(top_ / "builds.txt") ? testsupport::readFile(top_ / "builds.txt") : "";
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    testsupport::ToolResult setup(const std::string& args = "") {
        return runTool("bash " + shellQuote((top_ / "scripts/setup.sh").string()) + " " + args, 120);
    }
    std::string log() const { return (top_ / "build/setup-build.log").string(); }

    fs::path top_;
};

} // namespace

TEST_F(SetupScript, ABuildSaysSoInOneLineAndNothingToBuildPrintsNothing) {
    const auto first = setup();
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.output, "Building ZelVellumark into build/ (log: " + log() + ") ...\n");
    EXPECT_NE(testsupport::readFile(log()).find("compiled-one-file"), std::string::npos);

    const auto again = setup();
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.output, "");
    EXPECT_EQ(builds(), 1);

    // A changed source builds again.
    step("echo compiled-again");
    const auto changed = setup();
    EXPECT_EQ(changed.exitCode, 0) << changed.output;
    EXPECT_EQ(changed.output, "Building ZelVellumark into build/ (log: " + log() + ") ...\n");
    EXPECT_NE(testsupport::readFile(log()).find("compiled-again"), std::string::npos);
}

TEST_F(SetupScript, AFailedBuildShowsTheLogsTailAndFails) {
    step("echo 'step.cpp:12: error: expected a semicolon'; exit 1");
    const auto failed = setup();
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output.find("Building ZelVellumark into build/"), 0u) << failed.output;
    EXPECT_NE(failed.output.find("step.cpp:12: error: expected a semicolon"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("The build failed (the whole log: " + log() + ")."), std::string::npos) << failed.output;

    // Nothing was recorded as built: the next run tries again, and succeeds once the fault is gone.
    step("echo fixed");
    const auto fixed = setup();
    EXPECT_EQ(fixed.exitCode, 0) << fixed.output;
    EXPECT_EQ(fixed.output, "Building ZelVellumark into build/ (log: " + log() + ") ...\n");
}

// The fast path of `./run ARGS`: one target, silent even while it builds.
TEST_F(SetupScript, QuietTargetBuildPrintsNothingUnlessItFails) {
    const auto first = setup("--quiet step");
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.output, "");
    EXPECT_EQ(setup("--quiet step").output, "");

    step("echo 'broken'; exit 1");
    const auto failed = setup("--quiet step");
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_NE(failed.output.find("broken"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("The build failed"), std::string::npos) << failed.output;
}

// A whole build also counts for the single target: `./run ARGS` after `./test` builds nothing.
TEST_F(SetupScript, AWholeBuildServesTheQuietTargetToo) {
    ASSERT_EQ(setup("--quiet step").exitCode, 0);
    step("echo whole");
    ASSERT_EQ(setup().exitCode, 0);
    ASSERT_EQ(builds(), 2);
    EXPECT_EQ(setup("--quiet step").output, "");
    EXPECT_EQ(builds(), 2) << "the single target was built again";
}
