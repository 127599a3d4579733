// The envelope filters' lane kernel with eight filters per AVX2 vector, compiled on its own
// and only called when the CPU runs it.
#include "synth/engine/dsp/CEnvelopeFilter.h"

// The lane helpers of every width are declared here; only this file's own width is called.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__)
// Each lane must round as the scalar filter does: no fused multiply-adds.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#pragma STDC FP_CONTRACT OFF
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC optimize("fp-contract=off")
#endif

#include "synth/engine/dsp/CEnvelopeFilterLanes.h"

void CEnvelopeFilter::runLanesAvx2(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n) {
    lanes::runAny<lanes::F8, 8, 4>(filters, buffers, count, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#else

void CEnvelopeFilter::runLanesAvx2(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n) {
    for (int i = 0; i < count; ++i)
        filters[i]->process(buffers[i], n);
}

#endif
