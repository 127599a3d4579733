#include "synth/engine/sound/NoiseSpectrum.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/StreamFixtures.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/NoiseFrame.h"
#include "synth/engine/sound/NoiseScratch.h"

namespace {

// An ".fnn" body of frames at the given times, each with a three-point band curve.
ByteBuilder fnnBytes(const std::vector<float>& times) {
    ByteBuilder b;
    b.int32(static_cast<int32_t>(times.size()));
    for (size_t i = 0; i < times.size(); ++i) {
        const float level = 0.1f * static_cast<float>(i + 1);
        b.float32(times[i]).curve({{0.0f, 0.0f}, {0.25f, level}, {1.0f, level * 0.5f}});
    }
    return b;
}

bool readFrom(NoiseSpectrum& s, const ByteBuilder& bytes) {
    DataStream stream;
    if (!openOn(stream, bytes)) return false;
    const bool ok = s.read(stream);
    stream.close();
    return ok;
}

std::vector<float> timesOf(const NoiseSpectrum& s) {
    std::vector<float> t;
    for (int i = 0; i < s.count(); ++i)
        t.push_back(s.timeAt(i));
    return t;
}

}  // namespace

TEST(NoiseSpectrum, FileRoundTripIsByteExact) {
    const ByteBuilder bytes = fnnBytes({0.0f, 0.05f, 0.2f, 1.5f});
    NoiseSpectrum s;
    ASSERT_TRUE(readFrom(s, bytes));
    EXPECT_EQ(s.count(), 4);
    EXPECT_FLOAT_EQ(s.frameAt(1)->grid()[64], 0.2f);
    EXPECT_EQ(hexBytes(captureWrite([&](DataStream& d) { return s.write(d); })), bytes.hex());
    NoiseSpectrum empty;
    EXPECT_EQ(hexBytes(captureWrite([&](DataStream& d) { return empty.write(d); })), "00 00 00 00");
}

TEST(NoiseSpectrum, RefusesTruncationsAndAbsurdCounts) {
    const ByteBuilder good = fnnBytes({0.0f, 0.05f, 0.2f});
    for (size_t cut = 0; cut < good.size(); ++cut) {
        NoiseSpectrum s;
        EXPECT_FALSE(readFrom(s, good.truncated(cut))) << "cut after " << cut;
    }
    for (int32_t count : {-1, 65, 0x7fffffff}) {
        NoiseSpectrum s;
        EXPECT_FALSE(readFrom(s, ByteBuilder(good).patchInt32(0, count))) << count;
    }
    // The second frame's band curve count.
    const size_t second = 4 + (4 + 4 + 24) + 4;
    for (int32_t count : {-1, 129, 0x40000000}) {
        NoiseSpectrum s;
        EXPECT_FALSE(readFrom(s, ByteBuilder(good).patchInt32(second, count))) << count;
    }
}

// Found by fuzzing: levels of opposite sign near the float limit made the band interpolation
// overflow to NaN. Damaged levels and times read as silence and as the previous time.
TEST(NoiseSpectrum, DamagedLevelsAndTimesGiveFiniteGrids) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    ByteBuilder b;
    b.int32(3);
    b.float32(0.0f).curve({{0.0f, -FLT_MAX}, {0.5f, FLT_MAX}});
    b.float32(nan).curve({{0.0f, 0.1f}, {0.5f, nan}, {1.0f, -inf}});
    b.float32(inf).curve({{0.0f, 0.2f}, {1.0f, 2e6f}});
    NoiseSpectrum s;
    ASSERT_TRUE(readFrom(s, b));
    EXPECT_EQ(timesOf(s), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    float work[NoiseFrame::kBins];
    for (float t : {0.0f, 0.001f, 0.5f}) {
        const float* grid = s.gridAt(t, work);
        for (int k = 0; k < NoiseFrame::kBins; ++k)
            ASSERT_TRUE(std::isfinite(grid[k])) << t << " bin " << k;
    }
    EXPECT_EQ(s.frameAt(1)->bandCurve().valueAtIndex(0), 0.1f);  // sound values stay
    EXPECT_EQ(s.frameAt(1)->bandCurve().valueAtIndex(1), 0.0f);
    EXPECT_EQ(s.frameAt(2)->bandCurve().valueAtIndex(1), 0.0f);  // beyond any level a file holds
}

