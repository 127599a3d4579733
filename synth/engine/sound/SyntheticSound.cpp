#include "synth/engine/sound/SyntheticSound.h"

#include <algorithm>
#include <cmath>

#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseSpectrum.h"
#include "synth/engine/sound/Voice.h"

namespace {

constexpr float kStart = 0.0f;  // a silent first point at 0: the sound rises at once

// Envelope points: start, peak, decay end, sustain end, silent end.
constexpr int kPoints = 5;

void envelopePoints(const SyntheticSound& s, float times[kPoints], float levels[kPoints]) {
    times[0] = kStart;
    times[1] = times[0] + std::max(s.attack, 0.001f);
    times[2] = times[1] + std::max(s.decay, 0.001f);
    times[3] = times[2] + std::max(s.sustainTime, 0.001f);
    times[4] = times[3] + std::max(s.release, 0.001f);
    levels[0] = 0.0f;
    levels[1] = 1.0f;
    levels[2] = s.sustainLevel;
    levels[3] = s.sustainLevel;
    levels[4] = 0.0f;
}

}  // namespace

void SyntheticSound::fillZone(HarmonicSpectrum& harmonics, NoiseSpectrum& noise) const {
    float times[kPoints];
    float levels[kPoints];
    envelopePoints(*this, times, levels);

    harmonics.clear();
    harmonics.setBasePitch(basePitch);
    const int count = std::clamp(partials, 1, HarmonicSpectrum::kPartials);
    for (int i = 0; i < kPoints; ++i) {
        // Partial 1 owns the axis: it takes each time first.
        for (int h = 1; h <= count; ++h) {
            float gain = level * std::pow(static_cast<float>(h), -slope);
            if (h % 2 == 0) {
                gain *= evenLevel;
            }
            harmonics.amplitudeCurve(h)->addPoint(times[i], gain * levels[i]);
        }
    }
    for (int h = 1; h <= count; ++h) {
        harmonics.frequencyCurve(h)->addPoint(times[0], static_cast<float>(h));
        harmonics.frequencyCurve(h)->addPoint(times[kPoints - 1], static_cast<float>(h));
    }
    harmonics.computeSum();
    harmonics.duration();

    noise.clear();
    if (noiseLevel > 0.0f) {
        const float cutoff = std::clamp(noiseCutoff, 0.0f, 0.95f);
        for (int i = 0; i < kPoints; ++i) {
            noise.insertFrame(times[i]);
            BreakpointCurve& band = noise.frameAt(i)->bandCurve();
            band.clear();
            const float v = noiseLevel * levels[i];
            band.addPoint(0.0f, 0.0f);
            band.addPoint(0.01f, v);
            band.addPoint(cutoff + 0.01f, v);
            band.addPoint(cutoff + 0.05f, 0.0f);
        }
        noise.updateGrids();
    }
}

void SyntheticSound::fillVoice(Voice& voice, int multisamples, float softness, const char* name) const {
    const int n = std::clamp(multisamples, 1, Voice::kMaxMultisamples);
    voice.setMultisampleCount(n);
    voice.setLayerCount(2);
    voice.setName(name);
    for (int m = 0; m < n; ++m) {
        SyntheticSound loud = *this;
        loud.basePitch = basePitch * std::exp2(static_cast<float>(m));
        SyntheticSound soft = loud;
        soft.level = level * softness;
        soft.noiseLevel = noiseLevel * softness;
        soft.fillZone(voice.harmonicZone(m, 0), voice.noiseZone(m, 0));
        loud.fillZone(voice.harmonicZone(m, 1), voice.noiseZone(m, 1));
    }
    voice.setSampleRate(voice.sampleRate());
    voice.prepare();
}
