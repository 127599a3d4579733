// Breakpoint curve evaluation: one curve stepped block by block, random access, the track reads
// of a full-polyphony harmonic render (12 notes, four spectra of 64 amplitude and 64 frequency
// tracks on shared axes, each track read at the block's start and end), and the harmonic render's
// block morph of a note's four spectra, per partial against many partials at a time.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/RealTime.h"
#include "synth/engine/dsp/OscillatorBank.h"
#include "synth/engine/dsp/SineTable.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseSpectrum.h"
#include "synth/engine/sound/SyntheticSound.h"
#include "synth/engine/sound/Voice.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr float kBlockSeconds = static_cast<float>(kBlock) / kRate;
constexpr int kCurvePoints = 64;
constexpr float kCurveSeconds = 2.0f;

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Points 0..63 over two seconds, slightly uneven spacing and varied values.
void fill(BreakpointCurve& curve, BreakpointCurve* owner, uint32_t seed) {
    for (int i = 0; i < kCurvePoints; ++i) {
        const float x = kCurveSeconds * (static_cast<float>(i) + 0.3f * (i % 3)) / kCurvePoints;
        const float y = static_cast<float>(nextRandom(seed) % 1000) / 1000.0f + 0.5f;
        if (owner) owner->addPoint(x, 1.0f);
        curve.addPoint(x, y);
    }
}

void setRates(benchmark::State& state, double evaluationsPerIteration, double secondsPerIteration) {
    state.counters["evals"] =
        benchmark::Counter(evaluationsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
    if (secondsPerIteration > 0.0)
        state.counters["rtf"] =
            benchmark::Counter(secondsPerIteration, benchmark::Counter::kIsIterationInvariantRate);
}

// One track read once per 256-frame block, wrapping at the curve's end; range(0) != 0 reads
// a track on a shared axis (as 63 of a spectrum's 64 tracks are).
void BM_CurveAdvancing(benchmark::State& state) {
    BreakpointCurve owner;
    BreakpointCurve shared(owner.positions());
    BreakpointCurve own;
    const bool onShared = state.range(0) != 0;
    BreakpointCurve& curve = onShared ? shared : own;
    fill(curve, onShared ? &owner : nullptr, 7);
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.valueAt(t));
        t += kBlockSeconds;
        if (t > kCurveSeconds + 0.1f) t = -0.05f;
    }
    setRates(state, 1.0, kBlockSeconds);
}
BENCHMARK(BM_CurveAdvancing)->Arg(0)->Arg(1)->ArgName("shared");

// Positions anywhere on the curve (and a little beyond both ends), in no order.
void BM_CurveRandomAccess(benchmark::State& state) {
    BreakpointCurve curve;
    fill(curve, nullptr, 11);
    std::vector<float> xs(4096);
    uint32_t seed = 5;
    for (float& x : xs)
        x = static_cast<float>(nextRandom(seed)) / 16777216.0f * (kCurveSeconds + 0.2f) - 0.1f;
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(curve.valueAt(xs[k]));
        k = (k + 1) & (xs.size() - 1);
    }
    setRates(state, 1.0, 0.0);
}
BENCHMARK(BM_CurveRandomAccess);

// The tracks of one spectrum, allocated one by one as a spectrum does.
struct Tracks {
    std::unique_ptr<BreakpointCurve> amplitude[64];
    std::unique_ptr<BreakpointCurve> frequency[64];

    explicit Tracks(uint32_t seed) {
        amplitude[0] = std::make_unique<BreakpointCurve>();
        frequency[0] = std::make_unique<BreakpointCurve>();
        for (int i = 1; i < 64; ++i) {
            amplitude[i] = std::make_unique<BreakpointCurve>(amplitude[0]->positions());
            frequency[i] = std::make_unique<BreakpointCurve>(frequency[0]->positions());
        }
        for (int k = 0; k < kCurvePoints; ++k) {
            const float x = kCurveSeconds * (static_cast<float>(k) + 0.3f * (k % 3)) / kCurvePoints;
            amplitude[0]->addPoint(x, 0.0f);
            frequency[0]->addPoint(x, 0.0f);
            for (int i = 0; i < 64; ++i) {
                BreakpointCurve& a = *amplitude[i];
                BreakpointCurve& f = *frequency[i];
                const float level = 0.1f + static_cast<float>(nextRandom(seed) % 1000) / 1100.0f;
                const float ratio =
                    static_cast<float>(i + 1) + static_cast<float>(nextRandom(seed) % 100) / 1000.0f;
                if (i == 0) {
                    a.setValueAt(k, level);
                    f.setValueAt(k, ratio);
                } else {
                    a.addPoint(x, level);
                    f.addPoint(x, ratio);
                }
            }
        }
    }
};

