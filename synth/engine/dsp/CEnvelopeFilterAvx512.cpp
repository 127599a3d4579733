// The envelope filters' lane kernel with up to sixteen filters per AVX-512 vector, compiled on its own
// and only called when the CPU runs it.
#include "synth/engine/dsp/CEnvelopeFilter.h"

// The lane helpers of every width are declared here; only this file's own width is called.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__)
// Each lane must round as the scalar filter does: no fused multiply-adds.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512vl"))), apply_to = function)
#pragma STDC FP_CONTRACT OFF
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl")
#pragma GCC optimize("fp-contract=off")
#endif

#include "synth/engine/dsp/CEnvelopeFilterLanes.h"

void CEnvelopeFilter::runLanesAvx512(CEnvelopeFilter* const* filters, float* const* buffers, int count,
                                     int n) {
    // Up to eight in 256-bit vectors, with the 32 registers and 512-bit doubles for the design.
    if (count <= 8)
        lanes::runAny<lanes::F8, 8, 8>(filters, buffers, count, n);
    else
        lanes::runAny<lanes::F16, 16, 8>(filters, buffers, count, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else

void CEnvelopeFilter::runLanesAvx512(CEnvelopeFilter* const* filters, float* const* buffers, int count,
                                     int n) {
    for (int i = 0; i < count; ++i)
        filters[i]->process(buffers[i], n);
}

#endif
