#include "synth/engine/dsp/OscillatorBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Partial {
    int index;
    float phase, inc, incStep, amp, ampStep;
};

// The bank's per-sample formula, one partial after the other, in plain code.
std::vector<float> reference(const std::vector<Partial>& partials, int n, const SineTable& sine,
                             std::vector<float>& phases) {
    std::vector<float> out(n, 0.0f);
    for (Partial p : partials) {
        for (int i = 0; i < n; ++i) {
            p.phase += p.inc;
            if (p.phase >= 200.0f) p.phase -= 200.0f;
            p.inc += p.incStep;
            p.amp += p.ampStep;
            const int k = static_cast<int>(p.phase);
            out[i] += p.amp * (sine.data()[k] + (p.phase - static_cast<float>(k)) * sine.slopes()[k]);
        }
        phases[p.index] = p.phase;
    }
    return out;
}

using Kernel = OscillatorBank::Kernel;
constexpr Kernel kKernels[] = {Kernel::Baseline, Kernel::Avx2, Kernel::Avx512};

// Every kernel this CPU runs against the reference: partial counts around the lane widths,
// blocks longer than one pass, partials scattered over the 64, every fourth one silent (some
// only at one end of the block), and phases on the quarter-wave boundaries.
TEST(OscillatorBank, EveryKernelFollowsTheFormula) {
    SineTable sine;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const float boundaries[] = {0.0f, 50.0f, 100.0f, 150.0f, 199.99998f};
    for (int count : {1, 7, 9, 15, 16, 21, 33, 49, 64}) {
        for (int n : {1, 17, 100, 300}) {
            std::vector<Partial> partials;
            for (int j = 0; j < count; ++j) {
                const int index = count == 64 ? j : (j * 3 + 1) % 64;
                Partial p{index,
                          199.9f * unit(random),
                          40.0f * unit(random),
                          1e-3f * unit(random),
                          0.2f * unit(random),
                          1e-4f * (unit(random) - 0.5f)};
                if (j % 4 == 3) p.amp = p.ampStep = 0.0f;
                if (j % 8 == 5) p.amp = 0.0f;
                if (j % 5 == 2) p.phase = boundaries[j % 25 / 5], p.inc = p.incStep = 0.0f;
                partials.push_back(p);
            }
            std::vector<float> expectedPhases(64, -1.0f);
            const std::vector<float> expected = reference(partials, n, sine, expectedPhases);
            for (Kernel kernel : kKernels) {
                if (!OscillatorBank::runs(kernel)) continue;
                SCOPED_TRACE(testing::Message() << count << " partials, " << n << " frames, kernel "
                                                << static_cast<int>(kernel));
                OscillatorBank bank;
                for (const Partial& p : partials)
                    bank.add(p.index, p.phase, p.inc, p.incStep, p.amp, p.ampStep);
                std::vector<float> out(n, 0.5f);
                std::vector<float> phases(64, -1.0f);
                bank.render(out.data(), n, sine, phases.data(), kernel);
                // The phases follow the same steps exactly; the sum only differs in its order.
                EXPECT_EQ(phases, expectedPhases);
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR(out[i], 0.5f + expected[i], 1e-5f * static_cast<float>(count)) << i;
            }
        }
    }
}

TEST(OscillatorBank, EmptyBankAddsNothing) {
    SineTable sine;
    OscillatorBank bank;
    std::vector<float> out(64, 0.25f);
    std::vector<float> phases(64, 3.0f);
    bank.render(out.data(), 64, sine, phases.data(), true);
    EXPECT_EQ(out, std::vector<float>(64, 0.25f));
    EXPECT_EQ(phases, std::vector<float>(64, 3.0f));
}

}  // namespace
