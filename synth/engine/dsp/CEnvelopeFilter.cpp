#include "synth/engine/dsp/CEnvelopeFilter.h"
#include "synth/engine/dsp/CpuFeatures.h"

#include <cmath>
#include <initializer_list>

namespace {

// Settings arrive from host values; a NaN would poison the filter state for good.
float finiteOr(float x, float fallback) {
    return std::isfinite(x) ? x : fallback;
}

}  // namespace

CEnvelopeFilter::CEnvelopeFilter() {
    reset();
}

void CEnvelopeFilter::setSampleRate(float rate) {
    sampleRate_ = (rate > 0.0f && std::isfinite(rate)) ? rate : 0.0f;
    reset();
}

void CEnvelopeFilter::reset() {
    cascade_.reset();
    cascade_.clearState();
    section1_.reset();
    // Section 2 too, so a reused note player starts its band-pass peak from silence.
    section2_.reset();
    level_ = 0.0f;
    updateCounter_ = 0;
    designValid_ = false;  // the cascade's coefficients were just cleared
    updateCoefficients();
}

void CEnvelopeFilter::setMode(float x) {
    const float m = 3.0f * x + 0.5f;
    int mode = 0;  // negative or NaN: the lowest mode
    if (m >= 0.0f) {
        mode = m >= 2.0f ? 2 : static_cast<int>(m);
    }
    if (mode != mode_) {
        mode_ = mode;
        // The sections of the new mode may never have been designed.
        updateCoefficients();
    }
}

void CEnvelopeFilter::setEnvAmount(float amount) {
    envAmount_ = finiteOr(amount, 0.0f);
    updateCoefficients();
}

void CEnvelopeFilter::setCutoff(float cutoff) {
    cutoff_ = finiteOr(cutoff, 0.0f);
    updateCoefficients();
}

void CEnvelopeFilter::setResonance(float resonance) {
    resonance_ = finiteOr(resonance, 0.0f);
    updateCoefficients();
}

void CEnvelopeFilter::setSaturate(float x) {
    saturate_ = x > 0.5f;
}

void CEnvelopeFilter::setMix(float mix) {
    mix_ = finiteOr(mix, 1.0f);
}

float CEnvelopeFilter::cutoffFrequency(float level) const {
    const double c = cutoff_;
    const double e = envAmount_;
    const double shifted = c * (1.0 - e) + c * e * level;
    if (shifted >= 1.0) {
        return 16000.0f;
    }
    if (!(shifted > 0.0)) {
        return 80.0f;  // includes NaN
    }
    const double k = -0.25 * std::log10(1.0 - shifted);
    if (k > 1.0) {
        return 16000.0f;
    }
    if (k < 1e-7) {
        return 80.0f;
    }
    return static_cast<float>(80.0 + 15920.0 * k);
}

void CEnvelopeFilter::updateCoefficients() {
    updateCounter_ = 0;
    const float f = cutoffFrequency(level_);
    double q = 1.0 + 6.0 * static_cast<double>(resonance_);
    // Below 1 (negative resonance) the saturation knee would divide by zero and the designs turn unstable.
    if (!(q >= 1.0)) {
        q = 1.0;
    }
    q_ = static_cast<float>(q);
    // A design depends on these four only, so an unchanged set keeps the coefficients it made.
    const bool same = designValid_ && designMode_ == mode_ && designRate_ == sampleRate_ &&
                      designFrequency_ == f && designQ_ == q;
    if (!same) {
        designValid_ = true;
        designMode_ = mode_;
        designRate_ = sampleRate_;
        designFrequency_ = f;
        designQ_ = q;
        design(f, q);
    }
    cascade_.flushState();
    section1_.flushState();
    section2_.flushState();
}

void CEnvelopeFilter::design(double f, double q) {
    switch (mode_) {
        case 2:
            cascade_.designLowPass4(sampleRate_, f, q);
            break;
        case 1:
            section1_.setBandPass(sampleRate_, f, q);
            section2_.setPeaking(sampleRate_, f, 1.0, 4.0 * q);
            break;
        default:
            section1_.setHighPass(sampleRate_, f, true, q);
            break;
    }
}

void CEnvelopeFilter::periodicUpdate() {
    if (envAmount_ != 0.0f) {
        updateCoefficients();
    } else {
        cascade_.flushState();
        section1_.flushState();
        section2_.flushState();
    }
}

