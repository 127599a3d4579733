#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "synth/engine/dsp/CReverbModel.h"
#include "tests/synth/engine/dsp/DspSignals.h"

namespace {

using dspsignals::expectEveryKernelAsReference;
using dspsignals::expectSameInEverySplit;
using dspsignals::inBlocks;
using dspsignals::inSegments;

constexpr float kRate = 44100.0f;

// Settings as the engine applies them: mix m gives wet 0.25 m and dry 0.5 - 0.25 m.
void configure(CReverbModel& r, float mix, float size, float decay) {
    r.setWet(0.25f * mix);
    r.setDry(0.5f - 0.25f * mix);
    r.setRoomSize(size);
    r.setDamp(1.0f - decay);
}

float energy(const std::vector<float>& l, const std::vector<float>& r, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i)
        e += static_cast<double>(l[i]) * l[i] + static_cast<double>(r[i]) * r[i];
    return static_cast<float>(e);
}

TEST(CReverbModel, LengthsScaleWithTheRate) {
    struct Case {
        float rate;
        int comb1, comb8, left1, right1, right4;
    };
    const Case cases[] = {
        {44100.0f, 1116, 1617, 556, 579, 248},
        {48000.0f, 1215, 1760, 605, 630, 270},
        {1.0f, 1, 1, 1, 1, 1},  // never 0 once there is a rate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        CReverbModel r;
        r.setSampleRate(c.rate);
        EXPECT_EQ(r.combLength(0), c.comb1);
        EXPECT_EQ(r.combLength(7), c.comb8);
        EXPECT_EQ(r.allPassLengthLeft(0), c.left1);
        EXPECT_EQ(r.allPassLengthRight(0), c.right1);
        EXPECT_EQ(r.allPassLengthRight(3), c.right4);
    }
}

TEST(CReverbModel, SettingsAndTheirDerivedValues) {
    struct Case {
        const char* name;
        float size, width, feedback, rightWetGain, wet2;
    };
    const Case cases[] = {
        {"LargestRoom", 1.0f, 1.0f, 0.98f, 0.85f, 0.0f},
        {"HalfRoom", 0.5f, 1.0f, 0.84f, 1.0f, 0.0f},
        {"ThreeQuarterRoom", 0.75f, 1.0f, 0.91f, 0.925f, 0.0f},
        {"NarrowWidth", 0.5f, 0.0f, 0.84f, 1.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CReverbModel r;
        r.setSampleRate(kRate);
        r.setWet(1.0f);
        r.setRoomSize(c.size);
        r.setWidth(c.width);
        for (int i = 0; i < CReverbModel::kCombs; ++i)
            EXPECT_FLOAT_EQ(r.combFeedback(i), c.feedback);
        EXPECT_FLOAT_EQ(r.rightWetGain(), c.rightWetGain);
        EXPECT_FLOAT_EQ(r.wet2(), c.wet2);
        EXPECT_FLOAT_EQ(r.wet1(), 3.0f * (c.width / 2.0f + 0.5f));
    }
}

TEST(CReverbModel, ZeroMixPassesTheSignalUnchanged) {
    CReverbModel r;
    r.setSampleRate(kRate);
    configure(r, 0.0f, 0.8f, 0.5f);
    std::vector<float> l(5000), rr(5000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = std::sin(0.01f * static_cast<float>(i));
        rr[i] = std::cos(0.03f * static_cast<float>(i));
    }
    const std::vector<float> l0 = l, r0 = rr;
    r.process(l.data(), rr.data(), 5000);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(rr, r0);
}

TEST(CReverbModel, ImpulseReachesTheOutputAfterTheShortestComb) {
    CReverbModel r;
    r.setSampleRate(kRate);
    const float wetControl = 0.2f, dryControl = 0.3f;
    r.setWet(wetControl);
    r.setDry(dryControl);
    r.setRoomSize(1.0f);  // right wet gain 0.85
    const int n = 1200;
    std::vector<float> l(n, 0.0f), rr(n, 0.0f);
    l[0] = rr[0] = 1.0f;
    r.process(l.data(), rr.data(), n);
    EXPECT_FLOAT_EQ(l[0], 2.0f * dryControl);
    EXPECT_FLOAT_EQ(rr[0], 2.0f * dryControl);
    for (int i = 1; i < 1116; ++i) {
        ASSERT_EQ(l[static_cast<std::size_t>(i)], 0.0f) << i;
        ASSERT_EQ(rr[static_cast<std::size_t>(i)], 0.0f) << i;
    }
    // Input gain 0.015 x (L + R), through four all-passes (each passes its first sample as -x).
    EXPECT_FLOAT_EQ(l[1116], 3.0f * wetControl * 0.03f);
    EXPECT_FLOAT_EQ(rr[1116], 0.85f * 3.0f * wetControl * 0.03f);
}

TEST(CReverbModel, ImpulseDecaysAndStaysFinite) {
    CReverbModel r;
    r.setSampleRate(kRate);
    configure(r, 1.0f, 0.9f, 0.5f);
    const int seconds = 12;
    const std::size_t n = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> l(n, 0.0f), rr(n, 0.0f);
    l[0] = rr[0] = 1.0f;
    for (std::size_t pos = 0; pos < n; pos += 256) {
        const int block = static_cast<int>(std::min<std::size_t>(256, n - pos));
        r.process(l.data() + pos, rr.data() + pos, block);
    }
    for (std::size_t i = 0; i < n; ++i)
        ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(rr[i])) << i;
    const std::size_t second = static_cast<std::size_t>(kRate);
    const float first = energy(l, rr, 1, second);
    const float last = energy(l, rr, n - second, n);
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(last, 1e-6f * first);
    // Either right or left differs: the two all-pass chains spread the tail.
    EXPECT_NE(energy(l, l, second, 2 * second), energy(rr, rr, second, 2 * second));
}

