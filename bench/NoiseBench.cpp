// One note's noise: four slot noise spectra, morphed and overlap-added block by block at
// 44.1 kHz. rtf = seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include "bench/RealTime.h"

#include <memory>
#include <random>
#include <vector>

#include "synth/engine/sound/NoiseScratch.h"
#include "synth/engine/sound/NoiseSpectrum.h"

namespace {

constexpr float kRate = 44100.0f;

// The kernel a benchmark argument names: 0 the reference, 1 AVX2, 2 AVX-512. False (and the
// benchmark skipped) when this CPU lacks it.
bool pickKernel(benchmark::State& state, int64_t arg, InverseRealFFT::Kernel& kernel) {
    using K = InverseRealFFT::Kernel;
    kernel = arg == 0 ? K::Reference : arg == 1 ? K::Avx2 : K::Avx512;
    if (InverseRealFFT::runs(kernel)) return true;
    state.SkipWithError("this CPU lacks the kernel");
    return false;
}

class Noise : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (auto& slot : slots_) {
            slot = std::make_unique<NoiseSpectrum>();
            for (int k = 0; k < 40; ++k) {
                slot->insertFrame(0.05f * static_cast<float>(k));
                BreakpointCurve& band = slot->frameAt(slot->count() - 1)->bandCurve();
                band.clear();
                for (int p = 0; p <= 32; ++p)
                    band.addPoint(static_cast<float>(p) / 32.0f, unit(random));
            }
            slot->updateGrids();
            slot->setSampleRate(kRate);
        }
        scratch_ = std::make_unique<NoiseScratch>();
        scratch_->random.seed(1);
        envelope_.addPoint(0.0f, 0.5f);
        envelope_.addPoint(2.0f, 1.0f);
        for (float& w : weights_)
            w = 0.8f;
    }
    void TearDown(const benchmark::State&) override {
        for (auto& slot : slots_)
            slot.reset();
        scratch_.reset();
    }

    std::unique_ptr<NoiseSpectrum> slots_[4];
    std::unique_ptr<NoiseScratch> scratch_;
    BreakpointCurve envelope_;
    float weights_[256];
    std::vector<float> bufferA_ = std::vector<float>(NoiseSpectrum::kFrameBufferLength);
    std::vector<float> bufferB_ = std::vector<float>(NoiseSpectrum::kFrameBufferLength);
};

// range(0) samples per block; range(1) the kernel (pickKernel).
BENCHMARK_DEFINE_F(Noise, OneNote)(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    if (!pickKernel(state, state.range(1), scratch_->kernel)) return;
    std::vector<float> out(n, 0.0f);
    const float dt = static_cast<float>(n) / kRate;
    float t = 0.05f;
    int stateA = 0, stateB = 0;
    for (auto _ : state) {
        const float positions[4] = {t, t, t, t};
        slots_[0]->render(out.data(), n, t, 0.3f, 0.6f, positions, envelope_, bufferA_.data(), stateA,
                          bufferB_.data(), stateB, *slots_[1], *slots_[2], *slots_[3], weights_, *scratch_);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        t += dt;
        if (t > 1.8f) t = 0.05f;
    }
    reportRealTimeFactor(state, n, kRate);
}
BENCHMARK_REGISTER_F(Noise, OneNote)->ArgsProduct({{64, 256, 1024}, {0, 1, 2}});

// One transform of range(0) points with kernel range(1); rtf counts one transform per half window
// of the 44.1 kHz renderer (256 samples).
void Transform(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    InverseRealFFT::Kernel kernel;
    if (!pickKernel(state, state.range(1), kernel)) return;
    const InverseRealFFT* fft = InverseRealFFT::shared(n);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> input(n), output(n), scratch(n);
    for (float& v : input)
        v = value(random);
    for (auto _ : state) {
        fft->transform(input.data(), output.data(), scratch.data(), kernel);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportRealTimeFactor(state, 256, kRate);
}
BENCHMARK(Transform)->ArgsProduct({{256, 512, 1024}, {0, 1}});  // one transform code for both vector kernels

// One weighted 44.1 kHz frame (phase draws and transform) with kernel range(0).
void Frame(benchmark::State& state) {
    InverseRealFFT::Kernel kernel;
    if (!pickKernel(state, state.range(0), kernel)) return;
    NoiseScratch scratch;
    scratch.random.seed(9);
    NoiseFrame frame;
    for (int p = 0; p <= 16; ++p)
        frame.bandCurve().addPoint(static_cast<float>(p) / 16.0f, 0.05f * static_cast<float>(p % 5));
    frame.updateGrid();
    frame.setSampleRate(kRate);
    std::vector<float> weights(256, 0.7f), output(1024);
    for (auto _ : state) {
        frame.synthesize(output.data(), weights.data(), scratch, kernel);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    reportRealTimeFactor(state, 256, kRate);
}
BENCHMARK(Frame)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
