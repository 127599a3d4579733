#pragma once

// The chorus's vector kernel, written once over the operations V of one instruction set. Only the
// kernels' own files include it, each under its target pragma and with its V in an unnamed
// namespace, so every instantiation is compiled for its instruction set alone.
//
// V gives: float and index vectors F and I of kLanes lanes and a lane mask Mask; set1, set1i, lanes
// (0, 1, ...), add, sub, mul, addi, subi, mini, truncate (F to I), toFloat (I to F); atLeast(x, y, z)
// = x >= y ? x : z and atMost(x, y) = x > y ? y : x (ordered, so NaN takes z and stays in atMost's
// x); wrapOnce(x, y) = x >= y ? x - y : x; wrapBelow(i, n) = i < 0 ? i + n : i; wrapAt(i, n) =
// i == n ? 0 : i; first (lane 0 of an I); inWindow(a, b), whether every lane of both lies in
// 0..2 kLanes - 1; fromWindow(p, o), p[o] from 2 kLanes values at p; gather(p, i); live(count),
// load, loadLive, storeLive.

#include <algorithm>

#include "synth/engine/dsp/CChorus.h"

namespace {

template <class V>
struct ChorusTaps {
    using F = typename V::F;
    using I = typename V::I;

    F depth, rate, zero, half, one, period, last;
    I lastIndex, length, ahead;
    const float* values;
    const float* slopes;
    const float* history;
    int historyWindows;  // the last start of a window in the history

    // The values of a and of b at the indices ia and ib (for one table, or two tables of the same
    // length). The LFO and the taps move slowly, so a pass's samples nearly always fall into a
    // window of 2 kLanes values from a little before the first lane's: loads and permutes.
    // Otherwise (a wrapping phase, fast rates) gathers.
    static void readBoth(const float* a, const float* b, I ia, I ib, int lastWindow, F& va, F& vb) {
        const int first = std::clamp(V::first(ia) - 4, 0, lastWindow);
        const I start = V::set1i(first);
        const I oa = V::subi(ia, start), ob = V::subi(ib, start);
        if (V::inWindow(oa, ob)) {
            va = V::fromWindow(a + first, oa);
            vb = V::fromWindow(b + first, ob);
            return;
        }
        va = V::gather(a, ia);
        vb = V::gather(b, ib);
    }

    // One tap of the samples from t on (lanes t + k) at the phases p, as readTap and
    // SineTable::lookup compute it.
    F tap(F p, I t) const {
        constexpr int kTableWindows = SineTable::kPaddedEntries - 2 * V::kLanes;
        p = V::atMost(V::atLeast(p, zero, zero), period);
        const I i = V::mini(V::truncate(p), lastIndex);
        F value, slope;
        readBoth(values, slopes, i, i, kTableWindows, value, slope);
        const F s = V::add(value, V::mul(V::sub(p, V::toFloat(i)), slope));
        F d = V::mul(V::mul(depth, V::add(half, V::mul(half, s))), rate);
        d = V::atMost(V::atLeast(d, zero, zero), last);
        const I c = V::truncate(d);
        const F a = V::sub(d, V::toFloat(c));
        // Slots as distances ahead of the write position, then as places in the history.
        const I u = V::wrapBelow(V::subi(ahead, c), length);
        const I next = V::wrapAt(V::addi(u, V::set1i(1)), length);
        F here, after;
        readBoth(history, history, V::addi(u, t), V::addi(next, t), historyWindows, here, after);
        return V::add(V::mul(a, here), V::mul(V::sub(one, a), after));
    }
};

}  // namespace

template <class V>
void CChorus::processVectors(float* left, float* right, int n) {
    using F = typename V::F;
    static_assert(kVector % V::kLanes == 0 && kRun % V::kLanes == 0);
    alignas(64) float phases[kRun];
    ChorusTaps<V> k;
    k.depth = V::set1(depth_);
    k.rate = V::set1(sampleRate_);
    k.zero = V::set1(0.0f);
    k.half = V::set1(0.5f);
    k.one = V::set1(1.0f);
    k.period = V::set1(static_cast<float>(SineTable::kSize));
    k.last = V::set1(static_cast<float>(length_ - 1));
    k.lastIndex = V::set1i(SineTable::kSize - 1);
    k.length = V::set1i(length_);
    k.values = sineTable_.padded();
    k.slopes = sineTable_.paddedSlopes();
    k.history = history_.data();
    k.historyWindows = static_cast<int>(history_.size()) - 2 * V::kLanes;
    const F quarter = V::set1(static_cast<float>(SineTable::kSize / 4));
    const F mix = V::set1(mix_), dry = V::set1(1.0f - mix_);
    while (n > 0) {
        const int frames = std::min(n, kRun);
        k.ahead = V::set1i(beginRun(left, frames));
        nextPhases(phases, frames);
        for (int t = 0; t < frames; t += V::kLanes) {
            const typename V::Mask live = V::live(frames - t);
            const typename V::I at = V::addi(V::set1i(t), V::lanes());
            const F phase = V::load(phases + t);
            const F tapLeft = k.tap(phase, at);
            const F tapRight = k.tap(V::wrapOnce(V::add(phase, quarter), k.period), at);
            const F x = V::loadLive(live, left + t);
            V::storeLive(left + t, live, V::add(V::mul(mix, tapLeft), V::mul(dry, x)));
            V::storeLive(right + t, live, V::add(V::mul(mix, tapRight), V::mul(dry, x)));
        }
        endRun(history_.data() + length_, frames);
        left += frames;
        right += frames;
        n -= frames;
    }
}
