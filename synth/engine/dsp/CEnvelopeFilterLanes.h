#pragma once

// The lane kernel of CEnvelopeFilter::processMany, included only by the files that compile it for
// one instruction set (inside their target region). Each lane runs one filter through the steps of
// CEnvelopeFilter::run in the same order and with the same float operations, so every lane's
// output is the one process gives for that filter. The 33rd-sample redesign goes back to the
// filter object itself, one lane at a time.

#include "synth/engine/dsp/CEnvelopeFilter.h"

// The helpers of every width are declared in each file; only its own width is called there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

namespace lanes {

// V is a GCC vector of W floats; the comparisons give masks that ?: selects with.
typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int I4 __attribute__((vector_size(16)));
typedef int I8 __attribute__((vector_size(32)));
typedef int I16 __attribute__((vector_size(64)));

// Interleaves the first halves (lo) or the second halves (hi) of two vectors.
inline F4 interleaveLo(F4 a, F4 b) {
    return __builtin_shuffle(a, b, I4{0, 4, 1, 5});
}
inline F4 interleaveHi(F4 a, F4 b) {
    return __builtin_shuffle(a, b, I4{2, 6, 3, 7});
}
inline F8 interleaveLo(F8 a, F8 b) {
    return __builtin_shuffle(a, b, I8{0, 8, 1, 9, 2, 10, 3, 11});
}
inline F8 interleaveHi(F8 a, F8 b) {
    return __builtin_shuffle(a, b, I8{4, 12, 5, 13, 6, 14, 7, 15});
}
inline F16 interleaveLo(F16 a, F16 b) {
    return __builtin_shuffle(a, b, I16{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23});
}
inline F16 interleaveHi(F16 a, F16 b) {
    return __builtin_shuffle(a, b, I16{8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31});
}

// Transposes W vectors of W floats in place: log2(W) rounds of pairing vector j with j + W/2.
template <typename V, int W>
void transpose(V* r) {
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

// One direct-form I biquad per lane, rows b0 b1 b2 a1 a2 y1 y2 x1 x2.
template <typename V, int W>
struct Biquad {
    using O = Ops<V, W>;
    V b0, b1, b2, a1, a2, y1, y2, x1, x2;
    void load(const float* rows) {
        b0 = O::load(rows);
        b1 = O::load(rows + W);
        b2 = O::load(rows + 2 * W);
        a1 = O::load(rows + 3 * W);
        a2 = O::load(rows + 4 * W);
        y1 = O::load(rows + 5 * W);
        y2 = O::load(rows + 6 * W);
        x1 = O::load(rows + 7 * W);
        x2 = O::load(rows + 8 * W);
    }
    void saveState(float* rows) const {
        O::store(rows + 5 * W, y1);
        O::store(rows + 6 * W, y2);
        O::store(rows + 7 * W, x1);
        O::store(rows + 8 * W, x2);
    }
    void loadDesign(const float* rows) {
        b0 = O::load(rows);
        b1 = O::load(rows + W);
        b2 = O::load(rows + 2 * W);
        a1 = O::load(rows + 3 * W);
        a2 = O::load(rows + 4 * W);
    }
    // CBiquad::flushState in the lanes of `due`.
    template <typename M>
    void flush(M due, V threshold) {
        const M small = due & (abs(y1) < threshold);
        y1 = small ? V{} : y1;
        y2 = small ? V{} : y2;
    }
    static V abs(V x) { return x < V{} ? -x : x; }
    // CBiquad::tick.
    V process(V x) {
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

// The cascade: gain, two sections' a1 a2 b1 b2, state w0 w1 w2 w3.
template <typename V, int W>
struct Sections<V, W, 2> {
    using O = Ops<V, W>;
    V gain, a1, a2, b1, b2, c1, c2, d1, d2, w0, w1, w2, w3;
    void load(const float* rows) {
        gain = O::load(rows);
        a1 = O::load(rows + W);
        a2 = O::load(rows + 2 * W);
        b1 = O::load(rows + 3 * W);
        b2 = O::load(rows + 4 * W);
        c1 = O::load(rows + 5 * W);
        c2 = O::load(rows + 6 * W);
        d1 = O::load(rows + 7 * W);
        d2 = O::load(rows + 8 * W);
        w0 = O::load(rows + 9 * W);
        w1 = O::load(rows + 10 * W);
        w2 = O::load(rows + 11 * W);
        w3 = O::load(rows + 12 * W);
    }
    void saveState(float* rows) const {
        O::store(rows + 9 * W, w0);
        O::store(rows + 10 * W, w1);
        O::store(rows + 11 * W, w2);
        O::store(rows + 12 * W, w3);
    }
    void loadDesign(const float* rows) {
        gain = O::load(rows);
        a1 = O::load(rows + W);
        a2 = O::load(rows + 2 * W);
        b1 = O::load(rows + 3 * W);
        b2 = O::load(rows + 4 * W);
        c1 = O::load(rows + 5 * W);
        c2 = O::load(rows + 6 * W);
        d1 = O::load(rows + 7 * W);
        d2 = O::load(rows + 8 * W);
    }
    // CCascadeFilter::flushState in the lanes of `due` (the unused sections hold no state).
    template <typename M>
    static V flushed(M due, V w, V threshold) {
        return (due & ((w < V{} ? -w : w) < threshold)) ? V{} : w;
    }
    template <typename M>
    void flush(M due, V threshold) {
        w0 = flushed(due, w0, threshold);
        w1 = flushed(due, w1, threshold);
        w2 = flushed(due, w2, threshold);
        w3 = flushed(due, w3, threshold);
    }
    // CCascadeFilter::tick.
    V process(V x) {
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

// filters[0..count) (count <= W, each with a sample rate and of mode Mode and saturation
// Saturate) on buffers[0..count), n samples each.
template <typename V, int W, int Mode, bool Saturate>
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
                bool redesigned = false;
                next = n;
                for (int l = 0; l < count; ++l) {
                    if (due[l] == g) {
                        dueLanes[l] = -1;
                        if (filters[l]->movesWithLevel()) {
                            filters[l]->redesignLane(level[l], rows + l, W);
                            redesigned = true;
                        }
                        last[l] = g;
                        due[l] = g + 33;
                    }
                    next = due[l] < next ? due[l] : next;
                }
                filter.flush(dueLanes, flushBelow);
                if (redesigned) {
                    q = O::load(rows + F::kRowQ * W);
                    filter.loadDesign(sectionRows);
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

// One of the six mode and saturation kernels for the group's first filter.
template <typename V, int W>
void runAny(CEnvelopeFilter* const* filters, float* const* buffers, int count, int n) {
    const bool saturate = filters[0]->saturate();
    switch (filters[0]->mode()) {
        case 2:
            saturate ? run<V, W, 2, true>(filters, buffers, count, n)
                     : run<V, W, 2, false>(filters, buffers, count, n);
            break;
        case 1:
            saturate ? run<V, W, 1, true>(filters, buffers, count, n)
                     : run<V, W, 1, false>(filters, buffers, count, n);
            break;
        default:
            saturate ? run<V, W, 0, true>(filters, buffers, count, n)
                     : run<V, W, 0, false>(filters, buffers, count, n);
            break;
    }
}

}  // namespace lanes

}  // namespace

#pragma GCC diagnostic pop
