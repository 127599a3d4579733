#pragma once

#include "synth/engine/dsp/CBiquad.h"
#include "synth/engine/dsp/CCascadeFilter.h"

// The per-note filter: an envelope follower on the input moves the cutoff; mode 0 high-pass,
// 1 band-pass with a resonant peak, 2 four-pole low-pass; optional soft saturation of the output.
// While the sample rate is 0 process leaves the buffer untouched.
// Audio thread only (the note player and the engine call it between sub-blocks); never allocates.
class CEnvelopeFilter {
public:
    // How processMany runs a group of filters. Every kernel computes, per filter, exactly what
    // process computes; Reference is process itself, one filter after the other.
    enum class Kernel {
        Reference,
        Baseline,  // four filters per SSE2 vector
        Avx2,      // eight per vector
        Avx512,    // up to eight per 256-bit vector, up to sixteen per 512-bit vector
    };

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
    // process(buffers[i], n) for filters[i], i < count, the filters of one mode and saturation
    // side by side in vector lanes. A kernel this CPU does not run falls back to the widest one
    // it does; a filter alone in its group runs on its own.
    static void processMany(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n,
                            Kernel kernel);
    static bool runs(Kernel kernel);

    // The values a lane kernel carries, one row of `stride` lanes each: the follower's steps and
    // level, the output scaling, then the mode's coefficients and state (see the .cpp).
    enum LaneRow : int {
        kRowFall,
        kRowRise,
        kRowMix,
        kRowDry,
        kRowQ,
        kRowLevel,
        kRowSections,
        kLaneRows = kRowSections + 18
    };
    // For the lane kernels: exportLane writes every row of this filter into lane values[0] of
    // rows `stride` apart; importLane takes back the level and the state. On every 33rd sample a
    // lane flushes its state itself; when movesWithLevel it also calls redesignLane, which
    // designs for that level as process does and writes back the Q and coefficient rows.
    void exportLane(float* values, int stride) const;
    void importLane(const float* values, int stride);
    bool movesWithLevel() const { return envAmount_ != 0.0f; }
    void redesignLane(float level, float* values, int stride);
    // The four-pole low-pass that a lane kernel designed itself for cutoff f (Hz) and Q, from
    // cutoffFrequency and the resonance as updateCoefficients does; stored as that would.
    void adoptLowPass4(float f, double q, float gain, const CCascadeFilter::Section& s0,
                       const CCascadeFilter::Section& s1);
    float cutoff() const { return cutoff_; }
    float envAmount() const { return envAmount_; }
    float resonance() const { return resonance_; }
    int updateCounter() const { return updateCounter_; }
    void setUpdateCounter(int counter) { updateCounter_ = counter; }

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
    // The mode's sections for cutoff f (Hz) and Q.
    void design(double f, double q);
    // process for one mode and saturation setting, filter state in locals between updates.
    template <int Mode, bool Saturate>
    void run(float* buffer, int n);
    // The 33rd-sample step: a redesign when the envelope moves the cutoff, else a state flush.
    void periodicUpdate();
    // The Q and coefficient rows, and the state rows too when withState.
    void exportDesign(float* values, int stride, bool withState) const;
    // CEnvelopeFilterSse2.cpp, CEnvelopeFilterAvx2.cpp, CEnvelopeFilterAvx512.cpp: up to 4, 8 or 16
    // filters of one mode and saturation (count >= 1, all with a sample rate).
    static void runLanesSse2(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n);
    static void runLanesAvx2(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n);
    static void runLanesAvx512(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n);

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
    // What the coefficients were last designed for.
    bool designValid_ = false;
    int designMode_ = 0;
    float designRate_ = 0.0f;
    float designFrequency_ = 0.0f;
    double designQ_ = 0.0;
};
