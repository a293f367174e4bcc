// The program itself: a second instance ends at once and silently while the first runs.
#include <gtest/gtest.h>

#include "TestSupport.h"

TEST(ProgramInstance, SecondInstanceExitsSilently) {
    const std::string exe = testsupport::shellQuote(VM_APP_EXE);
    // First instance in the background (offscreen), then a second one; report the second's
    // exit status and output, then end the first.
    const std::string script =
        "QT_QPA_PLATFORM=offscreen " + exe + " >/dev/null 2>&1 & first=$!; sleep 2; "
        "QT_QPA_PLATFORM=offscreen timeout 20 " + exe + "; echo \"second:$?\"; "
        "kill $first; wait $first 2>/dev/null; true";
    const auto result = testsupport::runTool("sh -c " + testsupport::shellQuote(script), 60);
    EXPECT_NE(result.output.find("second:0"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("second:0"), result.output.rfind("second:")) << result.output;
    // Nothing printed by the second instance.
    EXPECT_EQ(result.output.substr(0, result.output.find("second:")).find_first_not_of(" \n"), std::string::npos)
        << result.output;
}