TEST(NoiseSpectrum, FrameEditing) {
    NoiseSpectrum s;
    EXPECT_EQ(s.nearestFrame(1.0f), -1);
    EXPECT_EQ(s.frameAt(0), nullptr);
    ASSERT_TRUE(readFrom(s, fnnBytes({0.1f, 0.2f, 0.3f, 0.5f})));
    EXPECT_EQ(s.nearestFrame(0.1f), 0);
    EXPECT_EQ(s.nearestFrame(-5.0f), 0);
    EXPECT_EQ(s.nearestFrame(0.4f), 2);  // a tie goes to the earlier frame
    EXPECT_EQ(s.nearestFrame(0.41f), 3);
    EXPECT_EQ(s.nearestFrame(9.0f), 3);
    EXPECT_EQ(s.frameAt(4), nullptr);
    EXPECT_EQ(s.frameAt(-1), nullptr);

    const float firstLevel = s.frameAt(0)->grid()[64];
    s.insertFrame(0.05f);  // before all: a copy of the old first frame
    EXPECT_EQ(timesOf(s), (std::vector<float>{0.05f, 0.1f, 0.2f, 0.3f, 0.5f}));
    EXPECT_EQ(s.frameAt(0)->grid()[64], firstLevel);
    s.insertFrame(0.25f);  // a copy of its predecessor
    EXPECT_EQ(s.frameAt(3)->grid()[64], s.frameAt(2)->grid()[64]);
    s.removeFrame(3);
    s.removeFrame(7);
    EXPECT_EQ(timesOf(s), (std::vector<float>{0.05f, 0.1f, 0.2f, 0.3f, 0.5f}));

    s.moveFrame(2, 0.35f, 0);  // beyond a neighbour: refused
    EXPECT_EQ(s.timeAt(2), 0.2f);
    s.moveFrame(2, 0.25f, 0);
    EXPECT_EQ(s.timeAt(2), 0.25f);
    s.moveFrame(2, 0.35f, 1);  // shifts the later frames with it
    EXPECT_FLOAT_EQ(s.timeAt(3), 0.4f);
    EXPECT_FLOAT_EQ(s.timeAt(4), 0.6f);
    s.moveFrame(4, 5.0e10f, 0);  // the last frame may go up to 1e11
    EXPECT_EQ(s.timeAt(4), 5.0e10f);
    s.moveFrame(4, 0.6f, 0);
    s.moveFrame(1, 0.2f, 2);  // stretch: the last time stays
    EXPECT_FLOAT_EQ(s.timeAt(1), 0.2f);
    EXPECT_FLOAT_EQ(s.timeAt(4), 0.6f);
    EXPECT_FLOAT_EQ(s.timeAt(0), 0.1f);

    NoiseSpectrum full;
    std::vector<float> times;
    for (int i = 0; i < 64; ++i)
        times.push_back(0.01f * i);
    ASSERT_TRUE(readFrom(full, fnnBytes(times)));
    full.insertFrame(0.005f);
    EXPECT_EQ(full.count(), 64);
    EXPECT_EQ(full.timeAt(1), 0.01f);
}

TEST(NoiseSpectrum, NormalizeFadesInFromSilence) {
    NoiseSpectrum s;
    ASSERT_TRUE(readFrom(s, fnnBytes({0.005f, 0.2f, 0.1f, 0.3f})));
    s.normalize();
    s.updateGrids();
    ASSERT_EQ(s.count(), 5);
    EXPECT_EQ(s.timeAt(0), 0.0f);
    EXPECT_EQ(s.frameAt(0)->gridSum(), 0.0f);
    EXPECT_FLOAT_EQ(s.timeAt(1), 0.01f);
    EXPECT_GT(s.frameAt(1)->gridSum(), 0.0f);
    for (int i = 0; i < s.count(); ++i)
        EXPECT_EQ(s.frameAt(i)->bandCurve().valueAtIndex(0), 0.0f);
    for (int i = 0; i + 1 < s.count(); ++i)
        EXPECT_LE(s.timeAt(i), s.timeAt(i + 1)) << i;

    // A full spectrum has no room for the silent frame; its first frame keeps its data.
    NoiseSpectrum full;
    std::vector<float> times;
    for (int i = 0; i < 64; ++i)
        times.push_back(0.01f * i);
    ASSERT_TRUE(readFrom(full, fnnBytes(times)));
    full.normalize();
    full.updateGrids();
    EXPECT_EQ(full.count(), 64);
    EXPECT_FLOAT_EQ(full.timeAt(0), 0.01f);
    EXPECT_GT(full.frameAt(0)->gridSum(), 0.0f);
}

