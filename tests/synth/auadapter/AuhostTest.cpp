#include <gtest/gtest.h>

#include <sndfile.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Runs auhost on the bundle; its exit status and standard output.
std::pair<int, std::string> auhost(const std::string& arguments) {
    const std::string command = std::string(AUHOST_EXE) + " " + FR7700_SO + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    std::array<char, 4096> chunk;
    size_t got;
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        out.append(chunk.data(), got);
    const int status = pclose(pipe);
    return {WEXITSTATUS(status), out};
}

std::string scratch(const char* name) {
    std::filesystem::create_directories(TEST_SCRATCH_DIR);
    return std::string(TEST_SCRATCH_DIR) + "/" + name;
}

}  // namespace

TEST(Auhost, InfoShowsTheUnitAsAHostSeesIt) {
    const auto [status, out] = auhost("info");
    ASSERT_EQ(status, 0) << out;
    for (const char* line :
         {"component: 'aumu' 'FrFn' 'TarA'", "view entry: CVST2AUViewEntry", "output elements: 1",
          "output format: 'lpcm' flags 43, 2 channels", "parameters: 173", "  0 \"Init 1\"",
          "view component: 'auvw' 'FrFn' 'TarA'", "MasterDetune"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
}

TEST(Auhost, RendersAStereoWaveAtTheAskedRate) {
    const std::string path = scratch("auhost.wav");
    const auto [status, out] = auhost("render " + path + " --rate 48000 --frames 4800");
    ASSERT_EQ(status, 0) << out;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.frames, 4800);
    sf_close(file);
    EXPECT_NE(auhost("render " + path + " --rate 44100.1").first, 0);  // a rate the unit refuses
}

TEST(Auhost, StateSavesAndLoads) {
    const std::string path = scratch("auhost.aupreset");
    ASSERT_EQ(auhost("state save " + path).first, 0);
    EXPECT_EQ(auhost("state load " + path).first, 0);
    const std::string broken = scratch("broken.aupreset");
    FILE* f = std::fopen(broken.c_str(), "w");
    std::fputs("<plist><string>x</string></plist>", f);
    std::fclose(f);
    const auto [status, out] = auhost("state load " + broken);
    EXPECT_NE(status, 0);
    EXPECT_NE(out.find("status -1"), std::string::npos) << out;
}
