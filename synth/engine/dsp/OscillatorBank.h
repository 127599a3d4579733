#pragma once

#include "synth/engine/dsp/SineTable.h"

// One block's sounding partials of a note, in the form the wavetable kernels loop over, and the
// kernels themselves. The caller adds the partials that passed its skip tests, then render adds
// the bank into its output and writes each partial's phase back. Per partial and sample exactly:
//   phase += inc; if (phase >= 200) phase -= 200; inc += incStep; amp += ampStep;
//   value = amp * (t[i] + (phase - i) * (t[i+1] - t[i])), i = int(phase).
// Padding lanes (amplitude and increment 0) add exact zeros.
//
// Threads: a bank lives on the audio thread's stack for one block; render allocates nothing.
class OscillatorBank {
public:
    static constexpr int kMaxPartials = 64;
    static constexpr int kLanes = 16;  // partials per pass over the block

    void add(int partial, float phase, float inc, float incStep, float amp, float ampStep) {
        phase_[count_] = phase;
        inc_[count_] = inc;
        incStep_[count_] = incStep;
        amp_[count_] = amp;
        ampStep_[count_] = ampStep;
        partial_[count_] = partial;
        ++count_;
    }
    int count() const { return count_; }

    // Adds the bank into out[0..n-1] and saves the phases back into phases[partial]. Uses the
    // AVX-512 kernel when wide is set and this CPU runs it, the SSE2 one otherwise; both give
    // the same per-sample formula.
    void render(float* out, int n, const SineTable& sine, float* phases, bool wide);

    // True when this CPU runs the AVX-512 kernel.
    static bool hasWideKernel();

private:
    // Fills the bank up to a multiple of kLanes with silent partials; returns the padded count.
    int padToLanes();
    // OscillatorBankSse2.cpp: two vectors of four partials per pass.
    void renderSse2(float* out, int n, const SineTable& sine, int padded);
    // OscillatorBankAvx512.cpp: sixteen partials per vector, the table held in registers.
    void renderAvx512(float* out, int n, const SineTable& sine, int padded);

    alignas(64) float phase_[kMaxPartials];
    alignas(64) float inc_[kMaxPartials];
    alignas(64) float incStep_[kMaxPartials];
    alignas(64) float amp_[kMaxPartials];
    alignas(64) float ampStep_[kMaxPartials];
    int partial_[kMaxPartials];
    int count_ = 0;
};
