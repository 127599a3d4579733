// Runs the built vsthost as a user would.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct HostRun {
    int status;
    std::string out;
};

HostRun runHost(const std::string& arguments) {
    const std::string command = std::string("'") + VSTHOST_EXE + "' " + arguments + " 2>&1";
    HostRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string scratch(const std::string& name) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR);
    return std::string(TEST_SCRATCH_DIR) + "/" + name;
}

TEST(Vsthost, BadArgumentsAndBadFilesFailClearly) {
    const std::string notAPlugin = scratch("not-a-plugin.so");
    std::ofstream(notAPlugin) << "plain text";
    struct Case {
        const char* name;
        std::string args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"NoCommand", "", 2, "usage"},
        {"UnknownCommand", "explode x.so", 2, "unknown command"},
        {"MissingPlugin", "info " + scratch("missing.so"), 1, "no such plug-in"},
        {"NotAPlugin", "info '" + notAPlugin + "'", 1, "cannot load"},
        {"BadRate", "render x.so out.wav --rate fast", 2, "--rate"},
        {"UnknownOption", "render x.so out.wav --loud", 2, "unknown option"},
        {"ChunkVerb", "chunk x.so keep f", 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = runHost(c.args);
        EXPECT_EQ(run.status, c.status) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    }
}

class VsthostOnFr7700 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(FR7700_SO)) GTEST_SKIP() << "FR7700 is not built";
    }
    std::string plugin() const { return std::string("'") + FR7700_SO + "'"; }
};

TEST_F(VsthostOnFr7700, InfoShowsIdentityParametersAndOutputs) {
    const HostRun run = runHost("info " + plugin());
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* text : {"'FrFn'", "Fennoray", "Tarrow Audio", "parameters:     173", "     0  Init\n",
                             "FR 1", "FR 2", "IsSynth", "Synth"}) {
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
    }
}

TEST_F(VsthostOnFr7700, RenderWritesTheRequestedLength) {
    const std::string wav = scratch("fr7700-host.wav");
    std::filesystem::remove(wav);
    const HostRun run =
        runHost("render " + plugin() + " '" + wav + "' --seconds 0.5 --block 100 --rate 48000");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("24000 frames"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("channel 2: peak"), std::string::npos) << run.out;
    ASSERT_TRUE(std::filesystem::exists(wav));
    // 44-byte-plus header and 24000 stereo float frames.
    EXPECT_GE(std::filesystem::file_size(wav), 24000u * 8u);
}

TEST_F(VsthostOnFr7700, ChunkSavesAndLoadsParameterValues) {
    const std::string file = scratch("fr7700.fxp");
    const HostRun save = runHost("chunk " + plugin() + " save '" + file + "'");
    ASSERT_EQ(save.status, 0) << save.out;
    EXPECT_NE(save.out.find("no chunk"), std::string::npos) << save.out;
    const HostRun load = runHost("chunk " + plugin() + " load '" + file + "'");
    ASSERT_EQ(load.status, 0) << load.out;
    EXPECT_NE(load.out.find("loaded 173 parameter values"), std::string::npos) << load.out;
}

// A short stress run: failures outside the named checks fail it, and it says what it tried.
TEST_F(VsthostOnFr7700, StressRunsAndJudgesByTheExpectedChecks) {
    const std::string all =
        "nonfinite-after-hostile-value,nonfinite-after-absurd-rate,unwritten-after-absurd-rate,"
        "unwritten-after-hostile-value,lasting-damage";
    const HostRun run =
        runHost("stress " + plugin() +
                " --seconds 1 --instances 2 --threads 1 --seed 3 --hang-seconds 200 --expect-fail " + all);
    ASSERT_EQ(run.status, 0) << run.out;
    for (const char* text :
         {"blocks", "parameter sets", "MIDI events", "rate changes", "chunk round trips", "result: PASS"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    const HostRun bad = runHost("stress " + plugin() + " --seconds 1 --expect-fail no-such-check");
    EXPECT_EQ(bad.status, 2) << bad.out;
    EXPECT_NE(bad.out.find("nonfinite-output"), std::string::npos) << bad.out;  // the names it knows
}

}  // namespace
