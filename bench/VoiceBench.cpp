// 48 voices, filters on (and off for comparison), rendered in 1 ms control steps inside 512-frame host
// blocks, each voice's routine in turn or through the voice bank (filters side by side).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "RealTime.h"
#include "loopplayer/engine/voice/OS_VOICE.h"
#include "loopplayer/engine/voice/VoiceBank.h"
#include "tests/support/SampleFixtures.h"

namespace {

constexpr int kVoices = 48;

class VoiceBench : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override {
        hostRate_ = static_cast<float>(state.range(1));
        useBank_ = state.range(3) != 0;
        for (int k = 0; k < 8; ++k)
            samples_.push_back(std::make_unique<TestSample>(88200, k % 4 ? 2 : 1, 120.0f, 44100,
                                                            sineWords(110.0 * (k + 1), 44100.0, 8000.0)));
        for (auto& row : controllers_)
            for (float& x : row)
                x = 1.0f;
        const float filterOn = static_cast<float>(state.range(2));
        for (int v = 0; v < kVoices; ++v) {
            float* key = keys_[v];
            const float values[OS_VOICE::kKeyParameters] = {
                0.1f,        0.9f,         0.2f,         0.8f, 0.3f, 0, (v % 3) == 0 ? 1.0f : 0,
                filterOn,    float(v % 4), float(v % 2), 0.6f, 0.5f, 0, 0,
                float(v % 4)};
            std::copy(values, values + OS_VOICE::kKeyParameters, key);
            voices_[v].start(v, 36 + v, 0.9f, key, &samples_[v % 8]->slot, hostRate_);
        }
        for (auto& o : outputs_)
            o.assign(static_cast<size_t>(state.range(0)), 0.0f);
        for (int c = 0; c < 8; ++c)
            pointers_[c] = outputs_[c].data();
    }
    void TearDown(const benchmark::State&) override { samples_.clear(); }

    // The engine's loop: render up to the next control step, then step every voice.
    void block(long frames) {
        const float step = 44100.0f / hostRate_;
        long offset = 0;
        while (offset < frames) {
            const long n = std::min(static_cast<long>(countdown_), frames - offset);
            if (useBank_) {
                bank_.render(voices_, kVoices, pointers_, offset, n, step, seed_);
            } else {
                for (OS_VOICE& v : voices_)
                    if (v.sounding()) v.renderInto(pointers_ + v.output, offset, n, step, seed_);
            }
            offset += n;
            countdown_ -= static_cast<float>(n);
            if (countdown_ < 1.0f) {
                countdown_ += hostRate_ / 1000.0f;
                for (int v = 0; v < kVoices; ++v)
                    voices_[v].controlStep(keys_[v], controllers_);
            }
        }
    }

protected:
    float hostRate_ = 44100.0f;
    bool useBank_ = false;
    VoiceBank bank_;
    std::vector<std::unique_ptr<TestSample>> samples_;
    OS_VOICE voices_[kVoices];
    float keys_[kVoices][OS_VOICE::kKeyParameters];
    OS_VOICE::Controllers controllers_;
    std::vector<float> outputs_[8];
    float* pointers_[8];
    float countdown_ = 0.0f;
    uint32_t seed_ = CFilter::kNoiseSeedStart;
};

BENCHMARK_DEFINE_F(VoiceBench, Voices)(benchmark::State& state) {
    const long frames = state.range(0);
    for (auto _ : state) {
        block(frames);
        benchmark::DoNotOptimize(pointers_[0][frames - 1]);
    }
    reportRealTimeFactor(state, static_cast<int>(frames), hostRate_);
}
// Direct routines at 44.1 kHz, cubic ones at 48 kHz; filters on, and off for the ratio.
BENCHMARK_REGISTER_F(VoiceBench, Voices)
    ->ArgNames({"block", "rate", "filter", "bank"})
    ->Args({512, 44100, 1, 0})
    ->Args({512, 44100, 1, 1})
    ->Args({512, 48000, 1, 0})
    ->Args({512, 48000, 1, 1})
    ->Args({512, 44100, 0, 0})
    ->Args({512, 44100, 0, 1})
    ->Args({512, 48000, 0, 0})
    ->Args({512, 48000, 0, 1});

}  // namespace