namespace {

// The sections one mode runs, held in locals while a run of samples passes through them.
template <int Mode>
struct ModeRunner;

template <>
struct ModeRunner<2> {
    CCascadeFilter::Runner cascade;
    ModeRunner(const CCascadeFilter& c, const CBiquad&, const CBiquad&) : cascade(c) {}
    float process(float v) { return cascade.process(v); }
    void saveTo(CCascadeFilter& c, CBiquad&, CBiquad&) const { cascade.saveTo(c); }
};

template <>
struct ModeRunner<1> {
    CBiquad::Runner first;
    CBiquad::Runner second;
    ModeRunner(const CCascadeFilter&, const CBiquad& s1, const CBiquad& s2) : first(s1), second(s2) {}
    float process(float v) { return second.process(first.process(v)); }
    void saveTo(CCascadeFilter&, CBiquad& s1, CBiquad& s2) const {
        first.saveTo(s1);
        second.saveTo(s2);
    }
};

template <>
struct ModeRunner<0> {
    CBiquad::Runner first;
    ModeRunner(const CCascadeFilter&, const CBiquad& s1, const CBiquad&) : first(s1) {}
    float process(float v) { return first.process(v); }
    void saveTo(CCascadeFilter&, CBiquad& s1, CBiquad&) const { first.saveTo(s1); }
};

}  // namespace

template <int Mode, bool Saturate>
void CEnvelopeFilter::run(float* buffer, int n) {
    const float fall = 1.0f / (1.6f * sampleRate_);
    const float rise = 1.0f / (0.505f * sampleRate_);
    const float mix = mix_;
    const float dry = 1.0f - mix;
    float q = q_;
    float level = level_;
    int counter = updateCounter_;
    ModeRunner<Mode> filter(cascade_, section1_, section2_);
    for (int i = 0; i < n; ++i) {
        const float v = 0.5f * buffer[i];
        level -= fall;
        if (v > level) {
            const float up = level + rise;
            level = up < v ? up : v;
        } else if (v < -level) {
            const float up = level + rise;
            level = up < -v ? up : -v;
        }

        if (counter >= 32) {
            // Every 33rd sample: the state goes back to the members for the redesign or flush.
            filter.saveTo(cascade_, section1_, section2_);
            level_ = level;
            periodicUpdate();
            counter = 0;
            q = q_;
            filter = ModeRunner<Mode>(cascade_, section1_, section2_);
        } else {
            ++counter;
        }

        float r = filter.process(v);
        if (Saturate) {
            // Parabolic knee from 0.7 that reaches 1.0 at r = Q.
            // Held at the knee's top past r = Q, where the parabola would fold back and invert.
            if (r > 0.7f) {
                const float m = 0.707107f * (1.0f - std::fmin((r - 0.7f) / (q - 0.7f), 1.0f));
                r = 0.7f + (0.5f - m * m) * 0.6f;
            } else if (r < -0.7f) {
                const float m = 0.707107f * (1.0f - std::fmin((-r - 0.7f) / (q - 0.7f), 1.0f));
                r = -(0.7f + (0.5f - m * m) * 0.6f);
            }
        } else {
            r = r / q;
        }
        buffer[i] = 2.0f * (dry * v + mix * r);
    }
    filter.saveTo(cascade_, section1_, section2_);
    level_ = level;
    updateCounter_ = counter;
}

void CEnvelopeFilter::process(float* buffer, int n) {
    if (sampleRate_ == 0.0f || buffer == nullptr) {
        return;
    }
    switch (mode_) {
        case 2:
            saturate_ ? run<2, true>(buffer, n) : run<2, false>(buffer, n);
            break;
        case 1:
            saturate_ ? run<1, true>(buffer, n) : run<1, false>(buffer, n);
            break;
        default:
            saturate_ ? run<0, true>(buffer, n) : run<0, false>(buffer, n);
            break;
    }
}

namespace {

// Lane rows from `row` on, `stride` apart: written from values, or read into targets.
void writeRows(float* rows, int row, int stride, const float* values, int count) {
    for (int k = 0; k < count; ++k) {
        rows[(row + k) * stride] = values[k];
    }
}

void readRows(const float* rows, int row, int stride, std::initializer_list<float*> targets) {
    for (float* t : targets) {
        *t = rows[row++ * stride];
    }
}

// Rows of one biquad from `row` on: b0 b1 b2 a1 a2, then the state y1 y2 x1 x2.
void exportBiquad(const CBiquad& b, float* values, int row, int stride, bool withState) {
    const CBiquad::Runner r(b);
    const float v[9] = {r.b0, r.b1, r.b2, r.a1, r.a2, r.y1, r.y2, r.x1, r.x2};
    writeRows(values, row, stride, v, withState ? 9 : 5);
}

void importBiquad(CBiquad& b, const float* values, int row, int stride) {
    CBiquad::Runner r(b);
    readRows(values, row + 5, stride, {&r.y1, &r.y2, &r.x1, &r.x2});
    r.saveTo(b);
}

}  // namespace

void CEnvelopeFilter::exportLane(float* values, int stride) const {
    values[kRowFall * stride] = 1.0f / (1.6f * sampleRate_);
    values[kRowRise * stride] = 1.0f / (0.505f * sampleRate_);
    values[kRowMix * stride] = mix_;
    values[kRowDry * stride] = 1.0f - mix_;
    values[kRowLevel * stride] = level_;
    exportDesign(values, stride, true);
}

