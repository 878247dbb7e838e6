// The command line host prints what a host learns about the module.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// Outcome of one host run: status stays -1 when the pipe cannot be opened, and output holds stdout
// and stderr together.
struct HostRun {
    int status = -1;
    std::string output;
};

// Runs the host through the shell and reads all of its output in 1024-byte chunks; status is what
// pclose returns, the shell's wait status, so it is zero only for a clean exit.
HostRun runHost(const std::string& arguments) {
    // The host path is single-quoted so spaces survive the shell, the arguments go in as given,
    // and 2>&1 puts error messages into the captured output.
    const std::string command = "'" PANEFILL_HOST_PATH "' " + arguments + " 2>&1";
    HostRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[1024];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        run.output += chunk;
    run.status = pclose(pipe);
    return run;
}

// Counts newline characters, so a last line without a trailing newline is not counted.
size_t countLines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(HostCli, InfoShowsIdentityAndCapabilities) {
    const HostRun run = runHost("'" PANEFILL_MODULE_PATH "' --info");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* piece :
         {"Qovexia PaneFill", "QXP1", "2.1", "mixer (2)", "1.0", "blend mode: fits the video",
          "minimum inputs 2", "maximum inputs 2", "top-left textures 0"}) {
        EXPECT_NE(run.output.find(piece), std::string::npos) << piece << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find("Opacity"), std::string::npos) << run.output;
}

TEST(HostCli, ListParamsShowsTheTable) {
    const HostRun run = runHost("'" PANEFILL_MODULE_PATH "' --list-params");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(countLines(run.output), 66u) << run.output; // header + 65 parameters
    for (const char* piece : {"Window From", "Alpha=0, Black=1, White=2, Green=3", "0.02 .. 0.98",
                              "Frame 12 Source", "0 .. 36", "Split Source=2"}) {
        EXPECT_NE(run.output.find(piece), std::string::npos) << piece << "\n" << run.output;
    }
}

// With no option the host prints both reports, so the info marker and a parameter name must both
// appear.
TEST(HostCli, BothReportsByDefaultAndErrorsAreReported) {
    const HostRun both = runHost("'" PANEFILL_MODULE_PATH "'");
    ASSERT_EQ(both.status, 0) << both.output;
    EXPECT_NE(both.output.find("QXP1"), std::string::npos);
    EXPECT_NE(both.output.find("Frame 1 Scale"), std::string::npos);

    // A missing module and an unknown option must each give a nonzero status and a message saying
    // what went wrong.
    const HostRun missing = runHost("/nonexistent/panefill.so");
    EXPECT_NE(missing.status, 0);
    EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;
    const HostRun badOption = runHost("'" PANEFILL_MODULE_PATH "' --bogus");
    EXPECT_NE(badOption.status, 0);
    EXPECT_NE(badOption.output.find("usage"), std::string::npos) << badOption.output;
}

} // namespace
