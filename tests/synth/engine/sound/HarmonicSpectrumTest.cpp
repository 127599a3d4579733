#include "synth/engine/sound/HarmonicSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/StreamFixtures.h"
#include "synth/engine/sound/DataStream.h"

namespace {

constexpr int kPartials = HarmonicSpectrum::kPartials;

// An ".fnh" body: every amplitude record repeats the first n positions of the amplitude axis,
// every frequency record those of the frequency axis.
struct FnhFields {
    float basePitch = 220.0f;
    std::vector<float> ampAxis;
    std::vector<std::vector<float>> amp = std::vector<std::vector<float>>(kPartials);
    std::vector<float> freqAxis;
    std::vector<std::vector<float>> freq = std::vector<std::vector<float>>(kPartials);
};

ByteBuilder fnhBytes(const FnhFields& f) {
    ByteBuilder b;
    b.float32(f.basePitch);
    for (int i = 0; i < kPartials; ++i)
        b.curve(std::vector<float>(f.ampAxis.begin(), f.ampAxis.begin() + f.amp[i].size()), f.amp[i]);
    for (int i = 0; i < kPartials; ++i)
        b.curve(std::vector<float>(f.freqAxis.begin(), f.freqAxis.begin() + f.freq[i].size()), f.freq[i]);
    return b;
}

// Already in loaded form: last amplitudes 0, frequencies near their partial; partials 9.. empty.
FnhFields tidyFields() {
    FnhFields f;
    f.ampAxis = {0.01f, 0.1f, 0.25f, 0.5f};
    f.freqAxis = {0.01f, 0.3f, 0.5f};
    for (int i = 0; i < 8; ++i) {
        const float h = static_cast<float>(i + 1);
        f.amp[i] = {0.5f / h, 0.25f / h, 0.125f / h, 0.0f};
        f.freq[i] = {h, h * 1.01f, h * 0.99f};
    }
    return f;
}

bool readFrom(HarmonicSpectrum& spectrum, const ByteBuilder& bytes) {
    DataStream stream;
    if (!openOn(stream, bytes)) return false;
    const bool ok = spectrum.read(stream);
    stream.close();
    return ok;
}

std::vector<uint8_t> bytesOf(const HarmonicSpectrum& spectrum) {
    return captureWrite([&](DataStream& s) { return spectrum.write(s); });
}

// Owners first, then the sharing tracks, as the editor adds points.
void addPartialPoint(HarmonicSpectrum& s, float time, const std::vector<float>& amps,
                     const std::vector<float>& freqs) {
    s.amplitudeCurve(1)->addPoint(time, amps[0]);
    for (int h = 2; h <= kPartials; ++h)
        s.amplitudeCurve(h)->addPoint(time, amps[h - 1]);
    s.frequencyCurve(1)->addPoint(time, freqs[0]);
    for (int h = 2; h <= kPartials; ++h)
        s.frequencyCurve(h)->addPoint(time, freqs[h - 1]);
}

}  // namespace

TEST(HarmonicSpectrum, FileRoundTripIsByteExact) {
    const ByteBuilder bytes = fnhBytes(tidyFields());
    HarmonicSpectrum spectrum;
    ASSERT_TRUE(readFrom(spectrum, bytes));
    EXPECT_EQ(hexBytes(bytesOf(spectrum)), bytes.hex());
    EXPECT_FLOAT_EQ(spectrum.duration(), 0.5f);
    EXPECT_EQ(spectrum.amplitudeCurve(3)->count(), 4);
    EXPECT_EQ(spectrum.amplitudeCurve(9)->count(), 0);
    EXPECT_EQ(spectrum.amplitudeCurve(0), nullptr);
    EXPECT_EQ(spectrum.frequencyCurve(65), nullptr);

    HarmonicSpectrum empty;
    EXPECT_EQ(bytesOf(empty).size(), 516u);
}

