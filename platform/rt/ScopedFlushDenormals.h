#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define FENNORAY_HAVE_MXCSR 1
#endif

// Flushes denormals to zero (FTZ and DAZ) for the lifetime of the guard and restores the caller's
// floating-point control word on every way out. Put one at the top of each render call.
class ScopedFlushDenormals {
public:
    ScopedFlushDenormals() noexcept {
#ifdef FENNORAY_HAVE_MXCSR
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | 0x8040);
#endif
    }
    ~ScopedFlushDenormals() {
#ifdef FENNORAY_HAVE_MXCSR
        _mm_setcsr(saved_);
#endif
    }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned saved_ = 0;
};
