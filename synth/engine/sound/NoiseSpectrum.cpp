#include "synth/engine/sound/NoiseSpectrum.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/NoiseScratch.h"

namespace {

// The grid of silence: outside a spectrum's frames there is no noise.
const float kSilentGrid[NoiseFrame::kBins] = {};

}  // namespace

NoiseSpectrum::NoiseSpectrum() {
    for (auto& frame : frames_)
        frame = std::make_unique<NoiseFrame>();
}

NoiseSpectrum::~NoiseSpectrum() = default;

void NoiseSpectrum::clear() {
    count_ = 0;
}

void NoiseSpectrum::copyFrom(const NoiseSpectrum& other) {
    if (&other == this) return;
    for (int i = 0; i < kMaxFrames; ++i)
        frames_[i]->copyFrom(*other.frames_[i]);
    std::memcpy(times_, other.times_, sizeof(times_));
    count_ = other.count_;
    sampleRate_ = other.sampleRate_;
}

NoiseFrame* NoiseSpectrum::frameAt(int i) {
    return i >= 0 && i < count_ ? frames_[i].get() : nullptr;
}

const NoiseFrame* NoiseSpectrum::frameAt(int i) const {
    return i >= 0 && i < count_ ? frames_[i].get() : nullptr;
}

float NoiseSpectrum::timeAt(int i) const {
    return i >= 0 && i < count_ ? times_[i] : 0.0f;
}

int NoiseSpectrum::nearestFrame(float t) const {
    if (count_ == 0) return -1;
    if (t <= times_[0]) return 0;
    if (t > times_[count_ - 1]) return count_ - 1;
    int i = 1;
    while (i < count_ - 1 && times_[i] < t)
        ++i;
    return t - times_[i - 1] > times_[i] - t ? i : i - 1;
}

void NoiseSpectrum::insertFrame(float t) {
    if (count_ >= kMaxFrames || t != t) return;
    int j = 0;
    while (j < count_ && times_[j] < t)
        ++j;
    // Frame objects move by pointer; the spare one past the end takes the free place.
    std::unique_ptr<NoiseFrame> spare = std::move(frames_[count_]);
    for (int k = count_; k > j; --k) {
        frames_[k] = std::move(frames_[k - 1]);
        times_[k] = times_[k - 1];
    }
    frames_[j] = std::move(spare);
    ++count_;
    times_[j] = t;
    if (j > 0)
        frames_[j]->copyFrom(*frames_[j - 1]);
    else if (count_ > 1)
        frames_[0]->copyFrom(*frames_[1]);
}

void NoiseSpectrum::removeFrame(int i) {
    if (i < 0 || i >= count_) return;
    std::unique_ptr<NoiseFrame> removed = std::move(frames_[i]);
    for (int k = i; k < count_ - 1; ++k) {
        frames_[k] = std::move(frames_[k + 1]);
        times_[k] = times_[k + 1];
    }
    frames_[count_ - 1] = std::move(removed);
    --count_;
}

void NoiseSpectrum::moveFrame(int i, float t, int mode) {
    if (i < 0 || i >= count_) return;
    if (!(t >= 0.0f)) t = 0.0f;  // below 0, or not a number
    const float lo = i > 0 ? times_[i - 1] : 0.0f;
    const float hi = i < count_ - 1 ? times_[i + 1] : 1.0e11f;
    if (mode == 0) {
        if (lo <= t && t <= hi) times_[i] = t;
    } else if (mode == 1) {
        if (t >= lo) {
            const float d = t - times_[i];
            for (int k = i; k < count_; ++k)
                times_[k] += d;
        }
    } else if (mode == 2) {
        const float d = t - times_[i];
        for (int j = 0; j < count_; ++j) {
            const float p = times_[i];
            const float last = times_[count_ - 1];
            float f = 1.0f;
            if (times_[j] <= p)
                f = p == 0.0f ? 1.0f : times_[j] / p;
            else if (count_ > 1)
                f = 1.0f - (times_[j] - p) / (last - p);
            times_[j] += d * f;
        }
    }
}

void NoiseSpectrum::setSampleRate(float rate) {
    sampleRate_ = rate;
    for (auto& frame : frames_)
        frame->setSampleRate(rate);
}

void NoiseSpectrum::applyBrightness(float frequency) {
    for (int i = 0; i < count_; ++i)
        frames_[i]->applyBrightness(frequency);
}