TEST(HarmonicSpectrum, ReadFixesUpStoredValues) {
    FnhFields f = tidyFields();
    f.basePitch = 0.0f;
    f.amp[0] = {0.5f, 0.4f, 0.3f, 0.2f};  // last value not 0
    f.freq[0] = {2.5f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    f.freq[1] = {2.0f, 0.5f, 3.0f};
    HarmonicSpectrum s;
    ASSERT_TRUE(readFrom(s, fnhBytes(f)));
    EXPECT_FLOAT_EQ(s.basePitch(), 261.63f);
    const BreakpointCurve& a1 = *s.amplitudeCurve(1);
    const BreakpointCurve& f1 = *s.frequencyCurve(1);
    EXPECT_EQ(f1.valueAtIndex(0), 1.0f);  // 2.5 strays: held at 1, muted
    EXPECT_EQ(a1.valueAtIndex(0), 0.0f);
    EXPECT_EQ(f1.valueAtIndex(1), 2.0f);  // the bound itself stays
    EXPECT_EQ(a1.valueAtIndex(1), 0.4f);
    EXPECT_EQ(f1.valueAtIndex(2), 1.0f);  // not a number counts as outside
    EXPECT_EQ(a1.valueAtIndex(2), 0.0f);
    EXPECT_EQ(a1.valueAtIndex(3), 0.0f);  // every partial ends silent
    EXPECT_EQ(s.frequencyCurve(2)->valueAtIndex(1), 2.0f);
    EXPECT_EQ(s.amplitudeCurve(2)->valueAtIndex(1), 0.0f);
}

TEST(HarmonicSpectrum, TrackLongerThanItsAxisIsCut) {
    FnhFields f = tidyFields();
    ByteBuilder b;
    b.float32(f.basePitch);
    b.curve({0.01f, 0.5f}, {0.3f, 0.0f});                         // the axis: 2 points
    b.curve({9.0f, 9.0f, 9.0f, 9.0f}, {0.1f, 0.2f, 0.3f, 0.0f});  // 4 values on it
    for (int i = 2; i < kPartials; ++i)
        b.curve(std::vector<float>{}, std::vector<float>{});
    for (int i = 0; i < kPartials; ++i)
        b.curve(std::vector<float>{}, std::vector<float>{});
    HarmonicSpectrum s;
    ASSERT_TRUE(readFrom(s, b));
    EXPECT_EQ(s.amplitudeCurve(2)->count(), 2);
    EXPECT_EQ(s.amplitudeCurve(2)->valueAtIndex(1), 0.0f);
}

TEST(HarmonicSpectrum, RefusesEveryTruncationAndAbsurdCounts) {
    const ByteBuilder good = fnhBytes(tidyFields());
    for (size_t cut = 0; cut < good.size(); ++cut) {
        HarmonicSpectrum s;
        EXPECT_FALSE(readFrom(s, good.truncated(cut))) << "cut after " << cut;
    }
    for (int32_t count : {-1, 129, 0x7fffffff, static_cast<int32_t>(0x80000000)}) {
        SCOPED_TRACE(count);
        ByteBuilder amp = good;
        amp.patchInt32(4, count);  // partial 1's amplitude record
        HarmonicSpectrum s;
        EXPECT_FALSE(readFrom(s, amp));
        // The last frequency record.
        ByteBuilder freq = fnhBytes(tidyFields());
        size_t at = 4;
        for (int i = 0; i < kPartials; ++i)
            at += 4 + 8 * tidyFields().amp[i].size();
        for (int i = 0; i < kPartials - 1; ++i)
            at += 4 + 8 * tidyFields().freq[i].size();
        freq.patchInt32(at, count);
        EXPECT_FALSE(readFrom(s, freq));
    }
}

TEST(HarmonicSpectrum, NormalizeStartsAndEndsSilent) {
    std::vector<float> amps(kPartials, 0.0f), freqs(kPartials);
    for (int h = 1; h <= kPartials; ++h)
        freqs[h - 1] = static_cast<float>(h);
    amps[0] = 0.5f;
    amps[1] = 0.25f;
    HarmonicSpectrum s;
    addPartialPoint(s, 0.0f, amps, freqs);
    addPartialPoint(s, 0.2f, amps, freqs);
    s.normalize();
    const BreakpointCurve& a1 = *s.amplitudeCurve(1);
    ASSERT_EQ(a1.count(), 3);
    EXPECT_EQ(a1.positionAtIndex(0), 0.0f);
    EXPECT_EQ(a1.valueAtIndex(0), 0.0f);
    EXPECT_FLOAT_EQ(a1.positionAtIndex(1), 0.01f);
    EXPECT_EQ(a1.valueAtIndex(1), 0.5f);
    EXPECT_FLOAT_EQ(a1.positionAtIndex(2), 0.21f);
    EXPECT_EQ(a1.valueAtIndex(2), 0.0f);  // ends silent
    EXPECT_EQ(s.amplitudeCurve(2)->valueAtIndex(1), 0.25f);
    EXPECT_EQ(s.frequencyCurve(2)->count(), 3);
    EXPECT_EQ(s.frequencyCurve(2)->valueAtIndex(0), 2.0f);
    EXPECT_EQ(s.sumCurve().count(), 3);
    EXPECT_FLOAT_EQ(s.sumCurve().valueAtIndex(1), 0.75f);

    // A first point after 0 reads 0 at 0, so the start is left alone.
    HarmonicSpectrum late;
    addPartialPoint(late, 0.005f, amps, freqs);
    addPartialPoint(late, 0.2f, amps, freqs);
    late.normalize();
    EXPECT_EQ(late.amplitudeCurve(1)->count(), 2);
    EXPECT_EQ(late.amplitudeCurve(1)->positionAtIndex(0), 0.005f);
}

TEST(HarmonicSpectrum, NormalizeOnAFullAxisMutesTheFirstPoint) {
    std::vector<float> amps(kPartials, 0.1f), freqs(kPartials);
    for (int h = 1; h <= kPartials; ++h)
        freqs[h - 1] = static_cast<float>(h);
    HarmonicSpectrum s;
    for (int k = 0; k < 128; ++k)
        addPartialPoint(s, 0.01f * k, amps, freqs);
    s.normalize();
    for (int h : {1, 2, 64}) {
        const BreakpointCurve& a = *s.amplitudeCurve(h);
        ASSERT_EQ(a.count(), 128);
        EXPECT_FLOAT_EQ(a.positionAtIndex(0), 0.01f);
        EXPECT_EQ(a.valueAtIndex(0), 0.0f);
        EXPECT_EQ(a.valueAtIndex(1), 0.1f);
        EXPECT_EQ(a.valueAtIndex(127), 0.0f);
    }
}

TEST(HarmonicSpectrum, BrightnessRollsOffAboveTheThreshold) {
    std::vector<float> amps(kPartials, 1.0f), freqs(kPartials);
    for (int h = 1; h <= kPartials; ++h)
        freqs[h - 1] = static_cast<float>(h);
    HarmonicSpectrum s;
    addPartialPoint(s, 0.1f, amps, freqs);
    s.setBasePitch(500.0f);
    s.applyBrightness(1000.0f);
    EXPECT_EQ(s.amplitudeCurve(1)->valueAtIndex(0), 1.0f);
    EXPECT_NEAR(s.amplitudeCurve(2)->valueAtIndex(0), std::pow(0.125, 0.125), 1e-6);
    EXPECT_NEAR(s.amplitudeCurve(3)->valueAtIndex(0), std::pow(0.125, std::log2(1500.0 / 1000.0) + 0.125),
                1e-6);
    for (int h = 4; h <= kPartials; ++h)
        EXPECT_EQ(s.amplitudeCurve(h)->valueAtIndex(0), 0.0f) << h;
}

TEST(HarmonicSpectrum, FlattenAndCopy) {
    HarmonicSpectrum s;
    ASSERT_TRUE(readFrom(s, fnhBytes(tidyFields())));
    s.flatten();
    for (int h : {1, 5, 64}) {
        const BreakpointCurve& f = *s.frequencyCurve(h);
        ASSERT_EQ(f.count(), 2);
        EXPECT_EQ(f.positionAtIndex(0), 0.0f);
        EXPECT_EQ(f.positionAtIndex(1), 0.5f);
        EXPECT_EQ(f.valueAtIndex(0), static_cast<float>(h));
        EXPECT_EQ(f.valueAtIndex(1), static_cast<float>(h));
    }
    HarmonicSpectrum copy;
    copy.setPartialCount(7);
    copy.copyFrom(s);
    EXPECT_EQ(bytesOf(copy), bytesOf(s));
    EXPECT_EQ(copy.partialCount(), 7);  // not copied
}

TEST(HarmonicSpectrum, MergeAndMorphAtTheCorners) {
    HarmonicSpectrum corners[4];
    for (int c = 0; c < 4; ++c) {
        FnhFields f = tidyFields();
        for (auto& track : f.amp)
            for (float& v : track)
                v *= static_cast<float>(c + 1);
        ASSERT_TRUE(readFrom(corners[c], fnhBytes(f)));
    }
    std::vector<float> positions(HarmonicSpectrum::kMergePositions), records(HarmonicSpectrum::kMergeRecords);
    std::vector<int> counts(HarmonicSpectrum::kMergeCounts);
    HarmonicSpectrum::merge(corners[0], corners[1], corners[2], corners[3], positions.data(), records.data(),
                            counts.data());
    const float pads[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        HarmonicSpectrum note;
        note.morph4(positions.data(), records.data(), counts.data(), pads[c][0], pads[c][1], 330.0f, 8);
        EXPECT_EQ(note.partialCount(), 8);
        EXPECT_EQ(note.basePitch(), 330.0f);
        for (float t : {0.01f, 0.1f, 0.2f, 0.4f})
            EXPECT_FLOAT_EQ(note.amplitudeCurve(2)->valueAt(t), corners[c].amplitudeCurve(2)->valueAt(t))
                << t;
        EXPECT_FLOAT_EQ(note.frequencyCurve(3)->valueAt(0.3f), 3.03f);
    }
}

// ---- The oscillator bank -------------------------------------------------------------------

namespace {

struct BankSetup {
    HarmonicSpectrum slots[4];
    BreakpointCurve pitch, envelope;
    float phases[kPartials] = {};
    float levels[4] = {1.0f, 0.8f, 0.6f, 0.4f};
    float x = 0.3f, y = 0.6f;
};

// Four random spectra of 64 partials between 0 and 1 s, rendered at base pitch 220 Hz.
void fillBank(BankSetup& b, unsigned seed, float rate = 44100.0f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto& s : b.slots) {
        for (int k = 0; k < 6; ++k) {
            std::vector<float> amps(kPartials), freqs(kPartials);
            for (int h = 1; h <= kPartials; ++h) {
                amps[h - 1] = 0.3f * unit(random) / static_cast<float>(h);
                freqs[h - 1] = static_cast<float>(h) * (1.0f + 0.004f * (unit(random) - 0.5f));
            }
            addPartialPoint(s, 0.2f * k, amps, freqs);
        }
        s.setBasePitch(220.0f);
        s.setSampleRate(rate);
    }
    b.slots[0].setPartialCount(kPartials);
    b.pitch.addPoint(0.0f, 220.0f);
    b.pitch.addPoint(1.0f, 226.0f);
    b.envelope.addPoint(0.0f, 0.2f);
    b.envelope.addPoint(1.0f, 0.9f);
}

float flushed(float v) {
    return std::fabs(v) < 1e-11f ? 0.0f : v;
}

struct Partial {
    int slot;
    float f0, f1, a0, a1;
};

// The bank written out plainly: groups of four sample by sample, the rest one by one, last first.
void referenceRender(float* out, int n, float t0, float t1, const float* sp, const float* ep, BankSetup& b,
                     const BreakpointCurve* shaping, const SineTable& sine) {
    HarmonicSpectrum& A = b.slots[0];
    const float R = A.sampleRate(), N = 0.5f * R, H = 0.3f * R;
    const float x = b.x, y = b.y;
    const float kA = b.levels[0] * (1 - x) * (1 - y), kB = b.levels[1] * x * (1 - y);
    const float kC = b.levels[2] * (1 - x) * y, kD = b.levels[3] * x * y;
    const float I0 = b.pitch.valueAt(t0) / A.basePitch(), I1 = b.pitch.valueAt(t1) / A.basePitch();
    const float E0 = b.envelope.valueAt(t0), E1 = b.envelope.valueAt(t1);
    std::vector<Partial> list;
    for (int j = 0; j < A.partialCount(); ++j) {
        const BreakpointCurve* a[4];
        const BreakpointCurve* f[4];
        for (int s = 0; s < 4; ++s) {
            a[s] = b.slots[s].amplitudeCurve(j + 1);
            f[s] = b.slots[s].frequencyCurve(j + 1);
        }
        if (a[0]->isCleared() && a[1]->isCleared() && a[2]->isCleared() && a[3]->isCleared()) continue;
        float a0 = E0 * morphFourCurves(kA, sp, *a[0], *a[1], *a[2], *a[3], kB, kC, kD);
        float a1 = E1 * morphFourCurves(kA, ep, *a[0], *a[1], *a[2], *a[3], kB, kC, kD);
        if (a0 < 3e-5f && a1 < 3e-5f) continue;
        const float f0 = I0 * A.basePitch() * morph4At(x, sp, *f[0], *f[1], *f[2], *f[3], y);
        if (f0 <= 0 || f0 >= N) continue;
        if (f0 > H) {
            a0 *= 1 - (f0 - H) / (N - H);
            a1 *= 1 - (f0 - H) / (N - H);
        }
        float f1 = I1 * A.basePitch() * morph4At(x, ep, *f[0], *f[1], *f[2], *f[3], y);
        if (f1 == 0) f1 = f0;
        if (shaping) {
            a0 *= shaping->valueAt(f0 * 4.5351473e-5f);
            a1 *= shaping->valueAt(f1 * 4.5351473e-5f);
        }
        list.push_back({j, f0, f1, a0, a1});
    }
    auto renderOne = [&](const Partial& p, int i, float& phase, float& inc, float incStep, float& amp,
                         float ampStep) {
        phase += inc;
        if (phase >= 200) phase -= 200;
        inc += incStep;
        amp += ampStep;
        out[i] += amp * sine.lookup(phase);
    };
    struct State {
        float phase, inc, incStep, amp, ampStep;
    };
    auto start = [&](const Partial& p) {
        const float k = 200 / R;
        const float inc = flushed(p.f0 * k);
        return State{b.phases[p.slot], inc, flushed((p.f1 * k - inc) / n), p.a0, flushed((p.a1 - p.a0) / n)};
    };
    const size_t groups = list.size() / 4;
    for (size_t g = 0; g < groups; ++g) {
        State st[4];
        for (int q = 0; q < 4; ++q)
            st[q] = start(list[4 * g + q]);
        for (int i = 0; i < n; ++i)
            for (int q = 0; q < 4; ++q)
                renderOne(list[4 * g + q], i, st[q].phase, st[q].inc, st[q].incStep, st[q].amp,
                          st[q].ampStep);
        for (int q = 0; q < 4; ++q)
            b.phases[list[4 * g + q].slot] = st[q].phase;
    }
    for (size_t r = list.size(); r > groups * 4; --r) {
        const Partial& p = list[r - 1];
        State st = start(p);
        for (int i = 0; i < n; ++i)
            renderOne(p, i, st.phase, st.inc, st.incStep, st.amp, st.ampStep);
        b.phases[p.slot] = st.phase;
    }
}

void renderBank(float* out, int n, float t0, float t1, const float* sp, const float* ep, BankSetup& b,
                const BreakpointCurve* shaping) {
    b.slots[0].render(out, n, t0, t1, b.x, b.y, b.levels, sp, ep, b.pitch, b.envelope, b.phases, b.slots[1],
                      b.slots[2], b.slots[3], shaping);
}

}  // namespace

