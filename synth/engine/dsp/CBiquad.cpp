#include "synth/engine/dsp/CBiquad.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfLn2 = 0.34657359027997264;
constexpr double kFlush = 1e-15;
constexpr double kMinWidth = 1e-3;

// Angular frequency of a design, or false while there is no usable rate. The frequency is held
// below Nyquist (where the designs break down) and above 0; NaN counts as the lowest.
bool angularFrequency(double rate, double frequency, double& w0) {
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        return false;
    }
    frequency = CBiquad::heldDesignFrequency(rate, frequency);
    w0 = kTwoPi * frequency / rate;
    return true;
}

double positiveWidth(double width) {
    return width >= kMinWidth ? width : kMinWidth;
}

double alphaFor(double w0, bool useQ, double width) {
    width = positiveWidth(width);
    const double s = std::sin(w0);
    if (useQ) {
        return s / (2.0 * width);
    }
    return s * std::sinh(kHalfLn2 * width * w0 / s);
}

float flushed(double c, bool flush) {
    return (flush && std::fabs(c) < kFlush) ? 0.0f : static_cast<float>(c);
}

}  // namespace

double CBiquad::heldDesignFrequency(double rate, double frequency) {
    const double lowest = 1e-5 * rate;
    const double highest = 0.45 * rate;
    if (!(frequency >= lowest)) return lowest;
    return frequency > highest ? highest : frequency;
}

void CBiquad::store(double b0, double b1, double b2, double a0, double a1, double a2, bool flush) {
    b0_ = flushed(b0 / a0, flush);
    b1_ = flushed(b1 / a0, flush);
    b2_ = flushed(b2 / a0, flush);
    a1_ = flushed(a1 / a0, flush);
    a2_ = flushed(a2 / a0, flush);
}

void CBiquad::setBandPass(double rate, double frequency, double bandwidth) {
    double w0 = 0.0;
    if (!angularFrequency(rate, frequency, w0)) {
        store(0.0, 0.0, 0.0, 1.0, 0.0, 0.0, false);
        return;
    }
    const double alpha = alphaFor(w0, false, bandwidth);
    const double c = std::cos(w0);
    store(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha, false);
}

void CBiquad::setPeaking(double rate, double frequency, double bandwidth, double gainDb) {
    double w0 = 0.0;
    if (!angularFrequency(rate, frequency, w0)) {
        store(0.0, 0.0, 0.0, 1.0, 0.0, 0.0, false);
        return;
    }
    const double a = std::sqrt(std::pow(10.0, gainDb / 20.0));
    const double alpha = alphaFor(w0, false, bandwidth);
    const double c = std::cos(w0);
    store(1.0 + alpha * a, -2.0 * c, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * c, 1.0 - alpha / a, true);
}

void CBiquad::setLowPass(double rate, double frequency, bool useQ, double width) {
    double w0 = 0.0;
    if (!angularFrequency(rate, frequency, w0)) {
        store(0.0, 0.0, 0.0, 1.0, 0.0, 0.0, false);
        return;
    }
    const double alpha = alphaFor(w0, useQ, width);
    const double c = std::cos(w0);
    store((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha, true);
}

void CBiquad::setHighPass(double rate, double frequency, bool useQ, double width) {
    double w0 = 0.0;
    if (!angularFrequency(rate, frequency, w0)) {
        store(0.0, 0.0, 0.0, 1.0, 0.0, 0.0, false);
        return;
    }
    const double alpha = alphaFor(w0, useQ, width);
    const double c = std::cos(w0);
    store((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha, true);
}

void CBiquad::flushState() {
    if (std::fabs(y1_) < kFlush) {
        y1_ = 0.0f;
        y2_ = 0.0f;
    }
}

void CBiquad::reset() {
    y1_ = y2_ = x1_ = x2_ = 0.0f;
}