void NoiseSpectrum::normalize() {
    if (count_ == 0) return;
    for (int i = 0; i < count_; ++i) {
        BreakpointCurve& band = frames_[i]->bandCurve();
        if (band.count() > 0) band.setValueAt(0, 0.0f);  // no noise at 0 Hz
    }
    if (frames_[0]->gridSum() != 0.0f) {
        if (times_[0] < 0.01f) moveFrame(0, 0.01f, 1);
        // A full spectrum has no room for the silent lead-in; silencing its real first frame
        // instead would destroy zone data, so it starts as it is.
        if (count_ < kMaxFrames) {
            insertFrame(0.0f);
            frames_[0]->silence();
        }
    }
    for (int i = 0; i + 1 < count_; ++i)
        if (times_[i] > times_[i + 1]) times_[i] = times_[i + 1] - 1.0e-8f;
}

void NoiseSpectrum::updateGrids() {
    for (int i = 0; i < count_; ++i)
        frames_[i]->updateGrid();
}

const float* NoiseSpectrum::gridAt(float t, float* work) const {
    const NoiseFrame::Blend blend = blendAt(t);
    if (blend.b == nullptr) return blend.a;
    NoiseFrame::interpolate(blend.a, blend.b, blend.t, work);
    return work;
}

NoiseFrame::Blend NoiseSpectrum::blendAt(float t) const {
    if (count_ == 0) return {kSilentGrid};
    if (!(t > times_[0])) return {t == times_[0] ? frames_[0]->grid() : kSilentGrid};
    if (t > times_[count_ - 1]) return {kSilentGrid};
    // The first index from 1 whose time is >= t, the last one when none is before it; four
    // times compared at once (the same comparison, so the same index on any times).
    int next = 1;
#if defined(__SSE2__)
    const __m128 target = _mm_set1_ps(t);
    for (; next + 4 <= count_ - 1; next += 4) {
        const int found = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(times_ + next), target));
        if (found != 0) {
            next += __builtin_ctz(static_cast<unsigned>(found));
            break;
        }
    }
#endif
    while (next < count_ - 1 && !(times_[next] >= t))
        ++next;
    const int s = next - 1;
    const float fraction = (t - times_[s]) / (times_[next] - times_[s]);
    return {frames_[s]->grid(), frames_[next]->grid(), fraction};
}

void NoiseSpectrum::morph4(const NoiseSpectrum& pSoft, const NoiseSpectrum& qSoft, const NoiseSpectrum& pLoud,
                           const NoiseSpectrum& qLoud, float x, float y) {
    const NoiseSpectrum* sources[4] = {&pSoft, &qSoft, &pLoud, &qLoud};
    float work[4][NoiseFrame::kBins];
    int cursors[4] = {0, 0, 0, 0};
    int total = 0;
    for (const NoiseSpectrum* s : sources)
        total += s->count_;

    count_ = 0;
    sampleRate_ = pSoft.sampleRate_;
    float lastWritten = -1000.0f;
    float spacing = 0.005f;
    int step = 0;
    int skip = 0;
    for (;;) {
        bool any = false;
        float t = 1.0e7f;
        for (int s = 0; s < 4; ++s) {
            if (cursors[s] >= sources[s]->count_) continue;
            any = true;
            const float time = sources[s]->times_[cursors[s]];
            if (time < t) t = time;
        }
        if (!any) break;
        if (t > lastWritten + spacing && step >= skip && count_ < kMaxFrames) {
            if (t + spacing > 0.1f) spacing = 0.03f;
            step = -1;
            if (count_ > 48) {
                const int consumed = cursors[0] + cursors[1] + cursors[2] + cursors[3];
                skip = (total - consumed) / (kMaxFrames - count_);
            }
            const float* grids[4];
            for (int s = 0; s < 4; ++s)
                grids[s] = sources[s]->gridAt(t, work[s]);
            frames_[count_]->setMorph4(grids[0], grids[1], grids[2], grids[3], x, y, sampleRate_);
            times_[count_] = t;
            ++count_;
            lastWritten = t;
        }
        // Times that do not compare (NaN from a file) are passed over, so the walk always ends.
        for (int s = 0; s < 4; ++s) {
            const NoiseSpectrum& source = *sources[s];
            while (cursors[s] < source.count_ && !(source.times_[cursors[s]] > t))
                ++cursors[s];
        }
        ++step;
    }
}

