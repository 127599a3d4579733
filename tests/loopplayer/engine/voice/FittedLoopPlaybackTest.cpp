#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "loopplayer/engine/content/SampleFit.h"
#include "loopplayer/engine/voice/OS_VOICE.h"
#include "support/SampleFixtures.h"

// A 120 bpm click loop fitted to 140 bpm and played by a voice in 1 ms steps: the clicks come out
// on the 140 bpm grid, across the loop's wrap too, in both output channels of the pair.
TEST(FittedLoopPlayback, ClicksLandOnTheTargetTempo) {
    TestSample s(88200, 2, 120.0f, 44100, clickWords);
    s.slot.properties.tempo = 140.0f;
    s.slot.properties.mode = 3;
    ASSERT_TRUE(applySpeedPitch(s.slot));

    float key[OS_VOICE::kKeyParameters] = {0, 1, 0, 1.0f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 5.0f / 7, 1.0f};
    OS_VOICE::Controllers controllers;
    for (auto& row : controllers)
        for (float& x : row)
            x = 1.0f;
    OS_VOICE v;
    v.start(0, 36, 1.0f, key, &s.slot, 44100.0f);
    ASSERT_EQ(v.output, 2);

    const long frames = 2 * 75600;
    std::vector<std::vector<float>> out(8, std::vector<float>(frames, 0.0f));
    float* outputs[8];
    for (int c = 0; c < 8; ++c)
        outputs[c] = out[c].data();
    uint32_t seed = CFilter::kNoiseSeedStart;
    for (long at = 0; at < frames; at += 441) {
        v.controlStep(key, controllers);
        v.renderInto(outputs + v.output, at, std::min(441L, frames - at), 1.0f, seed);
    }
    for (int c : {0, 1, 4, 5, 6, 7})
        EXPECT_EQ(out[c], std::vector<float>(frames, 0.0f)) << c;
    for (int beat = 1; beat < 8; ++beat) {
        const long grid = beat * 18900;
        long onset = grid - 2000;
        while (onset < grid + 2000 && std::abs(out[2][onset]) < 0.1f)
            ++onset;
        EXPECT_NEAR(onset, grid, 0.005 * 44100) << "beat " << beat;
        float right = 0.0f;
        for (long i = onset; i < onset + 220; ++i)
            right = std::max(right, std::abs(out[3][i]));
        EXPECT_GT(right, 0.1f) << "beat " << beat;
    }
}
