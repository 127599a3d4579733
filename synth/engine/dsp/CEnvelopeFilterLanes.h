#pragma once

// The lane kernel of CEnvelopeFilter::processMany, included only by the files that compile it for
// one instruction set (inside their target region). Each lane runs one filter through the steps of
// CEnvelopeFilter::run in the same order and with the same float operations, so every lane's
// output is the one process gives for that filter. On the 33rd samples the lanes flush their own
// state; the four-pole low-pass is redesigned for all due lanes together in double vectors (the
// same operations, with the library's tan and log lane by lane), the other modes' designs go back
// to the filter objects one lane at a time.

#include "synth/engine/dsp/CEnvelopeFilter.h"

namespace {

namespace lanes {

// V is a GCC vector of W floats; the comparisons give masks that ?: selects with.
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));

// Interleaves the first halves (lo) or the second halves (hi) of two vectors.
inline F4 interleaveLo(F4 a, F4 b) {
    return __builtin_shufflevector(a, b, 0, 4, 1, 5);
}
inline F4 interleaveHi(F4 a, F4 b) {
    return __builtin_shufflevector(a, b, 2, 6, 3, 7);
}
inline F8 interleaveLo(F8 a, F8 b) {
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11);
}
inline F8 interleaveHi(F8 a, F8 b) {
    return __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}