TEST(CReverbModel, FreezeHoldsTheTailAndMuteLeavesIt) {
    const std::size_t second = static_cast<std::size_t>(kRate);
    // Two reverbs with the same past; both are frozen, one then gets loud input.
    CReverbModel a, b;
    for (CReverbModel* r : {&a, &b}) {
        r->setSampleRate(kRate);
        configure(*r, 1.0f, 0.5f, 0.5f);
        std::vector<float> l(second, 0.0f), rr(second, 0.0f);
        for (std::size_t i = 0; i < 2000; ++i)
            l[i] = rr[i] = std::sin(0.05f * static_cast<float>(i));
        r->process(l.data(), rr.data(), 2000);
        r->setMode(0.5f);
        r->mute();  // does nothing while frozen
    }
    EXPECT_EQ(a.getMode(), 1.0f);
    EXPECT_EQ(a.gain(), 0.0f);
    for (int i = 0; i < CReverbModel::kCombs; ++i)
        EXPECT_EQ(a.combFeedback(i), 1.0f);

    float firstEnergy = 0.0f;
    for (int s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        std::vector<float> quietL(second, 0.0f), quietR(second, 0.0f);
        std::vector<float> loudL(second, 0.8f), loudR(second, -0.3f);
        a.process(quietL.data(), quietR.data(), static_cast<int>(second));
        b.process(loudL.data(), loudR.data(), static_cast<int>(second));
        // The input never enters a frozen reverb: only its dry share differs.
        for (std::size_t i = 0; i < second; ++i) {
            ASSERT_NEAR(loudL[i] - b.dry() * 0.8f, quietL[i], 1e-6f);
            ASSERT_NEAR(loudR[i] - b.dry() * -0.3f, quietR[i], 1e-6f);
        }
        // And the tail does not decay.
        const float e = energy(quietL, quietR, 0, second);
        if (s == 0) {
            firstEnergy = e;
            EXPECT_GT(e, 0.01f);
        } else {
            EXPECT_GT(e, 0.25f * firstEnergy);
        }
    }

    // Thawed, a mute silences the reverb at once.
    a.setMode(0.0f);
    EXPECT_EQ(a.getMode(), 0.0f);
    a.mute();
    std::vector<float> l(second, 0.0f), rr(second, 0.0f);
    a.process(l.data(), rr.data(), static_cast<int>(second));
    EXPECT_EQ(energy(l, rr, 0, second), 0.0f);
}

TEST(CReverbModel, WithoutRateDoesNothing) {
    CReverbModel r;
    configure(r, 1.0f, 0.5f, 0.5f);
    std::vector<float> l(100, 0.5f), rr(100, -0.5f);
    r.process(l.data(), rr.data(), 100);
    EXPECT_EQ(l, std::vector<float>(100, 0.5f));
    EXPECT_EQ(rr, std::vector<float>(100, -0.5f));
}

