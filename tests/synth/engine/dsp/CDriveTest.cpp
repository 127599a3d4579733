#include "synth/engine/dsp/CDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "tests/synth/engine/dsp/DspSignals.h"

namespace {

using namespace dspsignals;

float driveOne(CDrive& d, float x) {
    d.process(&x, 1);
    return x;
}

TEST(CDrive, StagesAtTheirKnees) {
    struct Case {
        const char* name;
        float distortion, tube, compress, input, output;
    };
    const Case cases[] = {
        {"ClipFullScale", 1.0f, 0, 0, 1.0f, 1.0f / 11.0f},
        {"ClipBelowKnee", 1.0f, 0, 0, 0.05f, 0.05f},
        {"ClipNegative", 1.0f, 0, 0, -1.0f, -1.0f / 11.0f},
        {"TubeKneeStart", 0, 1.0f, 0, 0.6f / 5.0f, 0.6f / 5.0f},
        {"TubeTopOfKnee", 0, 1.0f, 0, 1.0f, 1.0f / 5.0f},
        {"TubeNegative", 0, 0.5f, 0, -1.0f, -1.0f / 3.0f},
        // Past the knee's end the stage holds its top instead of folding back.
        {"TubeLoudHeldAtTop", 0, 1.0f, 0, 3.0f, 1.0f / 5.0f},
        {"TubeLoudNegative", 0, 0.5f, 0, -40.0f, -1.0f / 3.0f},
        {"LimiterGainOf100", 0, 0, 0.99f, 0.001f, 0.1f},
        {"LimiterTopOfKnee", 0, 0, 0.99f, 1.0f, 1.0f},
        {"LimiterNegative", 0, 0, 0.5f, -1.0f, -1.0f},
        {"CompressHeldAt099", 0, 0, 5.0f, 0.001f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDrive d;
        d.setSampleRate(kRate);
        d.setDistortion(c.distortion);
        d.setTube(c.tube);
        d.setCompress(c.compress);
        EXPECT_NEAR(driveOne(d, c.input), c.output, 2e-6f);
    }
}

TEST(CDrive, SymmetricAndBounded) {
    // Clip, tube and limiter are odd functions and keep full scale within full scale.
    for (float amount : {0.1f, 0.5f, 1.0f}) {
        SCOPED_TRACE(amount);
        for (float x = 0.0f; x <= 1.0f; x += 0.01f) {
            CDrive pos, neg;
            for (CDrive* d : {&pos, &neg}) {
                d->setSampleRate(kRate);
                d->setDistortion(amount);
                d->setTube(amount);
                d->setCompress(amount * 0.99f);
            }
            const float a = driveOne(pos, x);
            const float b = driveOne(neg, -x);
            ASSERT_EQ(a, -b);
            ASSERT_LE(std::fabs(a), 1.0f + 1e-6f);
        }
    }
}

TEST(CDrive, LimiterRecoversOverAQuarterSecond) {
    CDrive d;
    d.setSampleRate(kRate);
    d.setCompress(0.5f);  // input gain 2: a full-scale peak sits at the knee's top, target gain 1/2
    EXPECT_NEAR(driveOne(d, 1.0f), 1.0f, 1e-6f);
    std::vector<float> quiet(11025, 0.01f);
    d.process(quiet.data(), static_cast<int>(quiet.size()));
    const float step = 0.5f / (0.25f * kRate);
    for (int k : {0, 100, 5512, 11000}) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(quiet[static_cast<std::size_t>(k)], 0.02f * (0.5f + (k + 1) * step), 2e-6f);
    }
    EXPECT_GE(d.limiterGain(), 1.0f - 1e-4f);
}

TEST(CDrive, LimiterNeverInvertsLoudInput) {
    // Far beyond full scale the knee's parabola would turn the gain negative.
    for (float x : {2.0f, 5.0f, 50.0f}) {
        SCOPED_TRACE(x);
        CDrive d;
        d.setSampleRate(kRate);
        d.setCompress(0.3f);
        const float y = driveOne(d, x);
        EXPECT_GT(y, 0.0f);
        EXPECT_LE(y, 1.0f + 1e-6f);
        EXPECT_GT(d.limiterGain(), 0.0f);
    }
}

TEST(CDrive, BassStageBoostsLowsAndCutsRumble) {
    auto gainAt = [](float frequency) {
        CDrive d;
        d.setSampleRate(kRate);
        d.setBassMix(1.0f);
        std::vector<float> x = sine(frequency, 0.1f, 88200);
        d.process(x.data(), static_cast<int>(x.size()));
        float peak = 0.0f;
        for (std::size_t i = x.size() / 2; i < x.size(); ++i)
            peak = std::max(peak, std::fabs(x[i]));
        return peak / 0.1f;
    };
    EXPECT_GT(gainAt(90.0f), 2.5f);
    EXPECT_NEAR(gainAt(2000.0f), 1.0f, 0.02f);
    EXPECT_LT(gainAt(15.0f), 0.5f);
}

TEST(CDrive, IdleOrRatelessStages) {
    CDrive idle;
    idle.setSampleRate(kRate);
    std::vector<float> x = sine(500.0f, 3.0f, 256);
    const std::vector<float> before = x;
    idle.process(x.data(), 256);
    EXPECT_EQ(x, before);

    // Before a rate the bass sections are silent: only the dry share passes.
    CDrive rateless;
    rateless.setBassMix(0.25f);
    rateless.process(x.data(), 256);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_FLOAT_EQ(x[i], 0.75f * before[i]);
}

TEST(CDrive, BlockSplitDoesNotChangeTheResult) {
    const int total = 20000;
    std::vector<float> input = sine(110.0f, 1.5f, total);
    auto render = [&](const std::vector<int>& sizes) {
        CDrive d;
        d.setSampleRate(kRate);
        d.setDistortion(0.3f);
        d.setTube(0.4f);
        d.setCompress(0.6f);
        d.setBassMix(0.5f);
        std::vector<float> x = input;
        inBlocks(total, sizes, [&](int pos, int n) { d.process(x.data() + pos, n); });
        return x;
    };
    const std::vector<float> whole = render({total});
    for (const auto& sizes : kSplits)
        EXPECT_EQ(render(sizes), whole);
}

}  // namespace