void NoiseSpectrum::render(float* out, int n, float time, float x, float y, const float positions[4],
                           const BreakpointCurve& envelope, float* bufferA, int& stateA, float* bufferB,
                           int& stateB, const NoiseSpectrum& b, const NoiseSpectrum& c,
                           const NoiseSpectrum& d, const float* weights, NoiseScratch& scratch) const {
    const float rate = sampleRate_;
    if (n <= 0 || !(rate > 0.0f)) return;
    const NoiseFrame& first = *frames_[0];
    int length = first.blockLength();
    // The morphed frame is synthesised at this spectrum's rate; never read past what it yields.
    const int yielded = rate == 44100.0f ? 512 : 1024;
    if (length > yielded) length = yielded;
    const int half = length / 2;
    const float scale = first.outputScale();
    float gain = scale * envelope.valueAt(time);
    const float gainEnd = scale * envelope.valueAt(time + static_cast<float>(n) / rate);
    const float gainStep = (gainEnd - gain) / static_cast<float>(n);
    const float centre = static_cast<float>(length) / rate * 0.5f;

    const NoiseSpectrum* slots[4] = {this, &b, &c, &d};
    auto makeFrame = [&](float* target) {
        NoiseFrame::Blend blends[4];
        for (int s = 0; s < 4; ++s)
            blends[s] = slots[s]->blendAt(positions[s] + centre);
        NoiseFrame::synthesizeMorph4(blends, x, y, rate, weights, target, scratch);
    };

    int index1 = stateA < 0 ? 0 : (stateA > length ? length : stateA);
    int index2 = stateB < 0 ? 0 : (stateB > length ? length : stateB);
    if (index1 == 0 && index2 == 0) {
        makeFrame(bufferA);
        std::memset(bufferB, 0, sizeof(float) * static_cast<size_t>(length));
        index2 = half;
    }
    const float inverseHalf = 1.0f / static_cast<float>(half);
    float fade;
    float fadeStep;
    if (index1 <= half) {
        fade = 1.0f - static_cast<float>(index1) / static_cast<float>(half);
        fadeStep = -inverseHalf;
    } else {
        fade = static_cast<float>(index1 - half) / static_cast<float>(half);
        fadeStep = inverseHalf;
    }

    const bool vector =
        scratch.kernel != InverseRealFFT::Kernel::Reference && InverseRealFFT::runs(scratch.kernel);
    int k = 0;
    while (k < n) {
        if (index1 >= length) {
            makeFrame(bufferA);
            index1 = 0;
            fade = 1.0f;
            fadeStep = -fadeStep;
        }
        if (index2 >= length) {
            makeFrame(bufferB);
            index2 = 0;
            fade = 0.0f;
            fadeStep = -fadeStep;
        }
        // Samples until the next buffer refill: the mix itself has no branches.
        int run = n - k;
        if (length - index1 < run) run = length - index1;
        if (length - index2 < run) run = length - index2;
        const float* a1 = bufferA + index1;
        const float* a2 = bufferB + index2;
        if (vector) {
            gain = mixAvx2(out + k, run, a1, a2, gain, gainStep, fade, fadeStep);
            fade += static_cast<float>(run) * fadeStep;
        } else {
            for (int i = 0; i < run; ++i) {
                out[k + i] += gain * ((1.0f - fade) * a1[i] + fade * a2[i]);
                gain += gainStep;
                fade += fadeStep;
            }
        }
        k += run;
        index1 += run;
        index2 += run;
    }
    stateA = index1;
    stateB = index2;
}

bool NoiseSpectrum::write(DataStream& stream) const {
    bool ok = stream.writeInt(count_);
    for (int i = 0; i < count_ && ok; ++i)
        ok = stream.writeFloat(times_[i]) && frames_[i]->write(stream);
    return ok && !stream.failed();
}

bool NoiseSpectrum::read(DataStream& stream) {
    const int n = stream.readInt();
    if (stream.failed() || n < 0 || n > kMaxFrames) return false;
    count_ = n;
    for (int i = 0; i < n; ++i) {
        // A time that is not a finite number takes its predecessor's place, as curve positions do.
        const float t = stream.readFloat();
        times_[i] = std::isfinite(t) ? t : (i > 0 ? times_[i - 1] : 0.0f);
        if (stream.failed() || !frames_[i]->read(stream)) return false;
    }
    return true;
}