inline F16 interleaveLo(F16 a, F16 b) {
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline F16 interleaveHi(F16 a, F16 b) {
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}

// Transposes W vectors of W floats in place: log2(W) rounds of pairing vector j with j + W/2.
template <typename V, int W>
__attribute__((always_inline)) inline void transpose(V* r) {
    for (int round = 1; round < W; round *= 2) {
        V t[W];
#pragma GCC unroll 16
        for (int j = 0; j < W / 2; ++j) {
            t[2 * j] = interleaveLo(r[j], r[j + W / 2]);
            t[2 * j + 1] = interleaveHi(r[j], r[j + W / 2]);
        }
#pragma GCC unroll 16
        for (int j = 0; j < W; ++j)
            r[j] = t[j];
    }
}

typedef float F2 __attribute__((vector_size(8)));
typedef double D2 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef long long L2 __attribute__((vector_size(16)));
typedef long long L4 __attribute__((vector_size(32)));
typedef long long L8 __attribute__((vector_size(64)));

// A vector of N doubles, the 64-bit integers of its comparisons, and N floats.
template <int N>
struct Doubles;
template <>
struct Doubles<2> {
    using F = F2;
    using D = D2;
    using L = L2;
};
template <>
struct Doubles<4> {
    using F = F4;
    using D = D4;
    using L = L4;
};
template <>
struct Doubles<8> {
    using F = F8;
    using D = D8;
    using L = L8;
};

template <typename D, int W>
D splatDouble(double x) {
    D v;
    for (int l = 0; l < W; ++l)
        v[l] = x;
    return v;
}

// The library's log10 and tan in the lanes marked in `on` (1 elsewhere, which no lane keeps): a
// vector approximation, however close, rounds some designs' float coefficients the other way
// (about one in 10^8), and the lanes would no longer give what process gives.
template <typename D, int W>
D log10Of(D x, const bool* on) {
    D y;
    for (int l = 0; l < W; ++l)
        y[l] = on[l] ? __builtin_log10(x[l]) : 1.0;
    return y;
}

template <typename D, int W>
D tanOf(D x, const bool* on) {
    D y;
    for (int l = 0; l < W; ++l)
        y[l] = on[l] ? __builtin_tan(x[l]) : 1.0;
    return y;
}

template <typename V, int W>
struct Ops {
    static V splat(float x) {
        V v;
        for (int l = 0; l < W; ++l)
            v[l] = x;
        return v;
    }
    static V load(const float* p) {
        V v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(float* p, V v) { __builtin_memcpy(p, &v, sizeof v); }
};

// K rows of lane values: the first Design of them the coefficients, the rest the state.
template <typename V, int W, int K, int Design>
struct LaneRows {
    using O = Ops<V, W>;
    V v[K];
    void load(const float* rows) { loadRange(rows, 0, K); }
    void loadDesign(const float* rows) { loadRange(rows, 0, Design); }
    void saveState(float* rows) const {
        for (int k = Design; k < K; ++k)
            O::store(rows + k * W, v[k]);
    }
    void loadRange(const float* rows, int from, int to) {
        for (int k = from; k < to; ++k)
            v[k] = O::load(rows + k * W);
    }
    // |x| < threshold in the lanes of `due`.
    template <typename M>
    static M small(M due, V x, V threshold) {
        return due & ((x < V{} ? -x : x) < threshold);
    }
};

// One direct-form I biquad per lane, rows b0 b1 b2 a1 a2 y1 y2 x1 x2.
template <typename V, int W>
struct Biquad : LaneRows<V, W, 9, 5> {
    using LaneRows<V, W, 9, 5>::v;
    // CBiquad::flushState in the lanes of `due`.
    template <typename M>
    void flush(M due, V threshold) {
        const M drop = this->small(due, v[5], threshold);
        v[5] = drop ? V{} : v[5];
        v[6] = drop ? V{} : v[6];
    }
    // CBiquad::tick.
    V process(V x) {
        const V &b0 = v[0], &b1 = v[1], &b2 = v[2], &a1 = v[3], &a2 = v[4];
        V &y1 = v[5], &y2 = v[6], &x1 = v[7], &x2 = v[8];
        const V y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

template <typename V, int W, int Mode>
struct Sections;

// The cascade, rows gain, the two sections' a1 a2 b1 b2, state w0 w1 w2 w3.
template <typename V, int W>
struct Sections<V, W, 2> : LaneRows<V, W, 13, 9> {
    using LaneRows<V, W, 13, 9>::v;
    // CCascadeFilter::flushState in the lanes of `due` (the unused sections hold no state).
    template <typename M>
    void flush(M due, V threshold) {
        for (int k = 9; k < 13; ++k)
            v[k] = this->small(due, v[k], threshold) ? V{} : v[k];
    }
    // CCascadeFilter::tick.
    V process(V x) {
        const V &gain = v[0], &a1 = v[1], &a2 = v[2], &b1 = v[3], &b2 = v[4];
        const V &c1 = v[5], &c2 = v[6], &d1 = v[7], &d2 = v[8];
        V &w0 = v[9], &w1 = v[10], &w2 = v[11], &w3 = v[12];
        V w = (gain * x - a2 * w1) - a1 * w0;
        V y = (b2 * w1 + b1 * w0) + w;
        w1 = w0;
        w0 = w;
        w = (y - c2 * w3) - c1 * w2;
        y = (d2 * w3 + d1 * w2) + w;
        w3 = w2;
        w2 = w;
        return y;
    }
};

// Band-pass into the peak.
template <typename V, int W>
struct Sections<V, W, 1> {
    Biquad<V, W> first, second;
    void load(const float* rows) {
        first.load(rows);
        second.load(rows + 9 * W);
    }
    void saveState(float* rows) const {
        first.saveState(rows);
        second.saveState(rows + 9 * W);
    }
    void loadDesign(const float* rows) {
        first.loadDesign(rows);
        second.loadDesign(rows + 9 * W);
    }
    template <typename M>
    void flush(M due, V threshold) {
        first.flush(due, threshold);
        second.flush(due, threshold);
    }
    V process(V x) { return second.process(first.process(x)); }
};

// High-pass.
template <typename V, int W>
struct Sections<V, W, 0> {
    Biquad<V, W> first;
    void load(const float* rows) { first.load(rows); }
    void saveState(float* rows) const { first.saveState(rows); }
    void loadDesign(const float* rows) { first.loadDesign(rows); }
    template <typename M>
    void flush(M due, V threshold) {
        first.flush(due, threshold);
    }
    V process(V x) { return first.process(x); }
};

// The design of N lanes in double vectors: from the follower level and the filter's cutoff,
// envelope amount, resonance and rate to the cutoff in Hz (float, cutoffFrequency), Q and the
// stored gain and denominators of both sections (designLowPass4), rows `stride` apart in out.
// Lanes not marked in `on` compute on harmless values, to be dropped.
template <typename F, typename D, typename L, int N>
void designLowPass4(const double* in, const bool* on, float* hzOut, double* qOut, float* out, int stride) {
    const D one = splatDouble<D, N>(1.0);
    D level, c, e, resonance, fs;
    __builtin_memcpy(&level, in, sizeof(D));
    __builtin_memcpy(&c, in + N, sizeof(D));
    __builtin_memcpy(&e, in + 2 * N, sizeof(D));
    __builtin_memcpy(&resonance, in + 3 * N, sizeof(D));
    __builtin_memcpy(&fs, in + 4 * N, sizeof(D));
    const D shifted = c * (1.0 - e) + c * e * level;
    const L inside = (shifted < one) & (shifted > 0.0);
    const D k = -0.25 * log10Of<D, N>(inside ? 1.0 - shifted : one, on);
    D hz = inside ? 80.0 + 15920.0 * k : one;
    hz = (k > 1.0) ? splatDouble<D, N>(16000.0) : hz;
    hz = (k < 1e-7) ? splatDouble<D, N>(80.0) : hz;
    hz = (shifted >= 1.0) ? splatDouble<D, N>(16000.0) : hz;
    hz = (shifted > 0.0) ? hz : splatDouble<D, N>(80.0);  // also NaN
    // The cutoff is a float on its way into the design. (Element by element, GCC 12's
    // straight-line vectorizer drops this rounding.)
    const F hzFloat = __builtin_convertvector(hz, F);
    __builtin_memcpy(hzOut, &hzFloat, sizeof hzFloat);
    D fd = __builtin_convertvector(hzFloat, D);

    D qd = 1.0 + 6.0 * resonance;
    qd = (qd >= 1.0) ? qd : one;
    __builtin_memcpy(qOut, &qd, sizeof(D));
    const D lowest = 1e-5 * fs;
    const D highest = 0.45 * fs;
    fd = (fd >= lowest) ? (fd > highest ? highest : fd) : lowest;
    const D qq = (qd >= 1e-3) ? qd : splatDouble<D, N>(1e-3);
    const double pi = 4.0 * __builtin_atan(1.0);
    const D wa = 2.0 * fs * tanOf<D, N>(pi * fd / fs, on);

    // The numerator of both prototypes is 1, so N is 1, B1 is 2 and B2 is 1.
    D gain = one;
    D a[4];
    const double damping[2] = {0.765367, 1.847759};
    for (int section = 0; section < 2; ++section) {
        D q1 = damping[section] / qq;
        q1 = q1 / wa;
        const D q2 = 1.0 / (wa * wa);
        const D den = (1.0 + 2.0 * q1 * fs) + 4.0 * q2 * fs * fs;
        gain = gain * (1.0 / den);
        a[2 * section] = (2.0 - 8.0 * q2 * fs * fs) / den;
        a[2 * section + 1] = ((1.0 + 4.0 * q2 * fs * fs) - 2.0 * q1 * fs) / den;
    }
    const D values[5] = {gain, a[0], a[1], a[2], a[3]};
    for (int v = 0; v < 5; ++v) {
        const D x = values[v];
        const L small = (x < 0.0 ? -x : x) < 1e-15;
        const D kept = small ? D{} : x;
        for (int l = 0; l < N; ++l)
            out[v * stride + l] = static_cast<float>(kept[l]);
    }
}

// The four-pole low-pass redesign of the lanes marked in `redesign` at their follower levels, as
// CEnvelopeFilter::updateCoefficients computes it (cutoffFrequency, then designLowPass4), in the
// same double operations and library functions. Each marked filter takes its new
// design; the lanes' coefficients and Q change in the marked lanes only.
// The design runs on vectors of N doubles, W / N of them.
template <typename V, int W, int N>
void redesignLowPass4(CEnvelopeFilter* const* filters, int count, const bool* redesign, V level,
                      Sections<V, W, 2>& f, V& q) {
    using D = typename Doubles<N>::D;
    using L = typename Doubles<N>::L;
    using Mask = decltype(V{} < V{});
    constexpr int kPieces = W / N;
    // Per piece: level, cutoff, envelope amount, resonance, rate (lanes not redesigned compute on
    // harmless values and keep what they hold).
    alignas(64) double in[kPieces][5 * N];
    Mask marked = {};
    for (int l = 0; l < W; ++l) {
        const bool m = l < count && redesign[l];
        marked[l] = m ? -1 : 0;
        double* half = in[l / N] + l % N;
        half[0] = m ? level[l] : 0.0f;
        half[N] = m ? filters[l]->cutoff() : 0.5f;
        half[2 * N] = m ? filters[l]->envAmount() : 0.0f;
        half[3 * N] = m ? filters[l]->resonance() : 0.0f;
        half[4 * N] = m ? filters[l]->sampleRate() : 44100.0f;
    }
    // Rows gain, section 0 a1 a2, section 1 a1 a2, each of W lanes.
    alignas(64) float out[5 * W];
    alignas(64) float hz[W];
    alignas(64) double qd[W];
    for (int h = 0; h < kPieces; ++h)
        designLowPass4<typename Doubles<N>::F, D, L, N>(in[h], redesign + h * N, hz + h * N, qd + h * N,
                                                        out + h * N, W);
    for (int l = 0; l < count; ++l) {
        if (!redesign[l]) continue;
        filters[l]->adoptLowPass4(hz[l], qd[l], out[l],
                                  CCascadeFilter::Section{out[W + l], out[2 * W + l], 2.0f, 1.0f},
                                  CCascadeFilter::Section{out[3 * W + l], out[4 * W + l], 2.0f, 1.0f});
    }
    using O = Ops<V, W>;
    const V two = O::splat(2.0f), one = O::splat(1.0f);
    V qFloat;
    for (int l = 0; l < W; ++l)
        qFloat[l] = static_cast<float>(qd[l]);
    // Rows gain, a1 a2 b1 b2 of section 0, then of section 1.
    const V design[9] = {O::load(out), O::load(out + W),     O::load(out + 2 * W), two,
                         one,          O::load(out + 3 * W), O::load(out + 4 * W), two,
                         one};
    for (int k = 0; k < 9; ++k)
        f.v[k] = marked ? design[k] : f.v[k];
    q = marked ? qFloat : q;
}

// filters[0..count) (count <= W, each with a sample rate and of mode Mode and saturation
// Saturate) on buffers[0..count), n samples each.
template <typename V, int W, int N, int Mode, bool Saturate>
void run(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n) {
    using O = Ops<V, W>;
    using F = CEnvelopeFilter;
    // Unused lanes run on zeros with Q 1 and stay silent.
    alignas(64) float rows[F::kLaneRows * W] = {};
    for (int l = 0; l < W; ++l)
        rows[F::kRowQ * W + l] = 1.0f;
    int due[W];      // sample of each lane's next 33rd-sample step
    int counter[W];  // the lane's counter at the start, then after its last step
    int last[W];     // sample of its last step, -1 for none
    int next = n;
    for (int l = 0; l < count; ++l) {
        filters[l]->exportLane(rows + l, W);
        counter[l] = filters[l]->updateCounter();
        due[l] = counter[l] >= 32 ? 0 : 32 - counter[l];
        last[l] = -1;
        next = due[l] < next ? due[l] : next;
    }

    const V fall = O::load(rows + F::kRowFall * W);
    const V rise = O::load(rows + F::kRowRise * W);
    const V mix = O::load(rows + F::kRowMix * W);
    const V dry = O::load(rows + F::kRowDry * W);
    V q = O::load(rows + F::kRowQ * W);
    V level = O::load(rows + F::kRowLevel * W);
    float* sectionRows = rows + F::kRowSections * W;
    Sections<V, W, Mode> filter;
    filter.load(sectionRows);

    using Mask = decltype(V{} < V{});
    // The float form of the filters' flush test |w| < 1e-15 (taken in double there): the
    // smallest float that is not below 1e-15.
    float threshold = 1e-15f;
    if (static_cast<double>(threshold) < 1e-15) threshold = __builtin_nextafterf(threshold, 1.0f);
    const V flushBelow = O::splat(threshold);
    const V half = O::splat(0.5f);
    const V two = O::splat(2.0f);
    const V one = O::splat(1.0f);
    const V zero = O::splat(0.0f);
    const V knee = O::splat(0.7f);
    const V kneeScale = O::splat(0.707107f);
    const V kneeTop = O::splat(0.5f);
    const V kneeSpan = O::splat(0.6f);

    // W samples at a time: the lanes' rows are transposed into one vector per sample and back.
    // A shorter last group goes through memory lane by lane.
    alignas(64) float padRow[W] = {};
    alignas(64) float io[W * W];
    for (int s = 0; s < n; s += W) {
        const int len = n - s < W ? n - s : W;
        V xs[W];
        if (len == W) {
            for (int l = 0; l < W; ++l)
                xs[l] = O::load(l < count ? buffers[l] + s : padRow);
            transpose<V, W>(xs);
        } else {
            for (int k = 0; k < W * W; ++k)
                io[k] = 0.0f;
            for (int l = 0; l < count; ++l)
                for (int i = 0; i < len; ++i)
                    io[i * W + l] = buffers[l][s + i];
            for (int i = 0; i < W; ++i)
                xs[i] = O::load(io + i * W);
        }
        for (int i = 0; i < len; ++i) {
            const V v = half * xs[i];
            level = level - fall;
            {
                const V up = level + rise;
                const V nv = -v;
                const V rising = up < v ? up : v;
                const V falling = up < nv ? up : nv;
                level = v > level ? rising : (v < -level ? falling : level);
            }

            if (s + i == next) {
                // The due lanes flush their state here; those that the envelope moves have their
                // filters redesign for the lane's level and reload the new coefficients.
                const int g = s + i;
                Mask dueLanes = {};
                bool redesign[W] = {};
                bool redesigned = false;
                next = n;
                for (int l = 0; l < count; ++l) {
                    if (due[l] == g) {
                        dueLanes[l] = -1;
                        if (filters[l]->movesWithLevel()) {
                            redesign[l] = redesigned = true;
                            if (Mode != 2) filters[l]->redesignLane(level[l], rows + l, W);
                        }
                        last[l] = g;
                        due[l] = g + 33;
                    }
                    next = due[l] < next ? due[l] : next;
                }
                filter.flush(dueLanes, flushBelow);
                if (redesigned) {
                    if constexpr (Mode == 2) {
                        redesignLowPass4<V, W, N>(filters, count, redesign, level, filter, q);
                    } else {
                        q = O::load(rows + F::kRowQ * W);
                        filter.loadDesign(sectionRows);
                    }
                }
            }

            V r = filter.process(v);
            if (Saturate) {
                const V a = r < zero ? -r : r;
                V t = (a - knee) / (q - knee);
                t = t < one ? t : one;
                const V m = kneeScale * (one - t);
                const V bent = knee + (kneeTop - m * m) * kneeSpan;
                r = r > knee ? bent : (r < -knee ? -bent : r);
            } else {
                r = r / q;
            }
            xs[i] = two * (dry * v + mix * r);
        }
        if (len == W) {
            transpose<V, W>(xs);
            for (int l = 0; l < count; ++l)
                O::store(buffers[l] + s, xs[l]);
        } else {
            for (int i = 0; i < len; ++i)
                O::store(io + i * W, xs[i]);
            for (int l = 0; l < count; ++l)
                for (int i = 0; i < len; ++i)
                    buffers[l][s + i] = io[i * W + l];
        }
    }

    O::store(rows + F::kRowLevel * W, level);
    filter.saveState(sectionRows);
    for (int l = 0; l < count; ++l) {
        filters[l]->importLane(rows + l, W);
        filters[l]->setUpdateCounter(last[l] < 0 ? counter[l] + n : n - 1 - last[l]);
    }
}

// One of the six mode and saturation kernels for the group's first filter; designs in vectors
// of N doubles.
template <typename V, int W, int N>
void runAny(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n) {
    const bool saturate = filters[0]->saturate();
    switch (filters[0]->mode()) {
        case 2:
            saturate ? run<V, W, N, 2, true>(filters, buffers, count, n)
                     : run<V, W, N, 2, false>(filters, buffers, count, n);
            break;
        case 1:
            saturate ? run<V, W, N, 1, true>(filters, buffers, count, n)
                     : run<V, W, N, 1, false>(filters, buffers, count, n);
            break;
        default:
            saturate ? run<V, W, N, 0, true>(filters, buffers, count, n)
                     : run<V, W, N, 0, false>(filters, buffers, count, n);
            break;
    }
}

}  // namespace lanes

}  // namespace
