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

// addPartials is add for every set bit in partial order, after and before single adds too.
TEST(OscillatorBank, AddingByMaskIsAddingOneByOne) {
    SineTable sine;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    float phase[64], inc[64], incStep[64], amp[64], ampStep[64];
    for (int j = 0; j < 64; ++j) {
        phase[j] = 199.0f * unit(random);
        inc[j] = 30.0f * unit(random);
        incStep[j] = 1e-3f * unit(random);
        amp[j] = j % 5 == 0 ? 0.0f : 0.2f * unit(random);
        ampStep[j] = j % 10 == 0 ? 0.0f : 1e-4f * unit(random);
    }
    for (uint64_t mask :
         {uint64_t{0}, uint64_t{1}, uint64_t{1} << 63, ~uint64_t{0}, uint64_t{0xAAAAAAAAAAAAAAAA},
          uint64_t{0x00FF00000000FF01}, uint64_t{0x7FFFFFFFFFFFFFFE}}) {
        SCOPED_TRACE(testing::Message() << std::hex << mask);
        OscillatorBank byMask, oneByOne;
        byMask.add(3, 10.0f, 2.0f, 0.0f, 0.1f, 0.0f);
        oneByOne.add(3, 10.0f, 2.0f, 0.0f, 0.1f, 0.0f);
        byMask.addPartials(mask & ~uint64_t{8}, phase, inc, incStep, amp, ampStep);
        for (int j = 0; j < 64; ++j)
            if (j != 3 && ((mask >> j) & 1u))
                oneByOne.add(j, phase[j], inc[j], incStep[j], amp[j], ampStep[j]);
        if ((mask >> 3) & 1u) {
            byMask.add(3, phase[3], inc[3], incStep[3], amp[3], ampStep[3]);
            oneByOne.add(3, phase[3], inc[3], incStep[3], amp[3], ampStep[3]);
        }
        ASSERT_EQ(byMask.count(), oneByOne.count());
        for (Kernel kernel : kKernels) {
            std::vector<float> a(300, 0.25f), b(300, 0.25f);
            std::vector<float> phasesA(64, -1.0f), phasesB(64, -1.0f);
            OscillatorBank x = byMask, y = oneByOne;
            x.render(a.data(), 300, sine, phasesA.data(), kernel);
            y.render(b.data(), 300, sine, phasesB.data(), kernel);
            EXPECT_EQ(a, b) << static_cast<int>(kernel);
            EXPECT_EQ(phasesA, phasesB) << static_cast<int>(kernel);
        }
    }
}

// The partial beyond the last full vector reads the table as the baseline kernel does, even
// when its phase runs below 0 (a falling increment): clamped to the first segment, never before it.
TEST(OscillatorBank, LonePartialBeyondTheVectorsStaysInTheTable) {
    SineTable sine;
    for (int count : {17, 33, 49}) {
        SCOPED_TRACE(testing::Message() << count << " partials");
        OscillatorBank bank;
        for (int j = 0; j + 1 < count; ++j)
            bank.add(j, 3.0f * static_cast<float>(j), 7.0f, 0.0f, 0.01f, 0.0f);
        bank.add(count - 1, 1.0f, -0.5f, -0.01f, 0.1f, 0.0f);
        std::vector<float> wide(120, 0.0f), baseline(120, 0.0f);
        std::vector<float> widePhases(64, -1.0f), baselinePhases(64, -1.0f);
        OscillatorBank copy = bank;
        bank.render(wide.data(), 120, sine, widePhases.data(), Kernel::Avx512);
        copy.render(baseline.data(), 120, sine, baselinePhases.data(), Kernel::Baseline);
        EXPECT_EQ(widePhases, baselinePhases);
        for (int i = 0; i < 120; ++i)
            ASSERT_NEAR(wide[i], baseline[i], 1e-5f * static_cast<float>(count)) << i;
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
