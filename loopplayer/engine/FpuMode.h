#pragma once

#include <cfenv>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// The floating-point mode of a rendered process call: rounding toward zero, denormals flushed. The
// caller's whole environment (x87 and SSE rounding, exception masks, flush modes) is saved first and
// put back on every way out. Code that runs under it is built with -frounding-math.
inline fenv_t float_Prepare() {
    fenv_t saved;
    fegetenv(&saved);
    fesetround(FE_TOWARDZERO);
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush to zero, denormals are zero
#endif
    return saved;
}

// The saved environment holds the SSE control word too, so this one call undoes all of the above.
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
};
