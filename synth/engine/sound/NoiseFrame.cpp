#include "synth/engine/sound/NoiseFrame.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/NoiseScratch.h"

NoiseFrame::NoiseFrame() = default;
NoiseFrame::~NoiseFrame() = default;

void NoiseFrame::copyFrom(const NoiseFrame& other) {
    if (&other == this) return;
    bandCurve_.copyFrom(other.bandCurve_);
    std::memcpy(grid_, other.grid_, sizeof(grid_));
    setRate(other.sampleRate_);
}

bool NoiseFrame::write(DataStream& stream) const {
    return bandCurve_.write(stream);
}

bool NoiseFrame::read(DataStream& stream) {
    if (!bandCurve_.read(stream)) return false;
    bandCurve_.limitValues();
    updateGrid();
    return true;
}

void NoiseFrame::updateGrid() {
    for (int i = 0; i < kBins; ++i)
        grid_[i] = bandCurve_.valueAt(static_cast<float>(i) / kBins);
}

void NoiseFrame::setSampleRate(float rate) {
    setRate(rate);
}

void NoiseFrame::setMorph4(const float* g00, const float* g10, const float* g01, const float* g11, float x,
                           float y, float rate) {
    bandCurve_.clear();
    setRate(rate);
    const float w00 = (1.0f - x) * (1.0f - y);
    const float w10 = x * (1.0f - y);
    const float w01 = (1.0f - x) * y;
    const float w11 = x * y;
    int i = 0;
#if defined(__SSE2__)
    // Four bins at a time, the same sum in the same order (a source that overlaps the grid only
    // partly keeps the one-by-one order).
    const auto overlaps = [this](const float* g) {
        return g != grid_ && g < grid_ + kBins && grid_ < g + kBins;
    };
    if (overlaps(g00) || overlaps(g10) || overlaps(g01) || overlaps(g11)) i = kBins;
    for (int k = 0; i == kBins && k < kBins; ++k)
        grid_[k] = w00 * g00[k] + w10 * g10[k] + w01 * g01[k] + w11 * g11[k];
    const __m128 v00 = _mm_set1_ps(w00), v10 = _mm_set1_ps(w10), v01 = _mm_set1_ps(w01),
                 v11 = _mm_set1_ps(w11);
    for (; i < kBins; i += 4) {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(v00, _mm_loadu_ps(g00 + i)),
                                                            _mm_mul_ps(v10, _mm_loadu_ps(g10 + i))),
                                                 _mm_mul_ps(v01, _mm_loadu_ps(g01 + i))),
                                      _mm_mul_ps(v11, _mm_loadu_ps(g11 + i)));
        _mm_store_ps(grid_ + i, sum);
    }
#endif
    for (; i < kBins; ++i)
        grid_[i] = w00 * g00[i] + w10 * g10[i] + w01 * g01[i] + w11 * g11[i];
}

void NoiseFrame::interpolate(const NoiseFrame& a, const NoiseFrame& b, float t, float* out) {
    interpolate(a.grid_, b.grid_, t, out);
}

void NoiseFrame::interpolate(const float* a, const float* b, float t, float* out) {
    const float u = 1.0f - t;
    int i = 0;
#if defined(__SSE2__)
    // Four bins at a time; an out that overlaps a grid only partly keeps the one-by-one order.
    const auto overlaps = [out](const float* g) { return out != g && out < g + kBins && g < out + kBins; };
    if (!overlaps(a) && !overlaps(b)) {
        const __m128 vu = _mm_set1_ps(u), vt = _mm_set1_ps(t);
        for (; i < kBins; i += 4)
            _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(vu, _mm_loadu_ps(a + i)),
                                              _mm_mul_ps(vt, _mm_loadu_ps(b + i))));
    }
#endif
    for (; i < kBins; ++i)
        out[i] = u * a[i] + t * b[i];
}

void NoiseFrame::applyBrightness(float frequency) {
    const double c = std::log2(static_cast<double>(frequency)) - 0.125;
    const double threshold = std::exp2(c);
    const int n = bandCurve_.count();
    for (int i = 0; i < n; ++i) {
        // Band positions are scaled by 44100 here, not 22050, as the stored sounds expect.
        const double f = 44100.0 * bandCurve_.positionAtIndex(i);
        if (!(f > threshold)) continue;
        const double d = std::log2(f) - c;
        const double gain = d >= 1.0 ? 0.0 : std::pow(0.125, d);
        bandCurve_.setValueAt(i, static_cast<float>(bandCurve_.valueAtIndex(i) * gain));
    }
    updateGrid();
}

void NoiseFrame::silence() {
    bandCurve_.scaleValues(0.0f);
    updateGrid();
}

