#include "synth/engine/dsp/InverseRealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

// y[n] = x0 + (-1)^n x[N/2] + 2 sum (x[k] cos(2 pi k n / N) + x[N/2 + k] sin(2 pi k n / N)).
std::vector<double> directInverse(const std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    const double pi = 4.0 * std::atan(1.0);
    std::vector<double> y(n);
    for (int t = 0; t < n; ++t) {
        double sum = x[0];
        if (n > 1) sum += (t % 2 == 0 ? 1.0 : -1.0) * x[n / 2];
        for (int k = 1; k < n / 2; ++k) {
            const double angle = 2.0 * pi * k * t / n;
            sum += 2.0 * (x[k] * std::cos(angle) + x[n / 2 + k] * std::sin(angle));
        }
        y[t] = sum;
    }
    return y;
}

std::vector<float> transformed(int n, const std::vector<float>& x) {
    InverseRealFFT fft(n);
    std::vector<float> out(n, -99.0f);
    fft.transform(x.data(), out.data());
    return out;
}

}  // namespace

TEST(InverseRealFFT, MatchesTheDirectFormula) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024}) {
        SCOPED_TRACE(n);
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<float> x(n);
            double weight = 0.0;
            for (float& v : x) {
                v = value(random);
                weight += 2.0 * std::fabs(v);
            }
            const std::vector<float> copy = x;
            const std::vector<float> y = transformed(n, x);
            EXPECT_EQ(x, copy);  // input left unchanged
            const std::vector<double> expected = directInverse(x);
            double worst = 0.0;
            for (int t = 0; t < n; ++t)
                worst = std::max(worst, std::fabs(y[t] - expected[t]));
            EXPECT_LT(worst, 1e-6 * weight + 1e-6);
        }
    }
}

TEST(InverseRealFFT, SingleTerms) {
    const int n = 512;
    const double pi = 4.0 * std::atan(1.0);
    std::vector<float> x(n, 0.0f);
    x[0] = 1.0f;
    for (float v : transformed(n, x))
        EXPECT_EQ(v, 1.0f);
    x[0] = 0.0f;
    x[n / 2] = 1.0f;
    std::vector<float> y = transformed(n, x);
    for (int t = 0; t < n; ++t)
        EXPECT_EQ(y[t], t % 2 == 0 ? 1.0f : -1.0f) << t;
    x[n / 2] = 0.0f;
    x[1] = 1.0f;
    y = transformed(n, x);
    for (int t = 0; t < n; ++t)
        EXPECT_NEAR(y[t], 2.0 * std::cos(2.0 * pi * t / n), 1e-5) << t;
}

TEST(InverseRealFFT, SharedInstancesWithCallerScratch) {
    EXPECT_EQ(InverseRealFFT::shared(256)->size(), 256);
    EXPECT_EQ(InverseRealFFT::shared(512)->log2Size(), 9);
    EXPECT_EQ(InverseRealFFT::shared(1024), InverseRealFFT::shared(1024));
    EXPECT_EQ(InverseRealFFT::shared(300), nullptr);
    EXPECT_EQ(InverseRealFFT(300).size(), 0);

    // Two threads on one shared instance, each with its own scratch, get the single-thread result.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> a(1024), b(1024);
    for (float& v : a)
        v = value(random);
    for (float& v : b)
        v = value(random);
    const std::vector<float> expectA = transformed(1024, a), expectB = transformed(1024, b);
    const InverseRealFFT* fft = InverseRealFFT::shared(1024);
    bool same[2] = {true, true};
    auto worker = [&](const std::vector<float>& in, const std::vector<float>& expect, bool& ok) {
        std::vector<float> scratch(1024), out(1024);
        for (int i = 0; i < 500; ++i) {
            fft->transform(in.data(), out.data(), scratch.data());
            if (out != expect) ok = false;
        }
    };
    std::thread first(worker, std::cref(a), std::cref(expectA), std::ref(same[0]));
    std::thread second(worker, std::cref(b), std::cref(expectB), std::ref(same[1]));
    first.join();
    second.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

TEST(InverseRealFFT, KernelsAgreeToTheBit) {
    // Random, sparse and tiny inputs (the tails of fading noise) through every kernel this CPU runs.
    std::mt19937 random(99);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int n : {8, 64, 128, 256, 512, 1024}) {
        const InverseRealFFT fft(n);
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(testing::Message() << n << " trial " << trial);
            std::vector<float> x(n, 0.0f);
            for (int i = 0; i < n; ++i) {
                if (trial == 1 && i % 5 != 0) continue;
                x[i] = value(random) * (trial == 2 ? 1e-38f : trial == 3 ? 300.0f : 1.0f);
            }
            std::vector<float> want(n), scratch(n);
            fft.transform(x.data(), want.data(), scratch.data(), InverseRealFFT::Kernel::Reference);
            for (auto kernel : {InverseRealFFT::Kernel::Avx2, InverseRealFFT::Kernel::Avx512}) {
                if (!InverseRealFFT::runs(kernel)) continue;
                std::vector<float> got(n, -99.0f);
                fft.transform(x.data(), got.data(), scratch.data(), kernel);
                EXPECT_EQ(got, want);
            }
        }
    }
}