TEST(HarmonicSpectrum, RenderMatchesThePlainFormula) {
    BreakpointCurve formant;
    formant.addPoint(0.0f, 1.0f);
    formant.addPoint(0.5f, 0.25f);
    SineTable sine;
    // The wide kernel where the CPU has one, and the SSE2 kernel on every machine.
    for (bool wide : {true, false})
        for (bool shaped : {false, true}) {
            for (int partials : {64, 61, 3}) {
                SCOPED_TRACE(testing::Message()
                             << "wide " << wide << " shaped " << shaped << " partials " << partials);
                BankSetup fast, plain;
                fillBank(fast, 11);
                fillBank(plain, 11);
                fast.slots[0].setWideKernel(wide);
                fast.slots[0].setPartialCount(partials);
                plain.slots[0].setPartialCount(partials);
                const BreakpointCurve* shaping = shaped ? &formant : nullptr;
                float t = 0.05f;
                for (int n : {256, 100, 1, 37, 256, 600}) {
                    const float dt = static_cast<float>(n) / 44100.0f;
                    const float sp[4] = {t, t * 0.9f, t * 1.1f, t + 0.01f};
                    const float ep[4] = {t + dt, t * 0.9f + dt, t * 1.1f + dt, t + 0.01f + dt};
                    std::vector<float> got(n, 0.25f), want(n, 0.25f);  // the bank adds
                    renderBank(got.data(), n, t, t + dt, sp, ep, fast, shaping);
                    referenceRender(want.data(), n, t, t + dt, sp, ep, plain, shaping, sine);
                    for (int i = 0; i < n; ++i)
                        ASSERT_NEAR(got[i], want[i], 1e-5) << "n " << n << " sample " << i;
                    for (int j = 0; j < kPartials; ++j)
                        ASSERT_NEAR(fast.phases[j], plain.phases[j], 1e-3) << j;
                    t += dt;
                }
            }
        }
}

