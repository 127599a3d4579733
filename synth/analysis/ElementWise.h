#pragma once

#include <cstdint>

#include "synth/analysis/CVector.h"

// The element loops that CVector and CMatrix share.
namespace elementwise {

inline void fill(double* data, int64_t n, Fill fill) {
    const double value = fill == Fill::Zeros ? 0.0 : fill == Fill::Ones ? 1.0 : kNotANumber;
    if (fill == Fill::Unset) return;
    for (int64_t i = 0; i < n; ++i)
        data[i] = value;
}

template <typename F>
void map(double* out, const double* in, int64_t n, F f) {
    for (int64_t i = 0; i < n; ++i)
        out[i] = f(in[i]);
}

template <typename F>
void zip(double* out, const double* a, const double* b, int64_t n, F f) {
    for (int64_t i = 0; i < n; ++i)
        out[i] = f(a[i], b[i]);
}

}  // namespace elementwise
