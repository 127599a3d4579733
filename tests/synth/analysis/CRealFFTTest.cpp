#include "synth/analysis/CRealFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "synth/analysis/CVector.h"

namespace {

const double kPi = std::acos(-1.0);

struct Spectrum {
    std::vector<double> re, im;
};

// X(k) = sum x(n) e^(-2 pi i k n / N), bins 0 .. N/2.
Spectrum directTransform(const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    Spectrum s{std::vector<double>(n / 2 + 1), std::vector<double>(n / 2 + 1)};
    for (int k = 0; k <= n / 2; ++k)
        for (int t = 0; t < n; ++t) {
            const double a = -2.0 * kPi * static_cast<double>(k) * t / n;
            s.re[k] += x[t] * std::cos(a);
            s.im[k] += x[t] * std::sin(a);
        }
    return s;
}

CVector vectorOf(const std::vector<double>& x) {
    return CVector(x.data(), 0, static_cast<int32_t>(x.size()));
}

}  // namespace

TEST(CRealFFT, MatchesTheDirectTransformUpTo1024) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int n = 1; n <= 1024; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<double> x(n);
        for (double& v : x)
            v = unit(random);
        const Spectrum expected = directTransform(x);
        CVector re, im;
        fft(vectorOf(x), re, im);
        ASSERT_EQ(re.length(), n / 2 + 1);
        ASSERT_EQ(im.length(), n / 2 + 1);
        for (int k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(re.at(k + 1), expected.re[k], 1e-10 * n);
            EXPECT_NEAR(im.at(k + 1), expected.im[k], 1e-10 * n);
        }
        // The half-complex layout of the raw transform, straight from the object.
        CRealFFT direct(n);
        std::vector<double> f(n);
        direct.transform(f.data(), x.data());
        for (int k = 0; k <= n / 2; ++k)
            EXPECT_NEAR(f[k], expected.re[k], 1e-10 * n);
        for (int k = 1; k < n / 2; ++k)
            EXPECT_NEAR(f[n / 2 + k], -expected.im[k], 1e-10 * n);
    }
}

TEST(CRealFFT, OtherLengthsGetTheDirectTransform) {
    for (int n : {0, 3, 5, 6, 12, 100}) {
        SCOPED_TRACE(n);
        std::vector<double> x(n);
        for (int t = 0; t < n; ++t)
            x[t] = std::cos(0.3 * t * t) + 0.1 * t;
        CVector re, im;
        fft(vectorOf(x), re, im);
        ASSERT_EQ(re.length(), n > 0 ? n / 2 + 1 : 0);
        ASSERT_EQ(im.length(), re.length());
        if (n == 0) continue;
        const Spectrum expected = directTransform(x);
        for (int k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(re.at(k + 1), expected.re[k], 1e-9);
            EXPECT_NEAR(im.at(k + 1), expected.im[k], 1e-9);
        }
        EXPECT_EQ(im.at(1), 0.0);
    }
}

TEST(CRealFFT, LongTransformsAgreeAcrossKernels) {
    // Sizes past the cache-sized chunks, against a sine whose spectrum is known.
    for (int n : {2048, 8192, 32768}) {
        SCOPED_TRACE(n);
        std::vector<double> x(n);
        for (int t = 0; t < n; ++t)
            x[t] = std::sin(2.0 * kPi * 37.0 * t / n) + 0.5 * std::cos(2.0 * kPi * 1000.0 * t / n);
        CRealFFT fastest(n), scalar(n, CRealFFT::Kernels::Scalar);
        std::vector<double> f(n), g(n);
        fastest.transform(f.data(), x.data());
        scalar.transform(g.data(), x.data());
        EXPECT_EQ(f, g);
        for (int k = 0; k <= n / 2; ++k) {
            EXPECT_NEAR(f[k], k == 1000 ? 0.25 * n : 0.0, 1e-9 * n) << k;
            if (k > 0 && k < n / 2) {
                EXPECT_NEAR(f[n / 2 + k], k == 37 ? 0.5 * n : 0.0, 1e-9 * n) << k;
            }
        }
    }
}

TEST(CRealFFT, HandComputedSpectra) {
    struct Case {
        const char* name;
        int n;
        double (*signal)(int, int);
        std::vector<std::pair<int, double>> re;  // 1-based bins that are not 0
        std::vector<std::pair<int, double>> im;
    } cases[] = {
        {"EightOnes", 8, [](int, int) { return 1.0; }, {{1, 8.0}}, {}},
        {"Sine16", 16, [](int t, int n) { return std::sin(2.0 * kPi * t / n); }, {}, {{2, -8.0}}},
        {"CosinePlusOffset32",
         32,
         [](int t, int n) { return std::cos(2.0 * kPi * 3.0 * t / n) + 0.25; },
         {{1, 8.0}, {4, 16.0}},
         {}},
        {"ImpulseAtOne4",
         4,
         [](int t, int) { return t == 1 ? 1.0 : 0.0; },
         {{1, 1.0}, {3, -1.0}},
         {{2, -1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> x(c.n);
        for (int t = 0; t < c.n; ++t)
            x[t] = c.signal(t, c.n);
        CVector re, im;
        fft(vectorOf(x), re, im);
        std::vector<double> wantRe(c.n / 2 + 1), wantIm(c.n / 2 + 1);
        for (auto [bin, v] : c.re)
            wantRe[bin - 1] = v;
        for (auto [bin, v] : c.im)
            wantIm[bin - 1] = v;
        for (int k = 1; k <= c.n / 2 + 1; ++k) {
            EXPECT_NEAR(re.at(k), wantRe[k - 1], 1e-12) << "re bin " << k;
            EXPECT_NEAR(im.at(k), wantIm[k - 1], 1e-12) << "im bin " << k;
        }
    }
}

TEST(CRealFFT, SharedTablesServeSeveralThreadsAtOnce) {
    const int n = 4096;
    std::vector<double> x(n);
    for (int t = 0; t < n; ++t)
        x[t] = std::sin(0.01 * t * t);
    CVector expectedRe, expectedIm;
    fft(vectorOf(x), expectedRe, expectedIm);

    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&, w] {
            // Mixed sizes so that the shared instances are built while others transform.
            for (int round = 0; round < 50; ++round) {
                CVector re, im;
                CVector small(Fill::Ones, 1 << (3 + (round + w) % 8));
                fft(small, re, im);
                fft(vectorOf(x), re, im);
                for (int k = 1; k <= re.length(); ++k)
                    if (re.at(k) != expectedRe.at(k) || im.at(k) != expectedIm.at(k)) ++mismatches[w];
            }
        });
    for (auto& t : threads)
        t.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
    EXPECT_EQ(&CRealFFT::shared(n), &CRealFFT::shared(n));
}
