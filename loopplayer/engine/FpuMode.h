#pragma once

#include <cfenv>

#include "platform/rt/ScopedFlushDenormals.h"

// The floating-point mode of a rendered process call: rounding toward zero, denormals flushed. The
// caller's whole environment (rounding, exception masks, flush modes) is saved first and put back on
// every way out. Code that runs under it is built with -frounding-math.
inline fenv_t float_Prepare() {
    fenv_t saved;
    fegetenv(&saved);
    fesetround(FE_TOWARDZERO);
    return saved;
}

inline void float_Restore(const fenv_t& saved) {
    fesetenv(&saved);
}

class ScopedProcessFpuMode {
public:
    ScopedProcessFpuMode() noexcept : saved_(float_Prepare()) {}
    ~ScopedProcessFpuMode() { float_Restore(saved_); }
    ScopedProcessFpuMode(const ScopedProcessFpuMode&) = delete;
    ScopedProcessFpuMode& operator=(const ScopedProcessFpuMode&) = delete;

private:
    fenv_t saved_;
    // Inside the saved environment, so float_Restore undoes it as well.
    ScopedFlushDenormals flush_;
};
