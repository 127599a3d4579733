// The wide kernel: sixteen partials per vector and every vector of a sample in one pass, compiled
// for AVX-512 on its own and only called when the CPU runs it.
#include "synth/engine/dsp/OscillatorBank.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's own AVX-512 headers start some results from an undefined register, which the
// sanitizer build reports as maybe-uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define AVX512 __attribute__((target("avx512f,avx512dq")))

namespace {

// The first quarter wave, segments 0..49: values and slopes in two register pairs each. The other
// quarters mirror it (t[100 - x] = t[x], t[100 + x] = -t[x]), so every lane reads its value
// and slope with two single-pair permutes and a blend on bit 5 of the segment.
struct Quarter {
    __m512 values[4], slopes[4];
};

// Sixteen rows of sixteen lane sums (one row per sample) into one vector of the sixteen row
// sums, in row order.
AVX512 inline __m512 sumRows(const __m512* r) {
    __m512 y[8], z[4], w[2];
    for (int k = 0; k < 8; ++k)
        y[k] = _mm512_add_ps(_mm512_shuffle_f32x4(r[2 * k], r[2 * k + 1], _MM_SHUFFLE(1, 0, 1, 0)),
                             _mm512_shuffle_f32x4(r[2 * k], r[2 * k + 1], _MM_SHUFFLE(3, 2, 3, 2)));
    for (int k = 0; k < 4; ++k)
        z[k] = _mm512_add_ps(_mm512_shuffle_f32x4(y[2 * k], y[2 * k + 1], _MM_SHUFFLE(2, 0, 2, 0)),
                             _mm512_shuffle_f32x4(y[2 * k], y[2 * k + 1], _MM_SHUFFLE(3, 1, 3, 1)));
    for (int k = 0; k < 2; ++k)
        w[k] = _mm512_add_ps(_mm512_shuffle_ps(z[2 * k], z[2 * k + 1], _MM_SHUFFLE(1, 0, 1, 0)),
                             _mm512_shuffle_ps(z[2 * k], z[2 * k + 1], _MM_SHUFFLE(3, 2, 3, 2)));
    const __m512 s = _mm512_add_ps(_mm512_shuffle_ps(w[0], w[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                   _mm512_shuffle_ps(w[0], w[1], _MM_SHUFFLE(3, 1, 3, 1)));
    // Lane 4b + c now holds row 4c + b.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm512_permutexvar_ps(order, s);
}

// With Extra, the one partial beyond the last full vector (index 16 G) runs beside the vectors, one
// lane's arithmetic on the whole table: a vector of sixteen lanes carrying it alone costs as much
// as a full one. Its value joins lane 0 of the sample's row.
template <int G, bool Extra>
AVX512 void renderGroups(float* out, int n, const Quarter& quarter, float* phases, float* incs,
                         const float* incSteps, float* amps, const float* ampSteps, const float* pairs) {
    const __m512 period = _mm512_set1_ps(static_cast<float>(SineTable::kSize));
    const __m512 half = _mm512_set1_ps(100.0f);
    const __m512 quarterPeriod = _mm512_set1_ps(50.0f);
    const __m512i bit5 = _mm512_set1_epi32(32);
    const __m512i sign = _mm512_set1_epi32(static_cast<int>(0x80000000u));
    const __m512 zero = _mm512_setzero_ps();
    const __m512 v0 = quarter.values[0], v1 = quarter.values[1], v2 = quarter.values[2],
                 v3 = quarter.values[3];
    const __m512 s0 = quarter.slopes[0], s1 = quarter.slopes[1], s2 = quarter.slopes[2],
                 s3 = quarter.slopes[3];
    __m512 phase[G], inc[G], amp[G];
    for (int g = 0; g < G; ++g) {
        phase[g] = _mm512_load_ps(phases + 16 * g);
        inc[g] = _mm512_load_ps(incs + 16 * g);
        amp[g] = _mm512_load_ps(amps + 16 * g);
    }
    float extraPhase = phases[16 * G], extraInc = incs[16 * G], extraAmp = amps[16 * G];
    const float extraIncStep = incSteps[16 * G], extraAmpStep = ampSteps[16 * G];
    __m512 rows[16];
    for (__m512& row : rows)
        row = zero;
    for (int start = 0; start < n; start += 16) {
        const int length = n - start < 16 ? n - start : 16;
        for (int i = 0; i < length; ++i) {
            __m512 sum = zero;
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g) {
                __m512 p = _mm512_add_ps(phase[g], inc[g]);
                p = _mm512_mask_sub_ps(p, _mm512_cmp_ps_mask(p, period, _CMP_GE_OQ), p, period);
                phase[g] = p;
                inc[g] = _mm512_add_ps(inc[g], _mm512_load_ps(incSteps + 16 * g));
                amp[g] = _mm512_add_ps(amp[g], _mm512_load_ps(ampSteps + 16 * g));
                // Both folds subtract within a factor of two, so they are exact.
                const __mmask16 second = _mm512_cmp_ps_mask(p, half, _CMP_GE_OQ);
                const __m512 inHalf = _mm512_mask_sub_ps(p, second, p, half);
                const __mmask16 mirrored = _mm512_cmp_ps_mask(inHalf, quarterPeriod, _CMP_GT_OQ);
                const __m512 x = _mm512_mask_sub_ps(inHalf, mirrored, half, inHalf);
                // x = 50 reads entry 50 at fraction 0; any index stays in the registers.
                const __m512i k = _mm512_cvttps_epi32(x);
                const __m512 fraction = _mm512_reduce_ps(x, _MM_FROUND_TO_ZERO);
                const __mmask16 upper = _mm512_test_epi32_mask(k, bit5);
                const __m512 t = _mm512_mask_blend_ps(upper, _mm512_permutex2var_ps(v0, k, v1),
                                                      _mm512_permutex2var_ps(v2, k, v3));
                const __m512 slope = _mm512_mask_blend_ps(upper, _mm512_permutex2var_ps(s0, k, s1),
                                                          _mm512_permutex2var_ps(s2, k, s3));
                // The second half of the period is the first one negated.
                const __m512i bits = _mm512_castps_si512(_mm512_fmadd_ps(fraction, slope, t));
                const __m512 value = _mm512_castsi512_ps(_mm512_mask_xor_epi32(bits, second, bits, sign));
                sum = _mm512_fmadd_ps(amp[g], value, sum);
            }
            if constexpr (Extra) {
                float p = extraPhase + extraInc;
                if (p >= 200.0f) p -= 200.0f;
                extraPhase = p;
                extraInc += extraIncStep;
                extraAmp += extraAmpStep;
                // As in the baseline kernel: the clamp keeps any phase (below 0 too) in the table.
                float c = p < 199.99998f ? p : 199.99998f;
                if (!(c >= 0.0f)) c = 0.0f;
                const int k = static_cast<int>(c);
                const float value = pairs[2 * k] + (p - static_cast<float>(k)) * pairs[2 * k + 1];
                sum = _mm512_mask_add_ps(sum, 1, sum, _mm512_set1_ps(extraAmp * value));
            }
            rows[i] = sum;
        }
        const __mmask16 live = static_cast<__mmask16>((1u << length) - 1u);
        const __m512 total = _mm512_add_ps(_mm512_maskz_loadu_ps(live, out + start), sumRows(rows));
        _mm512_mask_storeu_ps(out + start, live, total);
    }
    for (int g = 0; g < G; ++g) {
        _mm512_store_ps(phases + 16 * g, phase[g]);
        _mm512_store_ps(incs + 16 * g, inc[g]);
        _mm512_store_ps(amps + 16 * g, amp[g]);
    }
    if constexpr (Extra) {
        phases[16 * G] = extraPhase;
        incs[16 * G] = extraInc;
        amps[16 * G] = extraAmp;
    }
}

}  // namespace

AVX512 void OscillatorBank::renderAvx512(float* out, int n, const SineTable& sine, int count) {
    static_assert(SineTable::kPaddedEntries >= 64, "the quarter's registers read 64 entries");
    Quarter quarter;
    for (int r = 0; r < 4; ++r) {
        quarter.values[r] = _mm512_load_ps(sine.padded() + 16 * r);
        quarter.slopes[r] = _mm512_load_ps(sine.paddedSlopes() + 16 * r);
    }
    const bool extra = count > 16 && count % 16 == 1;
    const int groups = (extra ? count - 1 : padTo(count, 16)) / 16;
    const float* pairs = sine.pairs();
    using Render = void (*)(float*, int, const Quarter&, float*, float*, const float*, float*, const float*,
                            const float*);
    // By full vectors and the lone partial beyond them (counts are 1 to 64).
    static constexpr Render kRender[4][2] = {{renderGroups<1, false>, renderGroups<1, true>},
                                             {renderGroups<2, false>, renderGroups<2, true>},
                                             {renderGroups<3, false>, renderGroups<3, true>},
                                             {renderGroups<4, false>, renderGroups<4, false>}};
    kRender[groups - 1][extra ? 1 : 0](out, n, quarter, phase_, inc_, incStep_, amp_, ampStep_, pairs);
}

AVX512 void OscillatorBank::addPartialsAvx512(uint64_t partials, const float* phase, const float* inc,
                                              const float* incStep, const float* amp, const float* ampStep) {
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    for (int offset = 0; offset < kMaxPartials; offset += 16) {
        const __mmask16 m = static_cast<__mmask16>(partials >> offset);
        if (m == 0) continue;
        // Packed in registers and stored whole (storing packed is slow on some CPUs): the lanes
        // past the new count land in the padding or are overwritten next.
        const int at = count_;
        _mm512_storeu_ps(phase_ + at, _mm512_maskz_compress_ps(m, _mm512_loadu_ps(phase + offset)));
        _mm512_storeu_ps(inc_ + at, _mm512_maskz_compress_ps(m, _mm512_loadu_ps(inc + offset)));
        _mm512_storeu_ps(incStep_ + at, _mm512_maskz_compress_ps(m, _mm512_loadu_ps(incStep + offset)));
        _mm512_storeu_ps(amp_ + at, _mm512_maskz_compress_ps(m, _mm512_loadu_ps(amp + offset)));
        _mm512_storeu_ps(ampStep_ + at, _mm512_maskz_compress_ps(m, _mm512_loadu_ps(ampStep + offset)));
        const __m512i index = _mm512_add_epi32(lanes, _mm512_set1_epi32(offset));
        _mm512_storeu_si512(partial_ + at, _mm512_maskz_compress_epi32(m, index));
        count_ = at + __builtin_popcount(m);
    }
}

#pragma GCC diagnostic pop

#else

// Never chosen here (runs is false); the baseline serves.
void OscillatorBank::renderAvx512(float* out, int n, const SineTable& sine, int count) {
    renderSse2(out, n, sine, count);
}
void OscillatorBank::addPartialsAvx512(uint64_t partials, const float* phase, const float* inc,
                                       const float* incStep, const float* amp, const float* ampStep) {
    for (; partials != 0; partials &= partials - 1) {
        const int j = __builtin_ctzll(partials);
        add(j, phase[j], inc[j], incStep[j], amp[j], ampStep[j]);
    }
}

#endif