TEST(NoiseSpectrum, GridBetweenFrames) {
    NoiseSpectrum s;
    ASSERT_TRUE(readFrom(s, fnnBytes({0.1f, 0.3f})));
    float work[256];
    EXPECT_EQ(s.gridAt(0.1f, work), s.frameAt(0)->grid());
    EXPECT_EQ(s.gridAt(0.05f, work)[64], 0.0f);
    EXPECT_EQ(s.gridAt(0.31f, work)[64], 0.0f);
    EXPECT_EQ(s.gridAt(0.3f, work), work);
    EXPECT_FLOAT_EQ(s.gridAt(0.3f, work)[64], 0.2f);
    EXPECT_FLOAT_EQ(s.gridAt(0.15f, work)[64], 0.125f);
}

TEST(NoiseSpectrum, SegmentSearchOnAnyTimes) {
    // Lengths around the four-at-a-time search, ties, and times left unsorted (as normalize can
    // leave them): the segment is always the one before the first later time >= t.
    const std::vector<std::vector<float>> lists = {
        {0.1f, 0.2f},
        {0.0f, 0.1f, 0.2f, 0.3f, 0.4f},
        {0.0f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.5f, 0.6f, 0.9f},
        {0.0f, 0.5f, 0.2f, 0.3f, 0.25f, 0.7f, 0.4f, 0.8f, 0.75f, 0.9f, 1.0f, 0.95f, 1.2f},
    };
    for (const auto& times : lists) {
        SCOPED_TRACE(times.size());
        NoiseSpectrum s;
        ASSERT_TRUE(readFrom(s, fnnBytes(times)));
        const int count = static_cast<int>(times.size());
        for (int q = 1; q < 130; ++q) {
            const float t = 0.01f * static_cast<float>(q) - 0.005f;
            const NoiseFrame::Blend blend = s.blendAt(t);
            if (!(t > times[0]) || t > times[count - 1]) continue;
            int next = 1;
            while (next < count - 1 && !(times[next] >= t))
                ++next;
            ASSERT_EQ(blend.a, s.frameAt(next - 1)->grid()) << t;
            ASSERT_EQ(blend.b, s.frameAt(next)->grid()) << t;
        }
    }
}

TEST(NoiseSpectrum, MorphKeepsWithinSixtyFourFrames) {
    std::unique_ptr<NoiseSpectrum> sources[4];
    for (int k = 0; k < 4; ++k) {
        sources[k] = std::make_unique<NoiseSpectrum>();
        std::vector<float> times;
        for (int i = 0; i < 64; ++i)
            times.push_back(0.0017f * static_cast<float>(k + 1) * static_cast<float>(i * i) / 8);
        ASSERT_TRUE(readFrom(*sources[k], fnnBytes(times)));
        sources[k]->setSampleRate(44100.0f);
    }
    NoiseSpectrum note;
    note.morph4(*sources[0], *sources[1], *sources[2], *sources[3], 0.3f, 0.7f);
    ASSERT_GT(note.count(), 10);
    ASSERT_LE(note.count(), 64);
    EXPECT_EQ(note.sampleRate(), 44100.0f);
    for (int i = 1; i < note.count(); ++i) {
        const float gap = note.timeAt(i) - note.timeAt(i - 1);
        EXPECT_GT(gap, note.timeAt(i) > 0.1f + 0.03f ? 0.03f : 0.005f) << i;
    }
    EXPECT_EQ(note.frameAt(0)->bandCurve().count(), 0);

    // At a corner with equal times the morph is that corner's spectrum.
    NoiseSpectrum a, b;
    ASSERT_TRUE(readFrom(a, fnnBytes({0.0f, 0.2f, 0.5f})));
    ASSERT_TRUE(readFrom(b, fnnBytes({0.0f, 0.2f, 0.5f})));
    for (int i = 0; i < 3; ++i)
        b.frameAt(i)->bandCurve().scaleValues(3.0f), b.frameAt(i)->updateGrid();
    note.morph4(a, b, a, a, 1.0f, 0.0f);
    ASSERT_EQ(note.count(), 3);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 256; ++k)
            ASSERT_EQ(note.frameAt(i)->grid()[k], b.frameAt(i)->grid()[k]);

    NoiseSpectrum nothing;
    note.morph4(nothing, nothing, nothing, nothing, 0.5f, 0.5f);
    EXPECT_EQ(note.count(), 0);
}

