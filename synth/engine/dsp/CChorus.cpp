#include "synth/engine/dsp/CChorus.h"

#include <algorithm>
#include <cmath>

#include "synth/engine/dsp/CpuFeatures.h"

namespace {

constexpr float kPeriod = static_cast<float>(SineTable::kSize);
constexpr float kQuarterPeriod = kPeriod / 4.0f;
// Lines are sized from the rate; a rate beyond any real interface would only exhaust memory.
constexpr float kMaxSampleRate = 768000.0f;

float finiteOr(float x, float fallback) {
    return std::isfinite(x) ? x : fallback;
}

// Whole frames of a time in seconds, rounded, held to 0..limit (NaN counts as 0).
int framesOf(float seconds, float rate, int limit) {
    const float frames = seconds * rate + 0.5f;
    if (!(frames >= 1.0f)) {
        return 0;
    }
    if (frames >= static_cast<float>(limit)) {
        return limit;
    }
    return static_cast<int>(frames);
}

}  // namespace

CChorus::CChorus() = default;
CChorus::~CChorus() = default;

void CChorus::setSampleRate(float rate) {
    sampleRate_ = (rate > 0.0f) ? std::min(rate, kMaxSampleRate) : 0.0f;
    const int size = framesOf(35.0f * sampleRate_ / 1000.0f, 1.0f, 1 << 30);
    buffer_.assign(static_cast<std::size_t>(size), 0.0f);
    history_.assign(size > 0 ? static_cast<std::size_t>(size + kRun + kHistoryPadding) : 0u, 0.0f);
    reset();
}

void CChorus::reset() {
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    phase_ = 0.0f;
    const int size = bufferSize();
    // The line in use stays within the allocated one (the largest settings come within a frame of it).
    length_ = std::max(framesOf(baseDelay_ + depth_, sampleRate_, size), 1);
    writePos_ = 0;
    readRef_ = std::min(framesOf(depth_, sampleRate_, size), length_ - 1);
}

void CChorus::setBaseDelay(float seconds) {
    baseDelay_ = finiteOr(seconds, 0.0f);
    reset();
}

void CChorus::setDepth(float seconds) {
    depth_ = finiteOr(seconds, 0.0f);
    reset();
}

void CChorus::setRate(float hz) {
    rate_ = finiteOr(hz, 0.0f);
}

void CChorus::setMix(float mix) {
    mix_ = finiteOr(mix, 0.0f);
}

bool CChorus::runs(Kernel kernel) {
    return kernel == Kernel::Reference || (kernel == Kernel::Avx2 && cpuRunsAvx2()) ||
           (kernel == Kernel::Avx512 && cpuRunsAvx512());
}

void CChorus::process(float* left, float* right, int n) {
    process(left, right, n, Kernel::Avx512);
}

void CChorus::process(float* left, float* right, int n, Kernel kernel) {
    if (left == nullptr || right == nullptr) {
        return;
    }
    if (sampleRate_ == 0.0f || buffer_.empty()) {
        // No line to run: the dry signal on both sides, so every sample is written.
        std::copy(left, left + n, right);
        return;
    }
    if (kernel == Kernel::Avx512 && !runs(Kernel::Avx512)) kernel = Kernel::Avx2;
    if (kernel == Kernel::Avx2 && !runs(Kernel::Avx2)) kernel = Kernel::Reference;
    switch (kernel) {
        case Kernel::Avx512:
            processAvx512(left, right, n);
            break;
        case Kernel::Avx2:
            processAvx2(left, right, n);
            break;
        case Kernel::Reference:
            processReference(left, right, n);
            break;
    }
}

