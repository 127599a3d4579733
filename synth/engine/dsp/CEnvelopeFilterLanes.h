#pragma once

// The lane kernel of CEnvelopeFilter::processMany, included only by the files that compile it for
// one instruction set (inside their target region). Each lane runs one filter through the steps of
// CEnvelopeFilter::run in the same order and with the same float operations, so every lane's
// output is the one process gives for that filter. The 33rd-sample redesign goes back to the
// filter object itself, one lane at a time.

#include "synth/engine/dsp/CEnvelopeFilter.h"

namespace {

namespace lanes {

// V is a GCC vector of W floats; the comparisons give masks that ?: selects with.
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
    V process(V x) { return second.process(first.process(x)); }
};

// High-pass.
template <typename V, int W>
struct Sections<V, W, 0> {
    Biquad<V, W> first;
    void load(const float* rows) { first.load(rows); }
    void saveState(float* rows) const { first.saveState(rows); }
    V process(V x) { return first.process(x); }
};

// Samples moved between the notes' buffers and the lanes per pass.
constexpr int kChunk = 64;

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

    const V half = O::splat(0.5f);
    const V two = O::splat(2.0f);
    const V one = O::splat(1.0f);
    const V zero = O::splat(0.0f);
    const V knee = O::splat(0.7f);
    const V kneeScale = O::splat(0.707107f);
    const V kneeTop = O::splat(0.5f);
    const V kneeSpan = O::splat(0.6f);

    alignas(64) float io[kChunk * W] = {};
    for (int start = 0; start < n; start += kChunk) {
        const int len = n - start < kChunk ? n - start : kChunk;
        for (int l = 0; l < count; ++l) {
            const float* in = buffers[l] + start;
            for (int i = 0; i < len; ++i)
                io[i * W + l] = in[i];
        }
        for (int i = 0; i < len; ++i) {
            const V v = half * O::load(io + i * W);
            level = level - fall;
            {
                const V up = level + rise;
                const V nv = -v;
                const V rising = up < v ? up : v;
                const V falling = up < nv ? up : nv;
                level = v > level ? rising : (v < -level ? falling : level);
            }

            if (start + i == next) {
                // The due lanes hand level and state to their filters for the step, then every
                // lane reloads (the others' rows hold their values unchanged).
                O::store(rows + F::kRowLevel * W, level);
                filter.saveState(sectionRows);
                const int g = start + i;
                next = n;
                for (int l = 0; l < count; ++l) {
                    if (due[l] == g) {
                        filters[l]->importLane(rows + l, W);
                        filters[l]->periodicUpdate();
                        filters[l]->exportLane(rows + l, W);
                        last[l] = g;
                        due[l] = g + 33;
                    }
                    next = due[l] < next ? due[l] : next;
                }
                q = O::load(rows + F::kRowQ * W);
                level = O::load(rows + F::kRowLevel * W);
                filter.load(sectionRows);
            }

            V r = filter.process(v);
            if (Saturate) {
                const V a = r < zero ? -r : r;
                V t = (a - knee) / (q - knee);
                t = t < one ? t : one;
                const V m = kneeScale * (one - t);
                const V s = knee + (kneeTop - m * m) * kneeSpan;
                r = r > knee ? s : (r < -knee ? -s : r);
            } else {
                r = r / q;
            }
            O::store(io + i * W, two * (dry * v + mix * r));
        }
        for (int l = 0; l < count; ++l) {
            float* out = buffers[l] + start;
            for (int i = 0; i < len; ++i)
                out[i] = io[i * W + l];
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
