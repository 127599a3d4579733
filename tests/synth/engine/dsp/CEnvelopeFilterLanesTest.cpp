#include "synth/engine/dsp/CEnvelopeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/synth/engine/dsp/DspSignals.h"

namespace {

using namespace dspsignals;
using Kernel = CEnvelopeFilter::Kernel;

// Filter i of a group: settings, input level and counter phase all differ from its neighbours.
// With mixed set the modes and saturation vary too, otherwise all are four-pole low-passes.
CEnvelopeFilter groupFilter(int i, bool mixed, float rate) {
    CEnvelopeFilter f;
    f.setSampleRate(i == 5 ? 0.0f : rate);  // one without a rate passes its buffer through
    f.setMode(mixed ? 0.34f * static_cast<float>(i % 3) : 1.0f);
    f.setSaturate(mixed && (i / 3) % 2 == 1 ? 1.0f : 0.0f);
    f.setCutoff(0.2f + 0.05f * static_cast<float>(i));
    f.setResonance(0.3f * static_cast<float>(i % 4));
    f.setEnvAmount(i % 5 == 0 ? 0.0f : 0.2f * static_cast<float>(i % 5));
    f.setMix(i % 7 == 3 ? 0.4f : 1.0f);
    // Counters out of step: each has run a different number of samples.
    std::vector<float> pre = sine(300.0f + 50.0f * static_cast<float>(i), 0.5f, 5 * i + 1, rate);
    f.process(pre.data(), static_cast<int>(pre.size()));
    return f;
}

// Note i's signal: silent, loud past the saturation knee, or a tone decaying into denormal range;
// note 9's turns to no number halfway (its lane must not disturb the others).
std::vector<float> groupInput(int i, int n) {
    std::vector<float> x =
        sine(110.0f * static_cast<float>(i + 1), 0.3f + 0.4f * static_cast<float>(i % 6), n);
    for (int j = 0; j < n; ++j) {
        if (i % 4 == 2) x[j] = 0.0f;
        if (i % 4 == 3) x[j] *= std::exp(-0.05f * static_cast<float>(j));
    }
    if (i == 9) x[n / 2] = std::nanf("");
    return x;
}

// Sample for sample the same bits, or both no number (whose bits may differ).
bool sameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t j = 0; j < a.size(); ++j) {
        if (std::isnan(a[j]) && std::isnan(b[j])) continue;
        if (std::memcmp(&a[j], &b[j], sizeof(float)) != 0) return false;
    }
    return true;
}

TEST(CEnvelopeFilterLanes, EveryKernelGivesWhatProcessGives) {
    const Kernel kernels[] = {Kernel::Baseline, Kernel::Avx2, Kernel::Avx512};
    const int counts[] = {2, 3, 8, 9, 13, 16, 20};
    // Blocks of 1, odd lengths, one longer than the kernels' chunk of 64, and the largest.
    const std::vector<int> blocks = {1, 7, 65, 256, 33, 200, 64};
    constexpr int kTotal = 1500;
    for (Kernel kernel : kernels) {
        if (!CEnvelopeFilter::runs(kernel)) continue;
        // The lowest rate holds most cutoffs at the design's ceiling, the highest at its floor.
        for (auto [mixed, rate] : {std::pair{false, kRate}, std::pair{true, kRate}, std::pair{false, 8000.0f},
                                   std::pair{true, 768000.0f}}) {
            for (int count : counts) {
                SCOPED_TRACE(std::to_string(static_cast<int>(kernel)) + (mixed ? " mixed " : " low-pass ") +
                             std::to_string(count) + " at " + std::to_string(rate));
                std::vector<CEnvelopeFilter> lanes, reference;
                std::vector<std::vector<float>> lanesOut, referenceOut;
                for (int i = 0; i < count; ++i) {
                    lanes.push_back(groupFilter(i, mixed, rate));
                    reference.push_back(lanes.back());
                    lanesOut.push_back(groupInput(i, kTotal));
                    referenceOut.push_back(lanesOut.back());
                }
                inBlocks(kTotal, blocks, [&](int pos, int n) {
                    std::vector<CEnvelopeFilter*> filters;
                    std::vector<float*> buffers;
                    for (int i = 0; i < count; ++i) {
                        filters.push_back(&lanes[i]);
                        buffers.push_back(lanesOut[i].data() + pos);
                        reference[i].process(referenceOut[i].data() + pos, n);
                    }
                    CEnvelopeFilter::processMany(filters.data(), buffers.data(), count, n, kernel);
                });
                for (int i = 0; i < count; ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_TRUE(sameSamples(lanesOut[i], referenceOut[i]));
                    EXPECT_EQ(lanes[i].level(), reference[i].level());
                    EXPECT_EQ(lanes[i].updateCounter(), reference[i].updateCounter());
                    EXPECT_EQ(lanes[i].cascade().section(0).a1, reference[i].cascade().section(0).a1);
                }
            }
        }
    }
}