float NoiseFrame::gridSum() const {
    float sum = 0.0f;
    for (int i = 0; i < kBins; ++i)
        sum += grid_[i];
    return sum;
}

int NoiseFrame::synthesisSize() const {
    return synthesisSize(sampleRate_);
}

int NoiseFrame::synthesisSize(float rate) {
    return rate == 44100.0f ? 256 : 512;
}

void NoiseFrame::setRate(float rate) {
    if (rate == sampleRate_) return;
    sampleRate_ = rate;
    blockLength_ = blockLength(rate);
}

int NoiseFrame::blockLength(float rate) {
    double scaled = static_cast<double>(rate) / 44100.0 * 512.0;
    if (!(scaled >= 0.0)) scaled = 0.0;
    if (scaled > 1.0e9) scaled = 1.0e9;
    const long target = static_cast<long>(scaled);
    long best = 1;
    for (int k = 1; k <= 29; ++k) {
        const long candidate = 1L << k;
        if (std::labs(candidate - target) < std::labs(best - target))
            best = candidate;
        else
            break;  // the distance grows from here on; a tie keeps the smaller
    }
    if (best < 512) best = 512;
    // One transform yields 2 * synthesisSize samples (and a note's frame buffers hold 1024), so
    // the window cannot be longer; this only bites above 132 kHz.
    const long limit = 2L * synthesisSize(rate);
    return static_cast<int>(best < limit ? best : limit);
}

float NoiseFrame::outputScale() const {
    return 1.0f / static_cast<float>(2 * synthesisSize());
}

void NoiseFrame::loadMagnitudes(NoiseScratch& scratch) const {
    std::memcpy(scratch.magnitudes, grid_, sizeof(grid_));
}

void NoiseFrame::synthesize(float* output, const float* weights, NoiseScratch& scratch) const {
    synthesize(output, weights, scratch, scratch.kernel);
}

const InverseRealFFT* NoiseFrame::transformFor(float rate, const NoiseScratch& scratch) {
    switch (synthesisSize(rate)) {
        case 128:
            return scratch.transform256;
        case 256:
            return scratch.transform512;
        case 512:
            return scratch.transform1024;
        default:
            return nullptr;
    }
}

void NoiseFrame::synthesize(float* output, const float* weights, NoiseScratch& scratch,
                            InverseRealFFT::Kernel kernel) const {
    const InverseRealFFT* transform = transformFor(sampleRate_, scratch);
    if (transform == nullptr) return;

    float* input = scratch.input;
#if defined(__x86_64__)
    if (kernel != InverseRealFFT::Kernel::Reference && InverseRealFFT::runs(kernel)) {
        if (kernel == InverseRealFFT::Kernel::Avx512)
            loadPhasesAvx512(weights, scratch);
        else
            loadPhasesAvx2(weights, scratch);
        transform->transform(input, output, scratch.transformScratch, kernel);
        return;
    }
#endif
    loadMagnitudes(scratch);
    float* magnitudes = scratch.magnitudes;
    if (weights != nullptr)
        for (int i = 0; i < kBins; ++i)
            magnitudes[i] *= weights[i];

    for (int i = 0; i < kBins; ++i) {
        const float m = magnitudes[i];
        const int k = (scratch.random.next() >> 9) & (NoiseScratch::kPhases - 1);
        input[1 + i] = m * scratch.phaseSin[k];
        input[257 + i] = m * scratch.phaseCos[k];
    }
    transform->transform(input, output, scratch.transformScratch, InverseRealFFT::Kernel::Reference);
}

void NoiseFrame::synthesizeMorph4(const Blend blends[4], float x, float y, float rate, const float* weights,
                                  float* output, NoiseScratch& scratch) {
#if defined(__x86_64__)
    if (scratch.kernel != InverseRealFFT::Kernel::Reference && InverseRealFFT::runs(scratch.kernel)) {
        const InverseRealFFT* transform = transformFor(rate, scratch);
        if (transform == nullptr) return;
        if (scratch.kernel == InverseRealFFT::Kernel::Avx512)
            loadMorphPhasesAvx512(blends, x, y, weights, scratch);
        else
            loadMorphPhasesAvx2(blends, x, y, weights, scratch);
        transform->transform(scratch.input, output, scratch.transformScratch, scratch.kernel);
        return;
    }
#endif
    const float* grids[4];
    for (int s = 0; s < 4; ++s) {
        grids[s] = blends[s].a;
        if (blends[s].b == nullptr) continue;
        interpolate(blends[s].a, blends[s].b, blends[s].t, scratch.workGrids[s]);
        grids[s] = scratch.workGrids[s];
    }
    scratch.frame.setMorph4(grids[0], grids[1], grids[2], grids[3], x, y, rate);
    scratch.frame.synthesize(output, weights, scratch, scratch.kernel);
}
