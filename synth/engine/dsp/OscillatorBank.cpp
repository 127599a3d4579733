#include "synth/engine/dsp/OscillatorBank.h"

int OscillatorBank::padToLanes() {
    int padded = count_;
    while (padded % kLanes != 0) {
        phase_[padded] = inc_[padded] = incStep_[padded] = amp_[padded] = ampStep_[padded] = 0.0f;
        partial_[padded] = -1;
        ++padded;
    }
    return padded;
}

bool OscillatorBank::hasWideKernel() {
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx512f");
    return supported;
#else
    return false;
#endif
}

void OscillatorBank::render(float* out, int n, const SineTable& sine, float* phases, bool wide) {
    if (count_ == 0)
        return;
    const int padded = padToLanes();
    if (wide && hasWideKernel())
        renderAvx512(out, n, sine, padded);
    else
        renderSse2(out, n, sine, padded);
    for (int j = 0; j < count_; ++j)
        phases[partial_[j]] = phase_[j];
}
