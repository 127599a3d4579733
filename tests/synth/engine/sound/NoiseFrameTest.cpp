#include "synth/engine/sound/NoiseFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/StreamFixtures.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/NoiseScratch.h"

namespace {

// The packed inverse transform written out (see InverseRealFFT).
std::vector<double> directInverse(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    const double pi = 4.0 * std::atan(1.0);
    std::vector<double> y(n);
    for (int t = 0; t < n; ++t) {
        double sum = x[0] + (t % 2 == 0 ? 1.0 : -1.0) * x[n / 2];
        for (int k = 1; k < n / 2; ++k)
            sum +=
                2.0 * (x[k] * std::cos(2.0 * pi * k * t / n) + x[n / 2 + k] * std::sin(2.0 * pi * k * t / n));
        y[t] = sum;
    }
    return y;
}

// What one synthesised frame must be: bin i gets a phase from draw i of the generator, its
// magnitude times sin into slot 1 + i and times cos into slot 257 + i of the transform input.
std::vector<double> expectedFrame(const float* magnitudes, uint32_t seed, int points) {
    Random random(seed);
    const double pi = 4.0 * std::atan(1.0);
    std::vector<double> input(1025, 0.0);
    for (int i = 0; i < 256; ++i) {
        const int k = random.next() >> 9;
        const double angle = static_cast<float>(2.0 * pi * k / 64);
        input[1 + i] = magnitudes[i] * std::sin(angle);
        input[257 + i] = magnitudes[i] * std::cos(angle);
    }
    input.resize(points);
    return directInverse(input);
}

void setBand(NoiseFrame& frame, const std::vector<std::pair<float, float>>& points) {
    frame.bandCurve().clear();
    for (auto [p, v] : points)
        frame.bandCurve().addPoint(p, v);
    frame.updateGrid();
}

}  // namespace

TEST(NoiseFrame, SizesByRate) {
    struct Case {
        float rate;
        int size;
        int block;
    };
    // Above 132 kHz the window is held to the 1024 samples one transform yields.
    for (Case c : {Case{44100, 256, 512},
                   {48000, 512, 512},
                   {88200, 512, 1024},
                   {96000, 512, 1024},
                   {22050, 512, 512},
                   {0, 512, 512},
                   {192000, 512, 1024},
                   {1.0e12f, 512, 1024}}) {
        SCOPED_TRACE(c.rate);
        NoiseFrame f;
        f.setSampleRate(c.rate);
        EXPECT_EQ(f.synthesisSize(), c.size);
        EXPECT_EQ(f.blockLength(), c.block);
        EXPECT_EQ(f.outputScale(), 1.0f / (2 * c.size));
    }
}

TEST(NoiseFrame, GridSamplesTheBandCurve) {
    NoiseFrame f;
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(f.grid()[i], 0.0f);
    setBand(f, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}});
    EXPECT_EQ(f.grid()[0], 0.0f);
    EXPECT_FLOAT_EQ(f.grid()[64], 0.5f);
    EXPECT_FLOAT_EQ(f.grid()[128], 1.0f);
    EXPECT_FLOAT_EQ(f.grid()[192], 0.5f);
    EXPECT_NEAR(f.gridSum(), 128.0f, 1e-3f);
    f.silence();
    EXPECT_EQ(f.gridSum(), 0.0f);
    EXPECT_EQ(f.bandCurve().count(), 3);
}

TEST(NoiseFrame, MorphAndInterpolate) {
    float g[4][256];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            g[k][i] = 0.001f * static_cast<float>((k + 1) * (i + 3));
    NoiseFrame f;
    setBand(f, {{0.2f, 1.0f}});
    f.setMorph4(g[0], g[1], g[2], g[3], 1.0f, 0.0f, 48000.0f);
    EXPECT_EQ(f.bandCurve().count(), 0);
    EXPECT_EQ(f.sampleRate(), 48000.0f);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(f.grid()[i], g[1][i]);
    f.setMorph4(g[0], g[1], g[2], g[3], 0.25f, 0.5f, 48000.0f);
    for (int i : {0, 100, 255})
        EXPECT_FLOAT_EQ(f.grid()[i],
                        0.375f * g[0][i] + 0.125f * g[1][i] + 0.375f * g[2][i] + 0.125f * g[3][i]);

    NoiseFrame a, b;
    setBand(a, {{0.0f, 1.0f}});
    setBand(b, {{0.0f, 3.0f}});
    float out[256];
    NoiseFrame::interpolate(a, b, 0.25f, out);
    for (float v : out)
        EXPECT_FLOAT_EQ(v, 1.5f);
}

TEST(NoiseFrame, BrightnessUsesTheFullRateScale) {
    NoiseFrame f;
    setBand(f, {{0.1f, 1.0f}, {0.11f, 1.0f}, {0.3f, 1.0f}});
    f.applyBrightness(5000.0f);
    const double c = std::log2(5000.0) - 0.125;
    EXPECT_EQ(f.bandCurve().valueAtIndex(0), 1.0f);  // 4410 Hz lies below 2^c
    EXPECT_NEAR(f.bandCurve().valueAtIndex(1), std::pow(0.125, std::log2(44100.0 * 0.11f) - c), 1e-6);
    EXPECT_EQ(f.bandCurve().valueAtIndex(2), 0.0f);  // more than an octave above
    EXPECT_EQ(f.grid()[77], f.bandCurve().valueAt(77.0f / 256));
}