TEST(HarmonicSpectrum, RenderEdgesOfTheBand) {
    const float rate = 44100.0f;
    auto singlePartial = [&](float frequency, float* phase, std::vector<float>& out) {
        BankSetup b;
        for (auto& s : b.slots) {
            s.amplitudeCurve(1)->addPoint(0.0f, 1.0f);
            s.frequencyCurve(1)->addPoint(0.0f, 1.0f);
            s.setBasePitch(frequency);
            s.setSampleRate(rate);
        }
        b.slots[0].setPartialCount(1);
        b.pitch.addPoint(0.0f, frequency);
        b.envelope.addPoint(0.0f, 1.0f);
        b.x = 0.0f;
        b.y = 0.0f;
        b.phases[0] = *phase;
        const float p[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        renderBank(out.data(), static_cast<int>(out.size()), 0.5f, 0.6f, p, p, b, nullptr);
        *phase = b.phases[0];
    };
    // At Nyquist: skipped, phase kept.
    std::vector<float> out(64, 0.0f);
    float phase = 17.0f;
    singlePartial(0.5f * rate, &phase, out);
    EXPECT_EQ(phase, 17.0f);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
    // At 0.35 R: scaled by 0.75.
    phase = 0.0f;
    singlePartial(0.35f * rate, &phase, out);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.75f, 0.01f);
    EXPECT_LE(peak, 0.75f + 1e-6f);
    // The phase advances by n f 200 / R modulo 200.
    std::vector<float> block(1000, 0.0f);
    phase = 3.0f;
    singlePartial(1000.0f, &phase, block);
    EXPECT_NEAR(phase, std::fmod(3.0 + 1000.0 * 1000.0 * 200.0 / rate, 200.0), 2e-3);
}

