#include "loopplayer/engine/content/SampleFit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/mpex2/Mpex2.h"

namespace {

class Mpex2Layer final : public StretchLayer {
public:
    long structSize() override { return getMpex2StructSize(); }
    long outputLatency(const StretchParams& p) override {
        return getMpex2OutputLatencyFrames(p.timeRatio, p.pitchFactor, p.thirdFactor, p.mode, p.sampleRate);
    }
    void setSourceFrames(void* state, unsigned long frames) override { mpex2SetSourceFrames(state, frames); }
    long process(const StretchParams& p, long channels, unsigned long* position, long* count, float* left,
                 float* right, void* state) override {
        return mpex2(p.timeRatio, p.pitchFactor, p.thirdFactor, p.mode, p.sampleRate, channels, 1, position,
                     count, left, right, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, state);
    }
    void release(void* state) override { mpex2Release(state); }
};

struct FreeSampleData {
    void operator()(int16_t* data) const { freeSampleData(data); }
};
using SampleData = std::unique_ptr<int16_t, FreeSampleData>;

// Releases and frees the stretch state on every way out of the fit.
class StretchState {
public:
    StretchState(StretchLayer& layer, long size)
        : layer_(layer), block_(size > 0 ? std::calloc(1, static_cast<size_t>(size)) : nullptr) {}
    ~StretchState() {
        if (!block_) return;
        layer_.release(block_);
        std::free(block_);
    }
    StretchState(const StretchState&) = delete;
    StretchState& operator=(const StretchState&) = delete;
    void* get() const { return block_; }

private:
    StretchLayer& layer_;
    void* block_;
};

bool usableFactor(double f) {
    return std::isfinite(f) && f > 0.0;
}

}  // namespace

StretchLayer& mpex2StretchLayer() {
    static Mpex2Layer layer;
    return layer;
}

int16_t* allocateSampleData(long frames, int channels) {
    if (frames < 0 || frames > kMaxFittedFrames || channels < 1 || channels > 2) return nullptr;
    const size_t words = static_cast<size_t>(frames + 3) * static_cast<size_t>(channels);
    auto* block = new (std::nothrow) int16_t[words]();
    return block ? block + 1 : nullptr;
}

void freeSampleData(int16_t* data) {
    if (data) delete[](data - 1);
}

void writeGuardWords(int16_t* data, long frames, int channels) {
    if (!data || frames < 2) return;
    for (int c = 0; c < channels; ++c) {
        int16_t* ch = data + c * (frames + 3);
        ch[-1] = ch[frames - 1];
        ch[frames] = ch[0];
        ch[frames + 1] = ch[1];
    }
}

void cacheRead(float* floats, const int16_t* words, long frames, long position, long count) {
    if (count <= 0) return;
    const long available = std::clamp(frames - position, 0L, count);
    for (long i = 0; i < available; ++i)
        floats[i] = words[position + i] * (1.0f / 32768.0f);
    std::fill(floats + available, floats + count, 0.0f);
}

void cacheWrite(int16_t* words, const float* floats, long frames, long position, long count) {
    if (position + count <= 0) return;
    if (position < 0) {
        floats -= position;
        count += position;
        position = 0;
    }
    count = std::min(count, frames - position);
    for (long i = 0; i < count; ++i) {
        // Stretched audio overshoots full scale; clip it rather than wrap it into a click.
        const float v = std::clamp(floats[i] * 32768.0f, -32768.0f, 32767.0f);
        words[position + i] = v == v ? static_cast<int16_t>(v) : 0;
    }
}

bool applySpeedPitch(RAM_SAMPLE& slot, StretchLayer& layer) {
    RAM_SAMPLE_INFO& info = slot.info;
    const RAM_SAMPLEPROPERTIES& props = slot.properties;
    const long frames = info.frames;
    if (!slot.data || frames < 2) return false;

    const float ratio = info.tempo / props.tempo;
    const float p = static_cast<float>(props.semitones) + static_cast<float>(props.cents) / 100.0f;
    if (ratio == 1.0f && p == 0.0f) return false;

    StretchParams params;
    params.timeRatio = ratio;
    params.pitchFactor = std::pow(2.0, p / 12.0);
    params.thirdFactor = props.flag ? std::pow(2.0, -p / 12.0) : 1.0;
    params.mode = props.mode;
    params.sampleRate = static_cast<float>(info.sampleRate);
    if (!usableFactor(params.timeRatio) || !usableFactor(params.pitchFactor) ||
        !usableFactor(params.thirdFactor))
        return false;
    // The length from the tempi themselves, so that 88200 frames at 120 bpm become exactly 75600 at
    // 140 even where the single-precision ratio lies just below the true one.
    const double fitted = static_cast<double>(frames) * info.tempo / props.tempo;
    if (!(fitted >= 2.0 && fitted <= static_cast<double>(kMaxFittedFrames))) return false;
    const long outFrames = static_cast<long>(fitted);
    const int channels = sampleChannels(info);

    const long latency = std::max(0L, layer.outputLatency(params));
    StretchState state(layer, layer.structSize());
    if (!state.get()) return false;
    SampleData out(allocateSampleData(outFrames, channels));
    if (!out) return false;
    layer.setSourceFrames(state.get(), static_cast<unsigned long>(frames));

    auto buffers = std::make_unique<float[]>(2 * kMpex2MaxFrames);
    float* buffer[2] = {buffers.get(), buffers.get() + kMpex2MaxFrames};
    unsigned long position = 0;
    long count = std::min(frames, 4096L);
    long total = 0;
    // A layer that stops producing must not hold the gate closed forever: a study pass over the
    // source takes one call per chunk; far more calls than that in a row without output end the fit.
    const long patience = 64 + 4 * (frames / 1024 + 1);
    long idleCalls = 0;
    while (total - latency < outFrames) {
        count = std::clamp(count, 0L, kMpex2MaxFrames);
        const long from =
            position > static_cast<unsigned long>(frames) ? frames : static_cast<long>(position);
        for (int c = 0; c < channels; ++c)
            cacheRead(buffer[c], slot.data + c * (frames + 3), frames, from, count);
        if (channels == 1) std::fill(buffer[1], buffer[1] + count, 0.0f);
        const long produced =
            std::clamp(layer.process(params, channels, &position, &count, buffer[0], buffer[1], state.get()),
                       0L, kMpex2MaxFrames);
        for (int c = 0; c < channels; ++c)
            cacheWrite(out.get() + c * (outFrames + 3), buffer[c], outFrames, total - latency, produced);
        total += produced;
        idleCalls = produced > 0 ? 0 : idleCalls + 1;
        if (idleCalls > patience) break;
    }

    writeGuardWords(out.get(), outFrames, channels);
    freeSampleData(slot.data);
    slot.data = out.release();
    info.frames = static_cast<int32_t>(outFrames);
    info.framesAsFloat = static_cast<float>(outFrames);
    return true;
}
