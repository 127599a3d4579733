#include "synth/engine/CEnvelopeFilter.h"

#include <cmath>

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
    const double f = cutoffFrequency(level_);
    double q = 1.0 + 6.0 * static_cast<double>(resonance_);
    // Below 1 (negative resonance) the saturation knee would divide by zero and the designs turn unstable.
    if (!(q >= 1.0)) {
        q = 1.0;
    }
    q_ = static_cast<float>(q);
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
    cascade_.flushState();
    section1_.flushState();
    section2_.flushState();
}

void CEnvelopeFilter::process(float* buffer, int n) {
    if (sampleRate_ == 0.0f || buffer == nullptr) {
        return;
    }
    const float fall = 1.0f / (1.6f * sampleRate_);
    const float rise = 1.0f / (0.505f * sampleRate_);
    for (int i = 0; i < n; ++i) {
        const float v = 0.5f * buffer[i];
        level_ -= fall;
        if (v > level_) {
            const float up = level_ + rise;
            level_ = up < v ? up : v;
        } else if (v < -level_) {
            const float up = level_ + rise;
            level_ = up < -v ? up : -v;
        }

        if (updateCounter_ >= 32) {
            if (envAmount_ != 0.0f) {
                updateCoefficients();
            } else {
                updateCounter_ = 0;
                cascade_.flushState();
                section1_.flushState();
                section2_.flushState();
            }
        } else {
            ++updateCounter_;
        }

        float r;
        switch (mode_) {
            case 2:
                r = cascade_.process(v);
                break;
            case 1:
                r = section2_.process(section1_.process(v));
                break;
            default:
                r = section1_.process(v);
                break;
        }

        if (saturate_) {
            // Parabolic knee from 0.7 that reaches 1.0 at r = Q.
            // Held at the knee's top past r = Q, where the parabola would fold back and invert.
            if (r > 0.7f) {
                const float m = 0.707107f * (1.0f - std::fmin((r - 0.7f) / (q_ - 0.7f), 1.0f));
                r = 0.7f + (0.5f - m * m) * 0.6f;
            } else if (r < -0.7f) {
                const float m = 0.707107f * (1.0f - std::fmin((-r - 0.7f) / (q_ - 0.7f), 1.0f));
                r = -(0.7f + (0.5f - m * m) * 0.6f);
            }
        } else {
            r = r / q_;
        }
        buffer[i] = 2.0f * ((1.0f - mix_) * v + mix_ * r);
    }
}