// Per block and note: every partial's four amplitude and four frequency tracks at the block's
// start and end, as the harmonic render reads them. rtf is for the reads alone.
void BM_CurveRenderReads(benchmark::State& state) {
    constexpr int kNotes = 12;
    std::vector<std::unique_ptr<Tracks>> spectra;
    for (int s = 0; s < kNotes * 4; ++s)
        spectra.push_back(std::make_unique<Tracks>(100u + s));
    float t[kNotes];
    for (int n = 0; n < kNotes; ++n)
        t[n] = 0.01f * n;
    const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
    for (auto _ : state) {
        float sum = 0.0f;
        for (int n = 0; n < kNotes; ++n) {
            const float start[4] = {t[n], t[n], t[n], t[n]};
            const float endTime = t[n] + kBlockSeconds;
            const float end[4] = {endTime, endTime, endTime, endTime};
            const std::unique_ptr<Tracks>* s = &spectra[4 * n];
            for (int j = 0; j < 64; ++j) {
                sum += morphFourCurves(weights[0], start, *s[0]->amplitude[j], *s[1]->amplitude[j],
                                       *s[2]->amplitude[j], *s[3]->amplitude[j], weights[1], weights[2],
                                       weights[3]);
                sum += morphFourCurves(weights[0], end, *s[0]->amplitude[j], *s[1]->amplitude[j],
                                       *s[2]->amplitude[j], *s[3]->amplitude[j], weights[1], weights[2],
                                       weights[3]);
                sum += morph4At(0.3f, start, *s[0]->frequency[j], *s[1]->frequency[j], *s[2]->frequency[j],
                                *s[3]->frequency[j], 0.6f);
                sum += morph4At(0.3f, end, *s[0]->frequency[j], *s[1]->frequency[j], *s[2]->frequency[j],
                                *s[3]->frequency[j], 0.6f);
            }
            t[n] = endTime > kCurveSeconds ? 0.0f : endTime;
        }
        benchmark::DoNotOptimize(sum);
    }
    setRates(state, kNotes * 64 * 16.0, kBlockSeconds);
}
BENCHMARK(BM_CurveRenderReads);

// One note's four spectra as a note start makes them: four slots of 64 partials and two
// multisamples, morphed for a note between them.
struct NoteSpectra {
    std::unique_ptr<Voice> slots[4];
    HarmonicSpectrum harmonics[4];
    NoiseSpectrum noise[4];
    BreakpointCurve pitch, envelope;
    float phases[64] = {};

    explicit NoteSpectra(int partials) {
        for (int s = 0; s < 4; ++s) {
            SyntheticSound sound;
            sound.partials = 64;
            sound.slope = 0.8f + 0.1f * s;
            sound.evenLevel = 0.5f + 0.15f * s;
            sound.sustainTime = 3600.0f;
            slots[s] = std::make_unique<Voice>();
            slots[s]->setSampleRate(kRate);
            sound.fillVoice(*slots[s], 2);
            slots[s]->selectMultisample(370.0f, 0.7f, harmonics[s], noise[s], partials, false);
        }
        pitch.addPoint(0.0f, 370.0f);
        envelope.addPoint(0.0f, 0.8f);
    }
};

// HarmonicSpectrum::render of one note on blocks of range(2) frames (1 leaves the oscillators
// almost nothing to do, so the figure is the morph's), per partial (kernel 0), eight (1) or
// sixteen (2) partials at a time, range(1) partials; rtf counts 256-frame blocks, the engine's
// sub-block.
void BM_HarmonicMorph(benchmark::State& state) {
    NoteSpectra note(static_cast<int>(state.range(1)));
    using Kernel = HarmonicSpectrum::MorphKernel;
    const Kernel kernels[] = {Kernel::PerPartial, Kernel::Avx2, Kernel::Avx512};
    note.harmonics[0].setMorphKernel(kernels[state.range(0)]);
    const int n = static_cast<int>(state.range(2));
    std::vector<float> out(n, 0.0f);
    const float levels[4] = {1.0f, 0.8f, 0.9f, 0.7f};
    float t = 0.1f;
    for (auto _ : state) {
        const float start[4] = {t, t * 0.98f, t * 1.02f, t + 0.01f};
        const float end[4] = {t + kBlockSeconds, t * 0.98f + kBlockSeconds, t * 1.02f + kBlockSeconds,
                              t + 0.01f + kBlockSeconds};
        note.harmonics[0].render(out.data(), n, t, t + kBlockSeconds, 0.4f, 0.6f, levels, start, end,
                                 note.pitch, note.envelope, note.phases, note.harmonics[1], note.harmonics[2],
                                 note.harmonics[3], nullptr);
        t += kBlockSeconds;
        if (t > 3000.0f) t = 0.1f;
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTimeFactor(state, kBlock, kRate);
}
BENCHMARK(BM_HarmonicMorph)
    ->ArgsProduct({{0, 1, 2}, {49, 64}, {1, 256}})
    ->ArgNames({"kernel", "partials", "frames"});

// The oscillator bank's share of BM_HarmonicMorph: range(0) sounding partials added one by one
// and rendered on blocks of range(1) frames, as the render does after its morph.
void BM_HarmonicMorphBankShare(benchmark::State& state) {
    const int partials = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    SineTable sine;
    std::vector<float> out(n, 0.0f);
    float phases[64] = {};
    for (auto _ : state) {
        OscillatorBank bank;
        for (int j = 0; j < partials; ++j)
            bank.add(j, phases[j], 1.7f * static_cast<float>(j + 1), 0.0f, 0.01f, 1e-7f);
        bank.render(out.data(), n, sine, phases, true);
        benchmark::DoNotOptimize(out.data());
    }
    reportRealTimeFactor(state, kBlock, kRate);
}
BENCHMARK(BM_HarmonicMorphBankShare)->ArgsProduct({{49, 64}, {1, 256}})->ArgNames({"partials", "frames"});

}  // namespace