// The lanes redesign the four-pole low-pass themselves every 33rd sample; each coefficient must be
// the float the filter's own design gives, even where the double result lies next to a float
// rounding boundary. Silence holds the follower level at 0, so each case's design is known; the
// cases are ones where a close approximation of tan rounds the gain the other way.
TEST(CEnvelopeFilterLanes, RedesignedLowPassRoundsAsTheFilterDesignDoes) {
    struct Case {
        float rate, cutoff, envAmount, resonance;
    };
    const Case cases[] = {
        {768000.0f, 0.3f, 1.5f, 0x1.db7cc8p-3f},  // the envelope holds the cutoff at its 80 Hz floor
        {48000.0f, 0x1.0a81ccp-1f, -0x1.63829p-5f, 0x1.fb82ccp-5f},
        {44100.0f, 0x1.445cc2p-2f, 0x1.073ab4p-1f, 0x1.bbd932p-1f},
        {44100.0f, 0x1.22c0ep-1f, 0x1.9df224p-1f, 0x1.7a8922p-1f},
    };
    for (Kernel kernel : {Kernel::Baseline, Kernel::Avx2, Kernel::Avx512}) {
        if (!CEnvelopeFilter::runs(kernel)) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(kernel) << " " << c.rate << " " << c.cutoff);
            CEnvelopeFilter lanes[2];
            for (CEnvelopeFilter& f : lanes) {
                f.setSampleRate(c.rate);
                f.setMode(1.0f);
                f.setCutoff(c.cutoff);
                f.setEnvAmount(c.envAmount);
                f.setResonance(c.resonance);
            }
            CEnvelopeFilter reference = lanes[0];
            // Silence past the first redesign, then a tone through the redesigned filter.
            std::vector<float> x(40, 0.0f);
            const std::vector<float> tone = sine(440.0f, 0.5f, 200, c.rate);
            x.insert(x.end(), tone.begin(), tone.end());
            std::vector<float> outs[2] = {x, x};
            std::vector<float> expected = x;
            CEnvelopeFilter* filters[2] = {&lanes[0], &lanes[1]};
            float* buffers[2] = {outs[0].data(), outs[1].data()};
            CEnvelopeFilter::processMany(filters, buffers, 2, 40, kernel);
            reference.process(expected.data(), 40);
            const CCascadeFilter& got = lanes[0].cascade();
            const CCascadeFilter& want = reference.cascade();
            EXPECT_EQ(got.gain(), want.gain());
            for (int s = 0; s < 2; ++s) {
                EXPECT_EQ(got.section(s).a1, want.section(s).a1);
                EXPECT_EQ(got.section(s).a2, want.section(s).a2);
            }
            buffers[0] += 40;
            buffers[1] += 40;
            CEnvelopeFilter::processMany(filters, buffers, 2, 200, kernel);
            reference.process(expected.data() + 40, 200);
            EXPECT_TRUE(sameSamples(outs[0], expected));
        }
    }
}

}  // namespace