// ---- The renderer ----------------------------------------------------------------------------

namespace {

struct NoiseNote {
    std::unique_ptr<NoiseSpectrum> slots[4];
    BreakpointCurve envelope;
    std::vector<float> bufferA = std::vector<float>(1024), bufferB = std::vector<float>(1024);
    int stateA = 0, stateB = 0;
    NoiseScratch scratch;

    explicit NoiseNote(float rate) {
        for (int k = 0; k < 4; ++k) {
            slots[k] = std::make_unique<NoiseSpectrum>();
            EXPECT_TRUE(readFrom(*slots[k], fnnBytes({0.0f, 0.1f + 0.05f * k, 0.5f, 2.0f})));
            slots[k]->setSampleRate(rate);
        }
        envelope.addPoint(0.0f, 0.5f);
        envelope.addPoint(3.0f, 1.0f);
        scratch.random.seed(2024);
    }
    void render(float* out, int n, float t, const float* positions, const float* weights = nullptr) {
        slots[0]->render(out, n, t, 0.4f, 0.3f, positions, envelope, bufferA.data(), stateA, bufferB.data(),
                         stateB, *slots[1], *slots[2], *slots[3], weights, scratch);
    }
};

// The renderer written out sample by sample, frames made the same way.
std::vector<float> referenceNoise(float rate, int total, const float* positions) {
    NoiseNote note(rate);
    note.scratch.kernel = InverseRealFFT::Kernel::Reference;
    const NoiseSpectrum* slots[4] = {note.slots[0].get(), note.slots[1].get(), note.slots[2].get(),
                                     note.slots[3].get()};
    const int L = note.slots[0]->frameAt(0)->blockLength();
    const int D = L / 2;
    const float scale = note.slots[0]->frameAt(0)->outputScale();
    const float W = L / rate;
    auto make = [&](float* target) {
        const float* g[4];
        for (int s = 0; s < 4; ++s)
            g[s] = slots[s]->gridAt(positions[s] + W / 2, note.scratch.workGrids[s]);
        note.scratch.frame.setMorph4(g[0], g[1], g[2], g[3], 0.4f, 0.3f, rate);
        note.scratch.frame.synthesize(target, nullptr, note.scratch);
    };
    std::vector<float> out(total, 0.0f);
    float* b1 = note.bufferA.data();
    float* b2 = note.bufferB.data();
    make(b1);
    std::fill(b2, b2 + L, 0.0f);
    int i1 = 0, i2 = D;
    float c = 1.0f, s = -1.0f / D;
    float g = scale * note.envelope.valueAt(0.0f);
    const float gStep = (scale * note.envelope.valueAt(total / rate) - g) / total;
    for (int k = 0; k < total; ++k) {
        if (i1 == L) make(b1), i1 = 0, c = 1.0f, s = -s;
        if (i2 == L) make(b2), i2 = 0, c = 0.0f, s = -s;
        out[k] += g * ((1 - c) * b1[i1] + c * b2[i2]);
        g += gStep;
        c += s;
        ++i1;
        ++i2;
    }
    return out;
}

}  // namespace