TEST(NoiseFrame, RecordRoundTripAndRefusal) {
    ByteBuilder good;
    good.curve({{0.0f, 0.0f}, {0.25f, 0.5f}, {1.0f, 0.125f}});
    NoiseFrame f;
    DataStream in;
    ASSERT_TRUE(openOn(in, good));
    ASSERT_TRUE(f.read(in));
    in.close();
    EXPECT_FLOAT_EQ(f.grid()[32], 0.25f);
    EXPECT_EQ(hexBytes(captureWrite([&](DataStream& s) { return f.write(s); })), good.hex());

    ByteBuilder bad = good;
    bad.patchInt32(0, 129);
    DataStream refused;
    ASSERT_TRUE(openOn(refused, bad));
    EXPECT_FALSE(f.read(refused));
    refused.close();
    EXPECT_FLOAT_EQ(f.grid()[32], 0.25f);  // the grid is kept on failure
}

TEST(NoiseFrame, SynthesisMatchesTheDirectTransform) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (float rate : {44100.0f, 48000.0f}) {
        for (bool weighted : {false, true}) {
            SCOPED_TRACE(testing::Message() << rate << " weighted " << weighted);
            NoiseScratch scratch;
            scratch.random.seed(4321);
            NoiseFrame f;
            std::vector<std::pair<float, float>> band;
            for (int k = 0; k <= 20; ++k)
                band.push_back({k / 20.0f, unit(random)});
            setBand(f, band);
            f.setSampleRate(rate);
            float weights[256];
            for (float& w : weights)
                w = unit(random);
            float magnitudes[256];
            for (int i = 0; i < 256; ++i)
                magnitudes[i] = f.grid()[i] * (weighted ? weights[i] : 1.0f);

            std::vector<float> out(1024, 0.0f);
            f.synthesize(out.data(), weighted ? weights : nullptr, scratch);
            const int points = 2 * f.synthesisSize();
            const std::vector<double> want = expectedFrame(magnitudes, 4321, points);
            for (int t = 0; t < points; ++t)
                ASSERT_NEAR(out[t], want[t], 2e-4) << t;
            Random advanced(4321);
            for (int i = 0; i < 256; ++i)
                advanced.next();
            EXPECT_EQ(scratch.random.state(), advanced.state());  // one draw per bin
        }
    }
}

TEST(NoiseFrame, OneBinIsOneSinusoid) {
    NoiseScratch scratch;
    scratch.random.seed(77);
    NoiseFrame f;
    f.setSampleRate(44100.0f);
    float g[256] = {};
    g[9] = 0.5f;  // bin 10
    f.setMorph4(g, g, g, g, 0.5f, 0.5f, 44100.0f);
    std::vector<float> out(512);
    f.synthesize(out.data(), nullptr, scratch);
    Random draws(77);
    for (int i = 0; i < 9; ++i)
        draws.next();
    const double pi = 4.0 * std::atan(1.0);
    const double phase = static_cast<float>(2.0 * pi * (draws.next() >> 9) / 64);
    for (int t = 0; t < 512; ++t)
        ASSERT_NEAR(out[t], 1.0 * std::sin(2.0 * pi * 10 * t / 512 + phase), 1e-5) << t;

    NoiseFrame silent;
    silent.setSampleRate(44100.0f);
    std::vector<float> zeros(512, 1.0f);
    silent.synthesize(zeros.data(), nullptr, scratch);
    for (float v : zeros)
        EXPECT_EQ(v, 0.0f);
}

TEST(NoiseFrame, KernelsGiveTheSameFramesAndDraws) {
    // Rates of the three transform sizes, with and without weights, over consecutive frames (so the
    // generator's state carries over), on bands with silent stretches and tiny levels.
    using Kernel = InverseRealFFT::Kernel;
    for (Kernel kernel : {Kernel::Avx2, Kernel::Avx512}) {
        if (!InverseRealFFT::runs(kernel)) continue;
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            for (bool weighted : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << rate << " weighted " << weighted << " kernel " << int(kernel));
                NoiseFrame f;
                setBand(f, {{0.0f, 0.0f}, {0.2f, 1e-30f}, {0.3f, 0.0f}, {0.5f, unit(random)}, {0.9f, 0.7f}});
                f.setSampleRate(rate);
                float weights[256];
                for (int i = 0; i < 256; ++i)
                    weights[i] = i % 7 == 0 ? 0.0f : unit(random);
                NoiseScratch reference, fast;
                reference.random.seed(31337);
                fast.random.seed(31337);
                std::vector<float> want(1024, -1.0f), got(1024, -1.0f);
                for (int frame = 0; frame < 3; ++frame) {
                    f.synthesize(want.data(), weighted ? weights : nullptr, reference, Kernel::Reference);
                    f.synthesize(got.data(), weighted ? weights : nullptr, fast, kernel);
                    ASSERT_EQ(got, want) << frame;
                    ASSERT_EQ(fast.random.state(), reference.random.state()) << frame;
                }
            }
        }
    }
}
