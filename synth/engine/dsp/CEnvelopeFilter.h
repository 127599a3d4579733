#pragma once

#include "synth/engine/dsp/CBiquad.h"
#include "synth/engine/dsp/CCascadeFilter.h"

// The per-note filter: an envelope follower on the input moves the cutoff; mode 0 high-pass,
// 1 band-pass with a resonant peak, 2 four-pole low-pass; optional soft saturation of the output.
// While the sample rate is 0 process leaves the buffer untouched.
// Audio thread only (the note player and the engine call it between sub-blocks); never allocates.
class CEnvelopeFilter {
public:
    CEnvelopeFilter();
    virtual ~CEnvelopeFilter() = default;

    // Stores the rate and resets.
    void setSampleRate(float rate);
    // Clears all state and the follower, then designs for the current settings.
    void reset();

    // mode = min(int(3x + 0.5), 2).
    void setMode(float x);
    // These three store and redesign.
    void setEnvAmount(float amount);
    void setCutoff(float cutoff);
    void setResonance(float resonance);
    // On when x > 0.5.
    void setSaturate(float x);
    // Wet share (1 = filtered only, the new value).
    void setMix(float mix);

    // Filters n samples in place.
    void process(float* buffer, int n);

    // Cutoff in Hz for the current settings at follower level `level`.
    float cutoffFrequency(float level) const;

    int mode() const { return mode_; }
    float level() const { return level_; }
    float sampleRate() const { return sampleRate_; }
    bool saturate() const { return saturate_; }
    const CCascadeFilter& cascade() const { return cascade_; }
    const CBiquad& section1() const { return section1_; }
    const CBiquad& section2() const { return section2_; }

private:
    void updateCoefficients();
    // process for one mode and saturation setting, filter state in locals between updates.
    template <int Mode, bool Saturate>
    void run(float* buffer, int n);

    CCascadeFilter cascade_;
    CBiquad section1_;
    CBiquad section2_;
    float level_ = 0.0f;
    float sampleRate_ = 0.0f;
    int mode_ = 2;
    float envAmount_ = 0.0f;
    float cutoff_ = 1.0f;
    float resonance_ = 0.0f;
    float mix_ = 1.0f;
    int updateCounter_ = 0;
    bool saturate_ = false;
    float q_ = 1.0f;  // Q of the last design, used by the output scaling
};