TEST(HarmonicSpectrum, RenderStaysInTheTableForWildInput) {
    // End frequencies far above the rate or negative, junk phases, a zero base pitch: no read
    // outside the wavetable, and finite output.
    for (bool wide : {true, false})
        for (float endPitch : {5.0e5f, -3000.0f, std::numeric_limits<float>::quiet_NaN()}) {
            SCOPED_TRACE(testing::Message() << "wide " << wide << " end pitch " << endPitch);
            BankSetup b;
            fillBank(b, 5);
            b.slots[0].setWideKernel(wide);
            b.pitch.clear();
            b.pitch.addPoint(0.1f, 220.0f);
            b.pitch.addPoint(0.2f, endPitch);
            for (int j = 0; j < kPartials; ++j)
                b.phases[j] = j % 2 ? -7.0f : 1.0e9f;
            std::vector<float> out(512, 0.0f);
            const float sp[4] = {0.1f, 0.1f, 0.1f, 0.1f}, ep[4] = {0.2f, 0.2f, 0.2f, 0.2f};
            renderBank(out.data(), 512, 0.1f, 0.2f, sp, ep, b, nullptr);
            float energy = 0.0f;
            for (float v : out) {
                ASSERT_TRUE(std::isfinite(v));
                energy += v * v;
            }
            EXPECT_GT(energy, 0.0f);
            int rendered = 0;
            for (float p : b.phases)
                rendered += (p >= 0.0f && p < 200.0f);
            EXPECT_GT(rendered, 0);
        }
    BankSetup b;
    fillBank(b, 6);
    b.slots[0].setBasePitch(0.0f);
    std::vector<float> out(64, 0.0f);
    const float p[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    renderBank(out.data(), 64, 0.1f, 0.2f, p, p, b, nullptr);
    for (float v : out)
        EXPECT_EQ(v, 0.0f);
}

namespace {

// Four random spectra with the morph's awkward partials: silent and nearly silent ones, a track
// of its own count (scalar path), tracks without points in one slot or all four, a value that is
// not a number behind a zero weight, and partials above the fade start and beyond Nyquist.
void fillAwkwardBank(BankSetup& b, float rate, float basePitch) {
    fillBank(b, 23, rate);
    for (int s = 0; s < 4; ++s) {
        HarmonicSpectrum& spectrum = b.slots[s];
        spectrum.setBasePitch(basePitch);
        const int n = spectrum.amplitudeCurve(1)->count();
        for (int k = 0; k < n; ++k) {
            spectrum.amplitudeCurve(5)->setValueAt(k, 0.0f);
            spectrum.amplitudeCurve(6)->setValueAt(k, 1e-6f);
            spectrum.amplitudeCurve(30)->setValueAt(k, 1e-4f + 1e-12f * static_cast<float>(k));
        }
        spectrum.amplitudeCurve(12)->clear();
        spectrum.frequencyCurve(12)->clear();
    }
    b.slots[3].amplitudeCurve(9)->removePoint(5);
    b.slots[2].frequencyCurve(20)->removePoint(0);
    b.slots[1].amplitudeCurve(11)->clear();
    b.slots[1].frequencyCurve(14)->clear();
    // Zero frequency sides, which the blends at the pad's edges pass over.
    b.slots[0].frequencyCurve(15)->clear();
    b.slots[2].frequencyCurve(17)->clear();
    b.slots[3].frequencyCurve(17)->clear();
    // Saved phases outside the table start again at 0.
    b.phases[3] = -7.0f;
    b.phases[21] = 1.0e9f;
    b.phases[50] = std::numeric_limits<float>::quiet_NaN();
    // Slot C's weight is 0 in the cases that set levels[2] = 0 or y = 0.
    b.slots[2].amplitudeCurve(16)->setValueAt(2, std::numeric_limits<float>::quiet_NaN());
}

struct MorphCase {
    const char* name;
    float x, y;
    float levelC;
    float rate, basePitch;
    float startPitch, endPitch;  // of the pitch curve: held to 0.77 s, the end from 0.775 s
    bool shaped;
    int partials;
};

}  // namespace

// The vector morphs give the per-partial numbers bit for bit, block after block, also after the
// tracks are edited between blocks.
TEST(HarmonicSpectrum, VectorMorphMatchesThePerPartialMorph) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const MorphCase cases[] = {
        {"inside the pad", 0.3f, 0.6f, 0.6f, 44100.0f, 220.0f, 220.0f, 226.0f, false, 64},
        {"shaped, some partials", 0.3f, 0.6f, 0.6f, 44100.0f, 220.0f, 220.0f, 226.0f, true, 37},
        {"corner A", 0.0f, 0.0f, 0.6f, 44100.0f, 220.0f, 220.0f, 226.0f, false, 64},
        {"corner D", 1.0f, 1.0f, 0.6f, 44100.0f, 220.0f, 220.0f, 226.0f, false, 61},
        {"edges x = 0, y = 1", 0.0f, 1.0f, 0.6f, 44100.0f, 220.0f, 220.0f, 226.0f, true, 64},
        {"edges x = 1, y = 0", 1.0f, 0.0f, 0.6f, 44100.0f, 220.0f, 220.0f, 226.0f, false, 64},
        {"slot C silent", 0.5f, 0.5f, 0.0f, 44100.0f, 220.0f, 220.0f, 226.0f, false, 64},
        {"fade and Nyquist", 0.3f, 0.6f, 0.6f, 22050.0f, 400.0f, 400.0f, 420.0f, false, 64},
        {"end far above the rate", 0.3f, 0.6f, 0.6f, 44100.0f, 220.0f, 220.0f, 5.0e5f, false, 64},
        {"end below zero", 0.7f, 0.2f, 0.6f, 44100.0f, 220.0f, 220.0f, -3000.0f, true, 64},
        {"end not a number", 0.7f, 0.2f, 0.6f, 44100.0f, 220.0f, 220.0f, nan, false, 64},
        {"increments that flush", 0.3f, 0.6f, 0.6f, 44100.0f, 220.0f, 1e-9f, 1e-9f, false, 3},
    };
    BreakpointCurve formant;
    formant.addPoint(0.0f, 1.0f);
    formant.addPoint(0.3f, 0.25f);
    using Kernel = HarmonicSpectrum::MorphKernel;
    for (Kernel kernel : {Kernel::Avx2, Kernel::Avx512})
        for (const MorphCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", kernel " << static_cast<int>(kernel));
            BankSetup vector, plain;
            for (BankSetup* b : {&vector, &plain}) {
                fillAwkwardBank(*b, c.rate, c.basePitch);
                b->x = c.x;
                b->y = c.y;
                b->levels[2] = c.levelC;
                b->pitch.clear();
                b->pitch.addPoint(0.0f, c.startPitch);
                b->pitch.addPoint(0.77f, c.startPitch);
                b->pitch.addPoint(0.775f, c.endPitch);
                b->slots[0].setPartialCount(c.partials);
            }
            vector.slots[0].setMorphKernel(kernel);
            plain.slots[0].setMorphKernel(Kernel::PerPartial);
            const BreakpointCurve* shaping = c.shaped ? &formant : nullptr;
            // Before the first point, on it, between points, past the last; blocks of 1, odd, and
            // longer than the bank's chunk.
            const float starts[] = {-0.05f, 0.0f, 0.13f, 0.2f, 0.41f, 0.77f, 1.2f};
            const int lengths[] = {1, 37, 256, 600, 17, 256, 1000};
            for (int k = 0; k < 7; ++k) {
                const float t = starts[k];
                const int n = lengths[k];
                const float dt = static_cast<float>(n) / c.rate;
                const float sp[4] = {t, t * 0.9f, t + 0.2f, 0.0f};
                const float ep[4] = {t + dt, t * 0.9f + dt, t + 0.2f + dt, 0.01f};
                std::vector<float> got(n, 0.125f), want(n, 0.125f);
                renderBank(got.data(), n, t, t + dt, sp, ep, vector, shaping);
                renderBank(want.data(), n, t, t + dt, sp, ep, plain, shaping);
                ASSERT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * n), 0) << "block " << k;
                ASSERT_EQ(std::memcmp(vector.phases, plain.phases, sizeof vector.phases), 0) << "block " << k;
                if (k == 2) {
                    // Edits between blocks, as the editor makes them: values of points the blocks so far
                    // have read, a point, a whole track.
                    for (BankSetup* b : {&vector, &plain}) {
                        b->slots[0].amplitudeCurve(3)->setValueAt(1, 0.9f);
                        b->slots[1].frequencyCurve(4)->setValueAt(1, 4.2f);
                        b->slots[2].amplitudeCurve(1)->movePoint(2, 0.45f, 1);
                        b->slots[3].amplitudeCurve(40)->removePoint(1);
                        b->slots[1].amplitudeCurve(11)->addPoint(0.0f, 0.5f);
                        b->slots[2].amplitudeCurve(25)->clear();
                        b->slots[0].frequencyCurve(26)->clear();
                    }
                }
            }
        }
}

