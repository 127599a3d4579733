#include "synth/engine/dsp/CReverbModel.h"

#include <algorithm>
#include <cmath>

#include "synth/engine/dsp/CpuFeatures.h"

namespace {

constexpr int kCombTuning[CReverbModel::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPassTuningLeft[CReverbModel::kAllPasses] = {556, 441, 341, 225};
constexpr int kStereoSpread = 23;

constexpr float kFixedGain = 0.015f;
constexpr float kScaleWet = 3.0f;
constexpr float kScaleDry = 2.0f;
constexpr float kScaleDamp = 0.4f;
constexpr float kScaleRoom = 0.28f;
constexpr float kOffsetRoom = 0.7f;
constexpr float kFreezeMode = 0.5f;
constexpr float kAllPassFeedback = 0.5f;

// Lines are sized from the rate; a rate beyond any real interface would only exhaust memory.
constexpr float kMaxSampleRate = 768000.0f;

// A NaN setting would poison the lines until the next mute.
float finiteOr(float x, float fallback) {
    return std::isfinite(x) ? x : fallback;
}

// At least 1 once there is a rate, so process never indexes an empty line.
int scaledLength(int tuning, float rate) {
    if (!(rate > 0.0f)) {
        return 0;
    }
    const int length = static_cast<int>(static_cast<float>(tuning) * rate / 44100.0f + 0.5f);
    return std::max(length, 1);
}

}  // namespace

CReverbModel::CReverbModel() {
    setSampleRate(0.0f);
}

void CReverbModel::setSampleRate(float rate) {
    rate = std::min(finiteOr(rate, 0.0f), kMaxSampleRate);
    for (int i = 0; i < kCombs; ++i) {
        Comb& c = combs_[i];
        c.length = scaledLength(kCombTuning[i], rate);
        c.buffer.assign(static_cast<std::size_t>(c.length), 0.0f);
        c.index = 0;
        c.filterStore = 0.0f;
    }
    for (int i = 0; i < kAllPasses; ++i) {
        AllPass& l = allPassLeft_[i];
        l.length = scaledLength(kAllPassTuningLeft[i], rate);
        l.buffer.assign(static_cast<std::size_t>(l.length), 0.0f);
        l.index = 0;
        l.feedback = kAllPassFeedback;
        AllPass& r = allPassRight_[i];
        r.length = scaledLength(kAllPassTuningLeft[i] + kStereoSpread, rate);
        r.buffer.assign(static_cast<std::size_t>(r.length), 0.0f);
        r.index = 0;
        r.feedback = kAllPassFeedback;
    }
    setWidth(1.0f);
    setMode(0.0f);
    update();
    mute();
}

void CReverbModel::setRoomSize(float x) {
    x = finiteOr(x, 0.0f);
    roomSize_ = kOffsetRoom + kScaleRoom * x;
    if (x <= 0.5f) {
        rightWetGain_ = 1.0f;
    } else {
        const float a = 2.0f * (x - 0.5f);
        rightWetGain_ = 1.0f - 0.15f * a;
    }
    update();
}

void CReverbModel::setDamp(float x) {
    damp_ = kScaleDamp * finiteOr(x, 0.0f);
    update();
}

void CReverbModel::setWet(float x) {
    wet_ = kScaleWet * finiteOr(x, 0.0f);
    update();
}

void CReverbModel::setDry(float x) {
    dry_ = kScaleDry * finiteOr(x, 0.0f);
}

void CReverbModel::setWidth(float x) {
    width_ = finiteOr(x, 0.0f);
    update();
}

void CReverbModel::setMode(float x) {
    mode_ = finiteOr(x, 0.0f);
    update();
}

float CReverbModel::getMode() const {
    return mode_ >= kFreezeMode ? 1.0f : 0.0f;
}

void CReverbModel::update() {
    wet1_ = wet_ * (width_ / 2.0f + 0.5f);
    wet2_ = wet_ * ((1.0f - width_) / 2.0f);
    if (mode_ >= kFreezeMode) {
        roomSize1_ = 1.0f;
        damp1_ = 0.0f;
        gain_ = 0.0f;
    } else {
        roomSize1_ = roomSize_;
        damp1_ = damp_;
        gain_ = kFixedGain;
    }
    for (Comb& c : combs_) {
        c.feedback = roomSize1_;
        c.damp1 = damp1_;
        c.damp2 = 1.0f - damp1_;
    }
}

void CReverbModel::mute() {
    if (getMode() == 1.0f) {
        return;
    }
    for (Comb& c : combs_) {
        std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
        c.filterStore = 0.0f;  // else its remainder rings on through the cleared line
    }
    for (int i = 0; i < kAllPasses; ++i) {
        std::fill(allPassLeft_[i].buffer.begin(), allPassLeft_[i].buffer.end(), 0.0f);
        std::fill(allPassRight_[i].buffer.begin(), allPassRight_[i].buffer.end(), 0.0f);
    }
}

bool CReverbModel::runs(Kernel kernel) {
#if defined(__SSE2__)
    const bool sse2 = true;
#else
    const bool sse2 = false;
#endif
    return kernel == Kernel::Reference || (kernel == Kernel::Sse2 && sse2) ||
           (kernel == Kernel::Avx2 && cpuRunsAvx2());
}

void CReverbModel::process(float* left, float* right, int n) {
    process(left, right, n, Kernel::Avx2);
}

void CReverbModel::process(float* left, float* right, int n, Kernel kernel) {
    if (combs_[0].length == 0 || left == nullptr || right == nullptr || n <= 0) {
        return;
    }
    if (kernel == Kernel::Avx2 && !runs(Kernel::Avx2)) kernel = Kernel::Sse2;
    if (kernel == Kernel::Sse2 && !runs(Kernel::Sse2)) kernel = Kernel::Reference;
    switch (kernel) {
        case Kernel::Avx2:
            processRuns(left, right, n, &CReverbModel::stepsAvx2);
            break;
        case Kernel::Sse2:
            processRuns(left, right, n, &CReverbModel::stepsSse2);
            break;
        case Kernel::Reference:
            processReference(left, right, n);
            break;
    }
    guardDenormals();
}

namespace {

struct CombView {
    float* buffer;
    int length, index;
    float feedback, filterStore, damp1, damp2;
};
struct AllPassView {
    float* buffer;
    int length, index;
    float feedback;
};

inline float combStep(CombView& c, float input) {
    const float out = c.buffer[c.index];
    c.filterStore = out * c.damp2 + c.filterStore * c.damp1;
    c.buffer[c.index] = input + c.filterStore * c.feedback;
    if (++c.index >= c.length) {
        c.index = 0;
    }
    return out;
}

inline float allPassStep(AllPassView& a, float x) {
    const float b = a.buffer[a.index];
    a.buffer[a.index] = x + b * a.feedback;
    if (++a.index >= a.length) {
        a.index = 0;
    }
    return b - x;
}

}  // namespace

void CReverbModel::processReference(float* left, float* right, int n) {
    // Work on local copies so the loop keeps its state in registers.
    CombView combs[kCombs];
    for (int i = 0; i < kCombs; ++i) {
        const Comb& c = combs_[i];
        combs[i] =
            CombView{combs_[i].buffer.data(), c.length, c.index, c.feedback, c.filterStore, c.damp1, c.damp2};
    }
    AllPassView passLeft[kAllPasses];
    AllPassView passRight[kAllPasses];
    for (int i = 0; i < kAllPasses; ++i) {
        AllPass& l = allPassLeft_[i];
        AllPass& r = allPassRight_[i];
        passLeft[i] = AllPassView{l.buffer.data(), l.length, l.index, l.feedback};
        passRight[i] = AllPassView{r.buffer.data(), r.length, r.index, r.feedback};
    }

    const float gain = gain_, dry = dry_, wet1 = wet1_, wet2 = wet2_, rightWetGain = rightWetGain_;
    for (int i = 0; i < n; ++i) {
        const float inL = left[i];
        const float inR = right[i];
        const float input = gain * (inL + inR);
        float s = 0.0f;
        for (CombView& c : combs) {
            s += combStep(c, input);
        }
        float eL = s;
        float eR = s;
        for (AllPassView& a : passLeft) {
            eL = allPassStep(a, eL);
        }
        for (AllPassView& a : passRight) {
            eR = allPassStep(a, eR);
        }
        left[i] = dry * inL + wet1 * eL + wet2 * eR;
        right[i] = dry * inR + rightWetGain * (wet1 * eR + wet2 * eL);
    }

    for (int i = 0; i < kCombs; ++i) {
        combs_[i].index = combs[i].index;
        combs_[i].filterStore = combs[i].filterStore;
    }
    for (int i = 0; i < kAllPasses; ++i) {
        allPassLeft_[i].index = passLeft[i].index;
        allPassRight_[i].index = passRight[i].index;
    }
}

int CReverbModel::runLength(int limit) const {
    int frames = limit;
    for (const Comb& c : combs_) {
        frames = std::min(frames, c.length - c.index);
    }
    for (int i = 0; i < kAllPasses; ++i) {
        frames = std::min(frames, allPassLeft_[i].length - allPassLeft_[i].index);
        frames = std::min(frames, allPassRight_[i].length - allPassRight_[i].index);
    }
    return frames;
}

void CReverbModel::advanceRun(int frames) {
    auto move = [frames](int& index, int length) {
        index += frames;
        if (index >= length) index = 0;
    };
    for (Comb& c : combs_) {
        move(c.index, c.length);
    }
    for (int i = 0; i < kAllPasses; ++i) {
        move(allPassLeft_[i].index, allPassLeft_[i].length);
        move(allPassRight_[i].index, allPassRight_[i].length);
    }
}

void CReverbModel::processRuns(float* left, float* right, int n, RunSteps steps) {
    float store[kCombs];
    for (int i = 0; i < kCombs; ++i)
        store[i] = combs_[i].filterStore;
    while (n > 0) {
        const int frames = runLength(n);
        (this->*steps)(left, right, store, 0, frames);
        advanceRun(frames);
        left += frames;
        right += frames;
        n -= frames;
    }
    for (int i = 0; i < kCombs; ++i)
        combs_[i].filterStore = store[i];
}

void CReverbModel::runSteps(float* left, float* right, float* store, int from, int to) {
    for (int t = from; t < to; ++t) {
        const float inL = left[t];
        const float inR = right[t];
        const float input = gain_ * (inL + inR);
        float s = 0.0f;
        for (int i = 0; i < kCombs; ++i) {
            Comb& c = combs_[i];
            float& slot = c.buffer[static_cast<std::size_t>(c.index + t)];
            const float out = slot;
            store[i] = out * c.damp2 + store[i] * c.damp1;
            slot = input + store[i] * c.feedback;
            s += out;
        }
        float e[2] = {s, s};
        for (int side = 0; side < 2; ++side) {
            for (AllPass& a : side == 0 ? allPassLeft_ : allPassRight_) {
                float& slot = a.buffer[static_cast<std::size_t>(a.index + t)];
                const float b = slot;
                slot = e[side] + b * a.feedback;
                e[side] = b - e[side];
            }
        }
        left[t] = dry_ * inL + wet1_ * e[0] + wet2_ * e[1];
        right[t] = dry_ * inR + rightWetGain_ * (wet1_ * e[1] + wet2_ * e[0]);
    }
}

void CReverbModel::guardDenormals() {
    for (Comb& c : combs_) {
        if (std::fpclassify(c.filterStore) == FP_SUBNORMAL) {
            c.filterStore = 0.0f;
        }
    }
    for (int i = 0; i < kAllPasses; ++i) {
        for (AllPass* a : {&allPassLeft_[i], &allPassRight_[i]}) {
            if (std::fpclassify(a->buffer[static_cast<std::size_t>(a->index)]) == FP_SUBNORMAL) {
                std::fill(a->buffer.begin(), a->buffer.end(), 0.0f);
            }
        }
    }
}