// Mode 2 rows: gain, the two sections' a1 a2 b1 b2, then the state w0 w1 w2 w3. Mode 1: section 1's
// biquad rows, then section 2's. Mode 0: section 1's.
void CEnvelopeFilter::exportDesign(float* values, int stride, bool withState) const {
    values[kRowQ * stride] = q_;
    if (mode_ == 2) {
        const CCascadeFilter::Runner r(cascade_);
        const float v[13] = {r.gain,  r.s0.a1, r.s0.a2, r.s0.b1, r.s0.b2, r.s1.a1, r.s1.a2,
                             r.s1.b1, r.s1.b2, r.w0,    r.w1,    r.w2,    r.w3};
        writeRows(values, kRowSections, stride, v, withState ? 13 : 9);
    } else {
        exportBiquad(section1_, values, kRowSections, stride, withState);
        if (mode_ == 1) {
            exportBiquad(section2_, values, kRowSections + 9, stride, withState);
        }
    }
}

void CEnvelopeFilter::redesignLane(float level, float* values, int stride) {
    level_ = level;
    // Also flushes the members' state, which the lane holds meanwhile and flushes itself.
    updateCoefficients();
    exportDesign(values, stride, false);
}

void CEnvelopeFilter::importLane(const float* values, int stride) {
    level_ = values[kRowLevel * stride];
    if (mode_ == 2) {
        CCascadeFilter::Runner r(cascade_);
        readRows(values, kRowSections + 9, stride, {&r.w0, &r.w1, &r.w2, &r.w3});
        r.saveTo(cascade_);
    } else {
        importBiquad(section1_, values, kRowSections, stride);
        if (mode_ == 1) {
            importBiquad(section2_, values, kRowSections + 9, stride);
        }
    }
}

void CEnvelopeFilter::adoptLowPass4(float f, double q, float gain, const CCascadeFilter::Section& s0,
                                    const CCascadeFilter::Section& s1) {
    q_ = static_cast<float>(q);
    designValid_ = true;
    designMode_ = 2;
    designRate_ = sampleRate_;
    designFrequency_ = f;
    designQ_ = q;
    cascade_.setLowPass4(gain, s0, s1);
}

bool CEnvelopeFilter::runs(Kernel kernel) {
#if defined(__x86_64__)
    switch (kernel) {
        case Kernel::Reference:
        case Kernel::Baseline:
            return true;
        case Kernel::Avx2:
            return cpuRunsAvx2();
        case Kernel::Avx512:
            return cpuRunsAvx512Vl();
    }
    return false;
#else
    return kernel == Kernel::Reference;
#endif
}

void CEnvelopeFilter::processMany(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n,
                                  Kernel kernel) {
    if (kernel == Kernel::Avx512 && !runs(kernel)) kernel = Kernel::Avx2;
    if (kernel == Kernel::Avx2 && !runs(kernel)) kernel = Kernel::Baseline;
    if (kernel == Kernel::Baseline && !runs(kernel)) kernel = Kernel::Reference;
    if (kernel == Kernel::Reference || n <= 0) {
        for (int i = 0; i < count; ++i) {
            filters[i]->process(buffers[i], n);
        }
        return;
    }
    // Runs k filters of one group (k <= 16) on the kernel's vectors; a lone one on its own.
    auto runGroup = [kernel, n](CEnvelopeFilter** f, float** b, int k) {
        while (k > 0) {
            int lanes = k;
            if (k == 1) {
                f[0]->process(b[0], n);
            } else if (kernel == Kernel::Avx512) {
                runLanesAvx512(f, b, k, n);
            } else if (kernel != Kernel::Baseline) {
                lanes = k < 8 ? k : 8;
                runLanesAvx2(f, b, lanes, n);
            } else {
                lanes = k < 4 ? k : 4;
                runLanesSse2(f, b, lanes, n);
            }
            f += lanes;
            b += lanes;
            k -= lanes;
        }
    };
    // One group per mode and saturation, run whenever it holds 16 filters and at the end.
    constexpr int kGroups = 6;
    constexpr int kMaxLanes = 16;
    CEnvelopeFilter* groupFilters[kGroups][kMaxLanes];
    float* groupBuffers[kGroups][kMaxLanes];
    int groupCount[kGroups] = {};
    for (int i = 0; i < count; ++i) {
        CEnvelopeFilter* f = filters[i];
        if (f->sampleRate_ == 0.0f || buffers[i] == nullptr) {
            continue;  // process leaves these untouched
        }
        const int g = 2 * f->mode_ + (f->saturate_ ? 1 : 0);
        groupFilters[g][groupCount[g]] = f;
        groupBuffers[g][groupCount[g]] = buffers[i];
        if (++groupCount[g] == kMaxLanes) {
            runGroup(groupFilters[g], groupBuffers[g], kMaxLanes);
            groupCount[g] = 0;
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        runGroup(groupFilters[g], groupBuffers[g], groupCount[g]);
    }
}