TEST(CReverbModel, RateChangeRestartsTheLines) {
    CReverbModel r;
    r.setSampleRate(96000.0f);
    configure(r, 1.0f, 0.7f, 0.5f);
    std::vector<float> l(5000, 0.3f), rr(5000, 0.3f);
    r.process(l.data(), rr.data(), 5000);
    // Indices past the shorter lines must not survive the change.
    r.setSampleRate(22050.0f);
    std::vector<float> a(5000, 0.0f), b(5000, 0.0f);
    r.process(a.data(), b.data(), 5000);
    EXPECT_EQ(energy(a, b, 0, 5000), 0.0f);
}

TEST(CReverbModel, BlockSplitDoesNotChangeTheResult) {
    const int total = 20000;
    std::vector<float> input(total);
    for (int i = 0; i < total; ++i)
        input[static_cast<std::size_t>(i)] = std::sin(0.02f * i) * (i < 3000 ? 1.0f : 0.0f);
    auto render = [&](const std::vector<int>& sizes, std::vector<float>& l, std::vector<float>& rr) {
        CReverbModel r;
        r.setSampleRate(kRate);
        configure(r, 0.7f, 0.6f, 0.4f);
        r.setWidth(0.6f);
        l = input;
        rr = input;
        inBlocks(total, sizes, [&](int pos, int n) { r.process(l.data() + pos, rr.data() + pos, n); });
    };
    expectSameInEverySplit(total, render, {{1}, {64}, {4096}, {5, 300, 1, 999}});
}

TEST(CReverbModel, EveryKernelGivesTheReferenceSamples) {
    struct Case {
        const char* name;
        float rate, amplitude;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {"SingleFrames", 44100.0f, 0.5f, {1}},        {"OddBlocks", 44100.0f, 0.5f, {7, 333, 1, 517}},
        {"BlocksBeyondARun", 48000.0f, 0.5f, {4096}}, {"ShortLines", 4000.0f, 0.5f, {5, 300}},
        {"LinesOfOneFrame", 1.0f, 0.5f, {3, 64}},     {"DenormalTail", 8000.0f, 1e-36f, {64, 13}},
        {"HighestRate", 768000.0f, 0.5f, {1000, 3}},
    };
    constexpr int kSegment = 5000;
    // Each segment first changes settings the way the engine may between blocks.
    auto render = [](const Case& c, CReverbModel::Kernel kernel, std::vector<float>& l,
                     std::vector<float>& rr) {
        CReverbModel r;
        r.setSampleRate(c.rate);
        configure(r, 0.7f, 0.6f, 0.4f);
        r.setWidth(0.6f);
        const std::vector<std::function<void()>> changes = {
            [] {},
            [&] {
                r.setRoomSize(1.0f);
                r.setDamp(0.0f);
                r.setWidth(0.2f);
            },
            [&] { r.setMode(0.5f); },  // frozen: loud input stays out
            [&] {
                r.setMode(0.0f);
                r.setRoomSize(0.0f);
            },
            [&] { r.mute(); },  // after the segment that held a non-finite sample
            [&] { configure(r, 1.0f, 0.9f, 0.1f); },
        };
        const int total = static_cast<int>(changes.size()) * kSegment;
        l.assign(static_cast<std::size_t>(total), 0.0f);
        rr.assign(static_cast<std::size_t>(total), 0.0f);
        uint32_t seed = 1;
        for (int i = 0; i < total; ++i) {
            const int segment = i / kSegment;
            if (segment == 3 || (segment == 5 && i % kSegment > 1000)) continue;  // tails
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            l[static_cast<std::size_t>(i)] = c.amplitude * noise;
            rr[static_cast<std::size_t>(i)] = c.amplitude * std::sin(0.01f * static_cast<float>(i));
        }
        l[static_cast<std::size_t>(3 * kSegment + 10)] = std::numeric_limits<float>::infinity();
        inSegments(changes, kSegment, c.sizes,
                   [&](int at, int n) { r.process(l.data() + at, rr.data() + at, n, kernel); });
    };
    using K = CReverbModel::Kernel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectEveryKernelAsReference(K::Reference, {K::Sse2, K::Avx2},
                                     [&](K kernel, auto& l, auto& r) { render(c, kernel, l, r); });
    }
}

}  // namespace