namespace {

// One LFO step, the phase held in the table.
inline float nextPhase(float phase, float step) {
    phase += step;
    if (phase >= kPeriod) {
        phase -= kPeriod;
    }
    if (!(phase >= 0.0f && phase < kPeriod)) {
        // Rates beyond the sample rate, negative rates: keep the phase in the table.
        phase = std::isfinite(phase) ? phase - kPeriod * std::floor(phase / kPeriod) : 0.0f;
        if (!(phase >= 0.0f && phase < kPeriod)) {
            phase = 0.0f;
        }
    }
    return phase;
}

float stepOf(float rate, float sampleRate) {
    return rate * kPeriod / sampleRate;
}

// One modulated tap: reads depth x (0.5 + 0.5 sine(phase)) frames behind the reference slot,
// interpolating between two slots.
inline float readTap(const SineTable& table, const float* buffer, int length, int readRef, float depth,
                     float rate, float phase) {
    const float s = table.lookup(phase);
    float d = depth * (0.5f + 0.5f * s) * rate;
    // Held within the line in use (only out-of-range depths reach either bound).
    if (!(d >= 0.0f)) {
        d = 0.0f;
    } else if (d > static_cast<float>(length - 1)) {
        d = static_cast<float>(length - 1);
    }
    const int c = static_cast<int>(d);
    const float a = d - static_cast<float>(c);
    int i = readRef - c;
    if (i < 0) {
        i += length;
    }
    int next = i + 1;
    if (next >= length) {
        next = 0;
    }
    return a * buffer[i] + (1.0f - a) * buffer[next];
}

}  // namespace

void CChorus::processReference(float* left, float* right, int n) {
    // Locals, so stores into the line cannot force the settings to be reloaded.
    const float step = stepOf(rate_, sampleRate_);
    const float mix = mix_;
    const float depth = depth_;
    const float rate = sampleRate_;
    const int length = length_;
    float* const buffer = buffer_.data();
    int writePos = writePos_;
    int readRef = readRef_;
    float phase = phase_;
    for (int k = 0; k < n; ++k) {
        const float x = left[k];
        phase = nextPhase(phase, step);
        float rightPhase = phase + kQuarterPeriod;
        if (rightPhase >= kPeriod) {
            rightPhase -= kPeriod;
        }
        const float tapLeft = readTap(sineTable_, buffer, length, readRef, depth, rate, phase);
        const float tapRight = readTap(sineTable_, buffer, length, readRef, depth, rate, rightPhase);
        buffer[writePos] = x;
        left[k] = mix * tapLeft + (1.0f - mix) * x;
        right[k] = mix * tapRight + (1.0f - mix) * x;
        if (++writePos >= length) {
            writePos = 0;
        }
        if (++readRef >= length) {
            readRef = 0;
        }
    }
    writePos_ = writePos;
    readRef_ = readRef;
    phase_ = phase;
}

void CChorus::nextPhases(float* phases, int n) {
    const float step = stepOf(rate_, sampleRate_);
    float phase = phase_;
    for (int k = 0; k < n; ++k) {
        phase = nextPhase(phase, step);
        phases[k] = phase;
    }
    phase_ = phase;
    // Spare lanes of the last vector repeat the last phase, so they read where the others do.
    std::fill(phases + n, phases + (n + kVector - 1) / kVector * kVector, phase);
}

int CChorus::beginRun(const float* input, int n) {
    const float* line = buffer_.data();
    float* history = history_.data();
    std::copy(line + writePos_, line + length_, history);
    std::copy(line, line + writePos_, history + (length_ - writePos_));
    std::copy(input, input + n, history + length_);
    const int ahead = readRef_ - writePos_;
    return ahead < 0 ? ahead + length_ : ahead;
}

void CChorus::endRun(const float* input, int n) {
    float* line = buffer_.data();
    // A line shorter than the run wraps more than once; each slot keeps its last sample.
    int done = 0;
    while (done < n) {
        const int part = std::min(n - done, length_ - writePos_);
        std::copy(input + done, input + done + part, line + writePos_);
        done += part;
        writePos_ += part;
        if (writePos_ >= length_) writePos_ = 0;
    }
    readRef_ += n % length_;
    if (readRef_ >= length_) readRef_ -= length_;
}
