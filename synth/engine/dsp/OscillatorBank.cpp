#include "synth/engine/dsp/OscillatorBank.h"
#include "synth/engine/dsp/CpuFeatures.h"

#include <utility>

int OscillatorBank::padTo(int count, int lanes) {
    int padded = count;
    while (padded % lanes != 0) {
        phase_[padded] = inc_[padded] = incStep_[padded] = amp_[padded] = ampStep_[padded] = 0.0f;
        partial_[padded] = -1;
        ++padded;
    }
    return padded;
}

int OscillatorBank::partitionSilent() {
    int sounding = 0;
    for (int j = 0; j < count_; ++j) {
        // amp stays exactly 0 through the block only when both are 0.
        if (amp_[j] == 0.0f && ampStep_[j] == 0.0f) continue;
        if (j != sounding) {
            std::swap(phase_[j], phase_[sounding]);
            std::swap(inc_[j], inc_[sounding]);
            std::swap(incStep_[j], incStep_[sounding]);
            std::swap(amp_[j], amp_[sounding]);
            std::swap(ampStep_[j], ampStep_[sounding]);
            std::swap(partial_[j], partial_[sounding]);
        }
        ++sounding;
    }
    return sounding;
}

void OscillatorBank::advanceSilent(int first, int n) {
    for (int j = first; j < count_; ++j) {
        float phase = phase_[j], inc = inc_[j];
        const float incStep = incStep_[j];
        for (int i = 0; i < n; ++i) {
            phase += inc;
            if (phase >= 200.0f) phase -= 200.0f;
            inc += incStep;
        }
        phase_[j] = phase;
        inc_[j] = inc;
    }
}

void OscillatorBank::addPartials(uint64_t partials, const float* phase, const float* inc,
                                 const float* incStep, const float* amp, const float* ampStep) {
    if (runs(Kernel::Avx512)) {
        addPartialsAvx512(partials, phase, inc, incStep, amp, ampStep);
        return;
    }
    while (partials != 0) {
        const int j = __builtin_ctzll(partials);
        partials &= partials - 1;
        add(j, phase[j], inc[j], incStep[j], amp[j], ampStep[j]);
    }
}

bool OscillatorBank::runs(Kernel kernel) {
#if defined(__x86_64__)
    const bool avx2 = cpuRunsAvx2Fma();
    const bool avx512 = cpuRunsAvx512Dq();
    switch (kernel) {
        case Kernel::Baseline:
            return true;
        case Kernel::Avx2:
            return avx2;
        case Kernel::Avx512:
            return avx512;
    }
    return false;
#else
    return kernel == Kernel::Baseline;
#endif
}

void OscillatorBank::render(float* out, int n, const SineTable& sine, float* phases, Kernel kernel) {
    const int sounding = partitionSilent();
    advanceSilent(sounding, n);
    // Padding lanes take the silent partials' places, so their phases go out first.
    for (int j = sounding; j < count_; ++j)
        phases[partial_[j]] = phase_[j];
    if (sounding == 0) return;
    if (kernel == Kernel::Avx512 && !runs(Kernel::Avx512)) kernel = Kernel::Avx2;
    if (kernel == Kernel::Avx2 && !runs(Kernel::Avx2)) kernel = Kernel::Baseline;
    switch (kernel) {
        case Kernel::Avx512:
            renderAvx512(out, n, sine, sounding);
            break;
        case Kernel::Avx2:
            renderAvx2(out, n, sine, sounding);
            break;
        case Kernel::Baseline:
            renderSse2(out, n, sine, sounding);
            break;
    }
    for (int j = 0; j < sounding; ++j)
        phases[partial_[j]] = phase_[j];
}
