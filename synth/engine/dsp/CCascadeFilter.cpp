#include "synth/engine/dsp/CCascadeFilter.h"
#include "synth/engine/dsp/CBiquad.h"

#include <cmath>

namespace {

constexpr double kFlush = 1e-15;

float flushed(double c) {
    return std::fabs(c) < kFlush ? 0.0f : static_cast<float>(c);
}

}  // namespace

void CCascadeFilter::reset() {
    sectionCount_ = 0;
    for (Section& s : sections_) {
        s = Section{0.0f, 0.0f, 0.0f, 0.0f};
    }
    gain_ = 1.0f;
}

void CCascadeFilter::clearState() {
    for (float& w : state_) {
        w = 0.0f;
    }
}

void CCascadeFilter::addSection(double a1, double a2, double b1, double b2) {
    if (sectionCount_ >= kMaxSections) {
        return;
    }
    sections_[sectionCount_++] = Section{flushed(a1), flushed(a2), flushed(b1), flushed(b2)};
}

void CCascadeFilter::setGain(double g) {
    gain_ = flushed(g);
}

void CCascadeFilter::designLowPass4(double rate, double frequency, double q) {
    reset();
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        return;  // no rate yet: unity pass-through
    }
    // Held below Nyquist, where the prewarp turns infinite or negative.
    frequency = CBiquad::heldDesignFrequency(rate, frequency);
    if (!(q >= 1e-3)) {
        q = 1e-3;
    }
    const double pi = 4.0 * std::atan(1.0);
    const double fs = rate;
    const double wa = 2.0 * fs * std::tan(pi * frequency / fs);
    // The two sections of a 4th-order Butterworth low-pass; a Q above 1 adds resonance.
    const double damping[2] = {0.765367, 1.847759};
    double gain = 1.0;
    for (double d : damping) {
        double p0 = 1.0, p1 = 0.0, p2 = 0.0;
        double q0 = 1.0, q1 = d / q, q2 = 1.0;
        p1 /= wa;
        q1 /= wa;
        p2 /= wa * wa;
        q2 /= wa * wa;
        const double n = p0 + 2.0 * p1 * fs + 4.0 * p2 * fs * fs;
        const double den = q0 + 2.0 * q1 * fs + 4.0 * q2 * fs * fs;
        gain *= n / den;
        const double a1 = (2.0 * q0 - 8.0 * q2 * fs * fs) / den;
        const double a2 = (q0 + 4.0 * q2 * fs * fs - 2.0 * q1 * fs) / den;
        const double b1 = (2.0 * p0 - 8.0 * p2 * fs * fs) / n;
        const double b2 = (p0 + 4.0 * p2 * fs * fs - 2.0 * p1 * fs) / n;
        addSection(a1, a2, b1, b2);
    }
    setGain(gain);
}

void CCascadeFilter::setLowPass4(float gain, const Section& s0, const Section& s1) {
    reset();
    sections_[0] = s0;
    sections_[1] = s1;
    sectionCount_ = 2;
    gain_ = gain;
}

void CCascadeFilter::flushState() {
    for (float& w : state_) {
        if (std::fabs(w) < kFlush) {
            w = 0.0f;
        }
    }
}