// A stretch can leave an axis out of order; there a position may lie in two segments, and which
// one a read finds depends on where its search starts. The vector morph then reads as the
// per-partial one does, block after block.
TEST(HarmonicSpectrum, VectorMorphFollowsThePerPartialMorphOnAnAxisOutOfOrder) {
    using Kernel = HarmonicSpectrum::MorphKernel;
    for (Kernel kernel : {Kernel::Avx2, Kernel::Avx512}) {
        SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kernel));
        BankSetup vector, plain;
        for (BankSetup* b : {&vector, &plain}) {
            fillBank(*b, 31);
            // Points at 0, 0.2, ..., 1 become 0, 0.69, 0.684, 1.026, ...: 0.686 lies in segments 1 and 3.
            b->slots[0].amplitudeCurve(1)->movePoint(1, 0.69f, 2);
            b->slots[1].frequencyCurve(1)->movePoint(1, 0.69f, 2);
        }
        vector.slots[0].setMorphKernel(kernel);
        plain.slots[0].setMorphKernel(Kernel::PerPartial);
        for (float t : {0.95f, 0.686f, 0.3f, 0.686f}) {
            const int n = 64;
            const float dt = static_cast<float>(n) / 44100.0f;
            const float sp[4] = {t, t, t, t};
            const float ep[4] = {t + dt, t + dt, t + dt, t + dt};
            std::vector<float> got(n, 0.0f), want(n, 0.0f);
            renderBank(got.data(), n, t, t + dt, sp, ep, vector, nullptr);
            renderBank(want.data(), n, t, t + dt, sp, ep, plain, nullptr);
            ASSERT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * n), 0) << "block at " << t;
        }
    }
}
