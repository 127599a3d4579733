#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Synthetic fixtures for the analysis: harmonic tones with known partial levels, decays and
// vibrato, and measures of rendered audio.

struct TonePartial {
    double level;      // amplitude at time 0
    double decay = 0;  // per second, exponential
};

struct ToneSpec {
    double f0 = 220.0;
    double seconds = 2.0;
    double rate = 44100.0;
    std::vector<TonePartial> partials;
    double vibratoRate = 0.0;   // Hz
    double vibratoCents = 0.0;  // peak deviation
    double attack = 0.01;       // seconds of linear fade-in

    double level(int h, double t) const {
        const TonePartial& p = partials[h - 1];
        return p.level * std::exp(-p.decay * t) * std::min(1.0, t / attack);
    }
    double ratio(double t) const {
        return std::exp2(vibratoCents / 1200.0 * std::sin(2.0 * M_PI * vibratoRate * t));
    }
    std::vector<float> samples() const {
        std::vector<float> x(static_cast<size_t>(seconds * rate));
        double phase = 0.0;
        for (size_t i = 0; i < x.size(); ++i) {
            const double t = i / rate;
            double v = 0.0;
            for (size_t h = 1; h <= partials.size(); ++h)
                v += level(static_cast<int>(h), t) * std::cos(h * phase + h);
            x[i] = static_cast<float>(v);
            phase += 2.0 * M_PI * f0 * ratio(t) / rate;
        }
        return x;
    }
};

// Amplitude of the component at frequency f in x[from, from + n) (Hann window, so a steady
// sinusoid of amplitude a reads a).
inline double amplitudeAt(const std::vector<float>& x, size_t from, size_t n, double f, double rate) {
    double re = 0.0, im = 0.0, sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
        const double a = 2.0 * M_PI * f * i / rate;
        re += w * x[from + i] * std::cos(a);
        im += w * x[from + i] * std::sin(a);
        sum += w;
    }
    return 2.0 * std::hypot(re, im) / sum;
}

// The frequency near guess (within +-range cents) where amplitudeAt peaks, to a tenth of a cent.
inline double peakFrequency(const std::vector<float>& x, size_t from, size_t n, double guess, double rate,
                            double range = 60.0) {
    double best = guess, bestLevel = -1.0;
    for (double c = -range; c <= range; c += 2.0) {
        const double f = guess * std::exp2(c / 1200.0);
        const double l = amplitudeAt(x, from, n, f, rate);
        if (l > bestLevel) bestLevel = l, best = f;
    }
    const double centre = best;
    for (double c = -2.0; c <= 2.0; c += 0.1) {
        const double f = centre * std::exp2(c / 1200.0);
        const double l = amplitudeAt(x, from, n, f, rate);
        if (l > bestLevel) bestLevel = l, best = f;
    }
    return best;
}

inline double cents(double f, double reference) {
    return 1200.0 * std::log2(f / reference);
}
inline double decibels(double a, double b) {
    return 20.0 * std::log10(a / b);
}

inline constexpr int kMeasured = 8;

// Levels of partials 1..8 in dB relative to the strongest, and the pitch as the level-weighted
// mean of each partial's frequency over its number (an ensemble's spread fundamental alone
// would not say).
struct Partials {
    double pitch = 0.0;
    double level[kMeasured + 1] = {};
};

inline Partials partialsOf(const std::vector<float>& x, size_t from, size_t n, double f0, double rate) {
    Partials p;
    double amplitude[kMeasured + 1] = {}, strongest = 0.0, weight = 0.0;
    const double guess = peakFrequency(x, from, n, f0, rate, 80.0);
    for (int h = 1; h <= kMeasured; ++h) {
        const double f = peakFrequency(x, from, n, h * guess, rate, 40.0);
        amplitude[h] = amplitudeAt(x, from, n, f, rate);
        strongest = std::max(strongest, amplitude[h]);
        p.pitch += amplitude[h] * f / h;
        weight += amplitude[h];
    }
    p.pitch /= weight;
    for (int h = 1; h <= kMeasured; ++h)
        p.level[h] = decibels(amplitude[h], strongest);
    return p;
}
