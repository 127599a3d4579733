#pragma once

#include <cstdint>

#include "synth/engine/dsp/SineTable.h"

// One block's sounding partials of a note, in the form the wavetable kernels loop over, and the
// kernels themselves. The caller adds the partials that passed its skip tests, then render adds
// the bank into its output and writes each partial's phase back. Per partial and sample exactly:
//   phase += inc; if (phase >= 200) phase -= 200; inc += incStep; amp += ampStep;
//   value = amp * (t[i] + (phase - i) * (t[i+1] - t[i])), i = int(phase).
// The phases follow those steps exactly in every kernel; the values agree to float rounding
// (the AVX-512 kernel reads the table folded to a quarter wave, which is symmetric to 3e-7).
// A partial whose amplitude is 0 at both ends of the block adds nothing and only advances.
//
// Threads: a bank lives on the audio thread's stack for one block; render allocates nothing.
class OscillatorBank {
public:
    static constexpr int kMaxPartials = 64;

    enum class Kernel {
        Baseline,  // SSE2 on x86-64, plain code elsewhere
        Avx2,
        Avx512,
    };

    void add(int partial, float phase, float inc, float incStep, float amp, float ampStep) {
        phase_[count_] = phase;
        inc_[count_] = inc;
        incStep_[count_] = incStep;
        amp_[count_] = amp;
        ampStep_[count_] = ampStep;
        partial_[count_] = partial;
        ++count_;
    }
    // add for every partial j whose bit is set in partials (bit j), in partial order, with its
    // values from element j of five arrays of kMaxPartials; at most kMaxPartials in all.
    void addPartials(uint64_t partials, const float* phase, const float* inc, const float* incStep,
                     const float* amp, const float* ampStep);
    int count() const { return count_; }

    // Adds the bank into out[0..n-1] and saves the phases back into phases[partial]. A kernel
    // this CPU does not run falls back to the widest one it does.
    void render(float* out, int n, const SineTable& sine, float* phases, Kernel kernel);
    // The widest kernel this CPU runs when wide is set, the baseline otherwise.
    void render(float* out, int n, const SineTable& sine, float* phases, bool wide) {
        render(out, n, sine, phases, wide ? Kernel::Avx512 : Kernel::Baseline);
    }

    static bool runs(Kernel kernel);

private:
    static constexpr int kPadding = 16;  // room for the widest kernel's last vector

    // Moves the silent partials behind the sounding ones; returns the sounding count.
    int partitionSilent();
    // Advances the phases of partials [first, count_) without sound.
    void advanceSilent(int first, int n);
    // Fills lanes [count, count rounded up to lanes) with silent partials; returns that count.
    int padTo(int count, int lanes);

    // OscillatorBankAvx512.cpp: addPartials sixteen partials per step.
    void addPartialsAvx512(uint64_t partials, const float* phase, const float* inc, const float* incStep,
                           const float* amp, const float* ampStep);
    // OscillatorBankSse2.cpp: two vectors of four partials per pass.
    void renderSse2(float* out, int n, const SineTable& sine, int count);
    // OscillatorBankAvx2.cpp: up to eight vectors of eight partials per pass, gathered pairs.
    void renderAvx2(float* out, int n, const SineTable& sine, int count);
    // OscillatorBankAvx512.cpp: every partial of a sample in one pass, the quarter wave in registers.
    void renderAvx512(float* out, int n, const SineTable& sine, int count);

    alignas(64) float phase_[kMaxPartials + kPadding];
    alignas(64) float inc_[kMaxPartials + kPadding];
    alignas(64) float incStep_[kMaxPartials + kPadding];
    alignas(64) float amp_[kMaxPartials + kPadding];
    alignas(64) float ampStep_[kMaxPartials + kPadding];
    int partial_[kMaxPartials + kPadding];
    int count_ = 0;
};
