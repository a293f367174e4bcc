// GoogleTest main for every test binary: before any test runs, point XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR at fresh private folders so no settings or locks leak between tests,
// runs or the developer's own desktop, and pin the language to the program's own (Chinese).
// The folders are removed when the binary ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <sys/stat.h>

namespace testsupport { std::filesystem::path privateTempRoot(); }

namespace {

class PrivateFoldersEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const auto root = testsupport::privateTempRoot();
        const auto config = root / "config";
        const auto runtime = root / "runtime";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(runtime);
        ::chmod(config.c_str(), 0700);
        ::chmod(runtime.c_str(), 0700);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The program's own language, whatever the machine's: texts are checked in Chinese.
        // Tests of the translation set the language themselves.
        ::setenv("LANG", "C", 1);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(testsupport::privateTempRoot(), ec);
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateFoldersEnvironment);
    return RUN_ALL_TESTS();
}