TEST(NoiseSpectrum, RenderMatchesThePlainOverlapAdd) {
    const float positions[4] = {0.2f, 0.25f, 0.3f, 0.35f};
    using Kernel = InverseRealFFT::Kernel;
    for (Kernel kernel : {Kernel::Reference, Kernel::Avx2, Kernel::Avx512})
        for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
            if (!InverseRealFFT::runs(kernel)) continue;
            SCOPED_TRACE(testing::Message() << rate << " kernel " << static_cast<int>(kernel));
            const int total = 3000;
            const std::vector<float> want = referenceNoise(rate, total, positions);
            NoiseNote note(rate);
            note.scratch.kernel = kernel;
            std::vector<float> got(total, 0.0f);
            note.render(got.data(), total, 0.0f, positions);
            float energy = 0.0f;
            for (int k = 0; k < total; ++k) {
                ASSERT_NEAR(got[k], want[k], 1e-6) << k;
                energy += got[k] * got[k];
            }
            EXPECT_GT(energy, 0.0f);
        }
}

TEST(NoiseSpectrum, RenderIsTheSameInAnyBlockSplit) {
    // The block gain ramps per block, so a flat envelope makes splits comparable.
    const float positions[4] = {0.2f, 0.25f, 0.3f, 0.35f};
    auto renderSplit = [&](const std::vector<int>& blocks) {
        NoiseNote note(44100.0f);
        note.envelope.clear();
        note.envelope.addPoint(0.0f, 1.0f);
        std::vector<float> out;
        for (int n : blocks) {
            std::vector<float> part(n, 0.0f);
            note.render(part.data(), n, 0.0f, positions);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    const std::vector<float> whole = renderSplit({4096});
    std::vector<int> ones(4096, 1);
    for (const auto& split :
         {std::vector<int>{64, 64, 1000, 2968}, std::vector<int>{1365, 1365, 1366}, ones}) {
        const std::vector<float> parts = renderSplit(split);
        ASSERT_EQ(parts.size(), whole.size());
        for (size_t k = 0; k < whole.size(); ++k)
            ASSERT_NEAR(parts[k], whole[k], 1e-6) << k;
    }
}

TEST(NoiseSpectrum, RenderStartsAFrameEveryHalfWindow) {
    NoiseNote note(44100.0f);
    const float positions[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    std::vector<float> out(1024, 0.0f);
    note.render(out.data(), 1024, 0.0f, positions);
    // The first frame, then new ones at samples 256, 512 and 768: 256 draws each.
    Random expected(2024);
    for (int i = 0; i < 4 * 256; ++i)
        expected.next();
    EXPECT_EQ(note.scratch.random.state(), expected.state());
    EXPECT_EQ(note.stateA, 512);
    EXPECT_EQ(note.stateB, 256);
}

TEST(NoiseSpectrum, RenderIsSilentOutsideTheFrames) {
    NoiseNote note(44100.0f);
    const float before[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    std::vector<float> out(2000, 0.0f);
    note.render(out.data(), 2000, 0.0f, before);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    const float after[4] = {5.0f, 5.0f, 5.0f, 5.0f};
    note.render(out.data(), 2000, 0.0f, after);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);

    // A spectrum without a rate renders nothing rather than dividing by it.
    NoiseNote unset(44100.0f);
    unset.slots[0]->setSampleRate(0.0f);
    const float p[4] = {0.2f, 0.2f, 0.2f, 0.2f};
    unset.render(out.data(), 100, 0.0f, p);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
}

TEST(NoiseSpectrum, RenderAtHighRatesStaysInTheBuffers) {
    for (float rate : {176400.0f, 192000.0f}) {
        NoiseNote note(rate);
        const float p[4] = {0.2f, 0.2f, 0.2f, 0.2f};
        float weights[256];
        for (float& w : weights)
            w = 0.5f;
        std::vector<float> out(5000, 0.0f);
        for (int b = 0; b < 5; ++b)
            note.render(out.data() + 1000 * b, 1000, 0.0f, p, weights);
        EXPECT_LE(note.stateA, 1024);
        EXPECT_LE(note.stateB, 1024);
        float energy = 0.0f;
        for (float v : out)
            energy += v * v;
        EXPECT_GT(energy, 0.0f);
    }
}

TEST(NoiseSpectrum, VectorKernelRendersAsTheReference) {
    using Kernel = InverseRealFFT::Kernel;
    const Kernel kernels[] = {Kernel::Reference, Kernel::Avx2, Kernel::Avx512};
    if (!InverseRealFFT::runs(Kernel::Avx2)) GTEST_SKIP() << "no vector kernel on this CPU";
    struct Case {
        const char* name;
        float rate;
        float x, y;
        float positions[4];  // at note time 0, moving with it
        float envelope[2];   // at 0 s and 3 s
        int block;
        bool weighted;
    };
    const Case cases[] = {
        {"shared positions, single samples",
         44100.0f,
         0.4f,
         0.3f,
         {0.2f, 0.2f, 0.2f, 0.2f},
         {0.5f, 1.0f},
         1,
         false},
        {"unshared, odd blocks, weights",
         44100.0f,
         0.4f,
         0.3f,
         {0.2f, 0.25f, 0.3f, 0.35f},
         {0.5f, 1.0f},
         37,
         true},
        {"corner weights only, engine blocks",
         44100.0f,
         1.0f,
         0.0f,
         {0.2f, 0.25f, 0.3f, 0.35f},
         {1.0f, 0.2f},
         256,
         true},
        {"a slot before its frames",
         48000.0f,
         0.5f,
         1.0f,
         {0.3f, -1.0f, 0.3f, 0.4f},
         {0.5f, 1.0f},
         256,
         false},
        {"blocks beyond a window, 96 kHz",
         96000.0f,
         0.7f,
         0.2f,
         {0.2f, 0.25f, 0.3f, 0.35f},
         {0.5f, 1.0f},
         1500,
         true},
        {"denormal-prone tail", 44100.0f, 0.4f, 0.3f, {0.2f, 0.25f, 0.3f, 0.35f}, {1e-36f, 0.0f}, 100, true},
        // The gain ramp crosses many binades from silence, and steps by more than it holds.
        {"a ramp up from silence",
         44100.0f,
         0.4f,
         0.3f,
         {0.2f, 0.25f, 0.3f, 0.35f},
         {0.0f, 1.0f},
         256,
         false},
        {"a steep ramp", 48000.0f, 0.6f, 0.9f, {0.2f, 0.25f, 0.3f, 0.35f}, {0.0f, 500.0f}, 1500, true},
    };
    float weights[256];
    for (int i = 0; i < 256; ++i)
        weights[i] = i % 5 == 0 ? 0.0f : 0.5f + 0.002f * static_cast<float>(i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> out[3];
        for (int run = 0; run < 3; ++run) {
            if (!InverseRealFFT::runs(kernels[run])) continue;
            NoiseNote note(c.rate);
            note.scratch.kernel = kernels[run];
            note.envelope.clear();
            note.envelope.addPoint(0.0f, c.envelope[0]);
            note.envelope.addPoint(3.0f, c.envelope[1]);
            out[run].assign(6000, 0.0f);
            for (int k = 0; k < 6000; k += c.block) {
                const int n = std::min(c.block, 6000 - k);
                const float t = static_cast<float>(k) / c.rate;
                const float p[4] = {c.positions[0] + t, c.positions[1] + t, c.positions[2] + t,
                                    c.positions[3] + t};
                note.slots[0]->render(out[run].data() + k, n, t, c.x, c.y, p, note.envelope,
                                      note.bufferA.data(), note.stateA, note.bufferB.data(), note.stateB,
                                      *note.slots[1], *note.slots[2], *note.slots[3],
                                      c.weighted ? weights : nullptr, note.scratch);
            }
        }
        float peak = 0.0f;
        for (float v : out[0])
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.0f);
        // The same samples to the bit.
        for (int run = 1; run < 3; ++run) {
            if (out[run].empty()) continue;
            EXPECT_EQ(out[run], out[0]) << "kernel " << run;
        }
    }
}
