// The block morph written once over a vector type, for the kernel files only: each defines
// MORPH_TARGET (its instruction set) and an Ops struct, then includes this, so every kernel is
// the same sequence of operations, lane for lane the per-partial code's.
//
// Ops gives the vector V of kWidth floats and its lane mask M:
//   zero, set1, load (unaligned), store (aligned), add, sub, mul, div, abs;
//   lt, gt, ge, eq (ordered), neq, nlt (true also when unordered), unordered; both, either;
//   select(m, a, b): b in the lanes of m, else a; keep(m, v): v in the lanes of m, else 0;
//   fromBits (lane i: bit i), bitsOf.
#pragma once

#include "synth/engine/sound/HarmonicSpectrumMorph.h"

namespace harmonic_morph {
namespace {

template <class Ops>
struct Ends {
    typename Ops::V start, end;
};

// One slot's tracks read at one axis point, lanes [offset, offset + kWidth); empty tracks read 0.
template <class Ops>
MORPH_TARGET inline typename Ops::V read(const Read& r, int offset, typename Ops::M live) {
    typename Ops::V v;
    switch (r.mode) {
        case Read::Row:
            v = Ops::load(r.hi + offset);
            break;
        case Read::Lerp: {
            const typename Ops::V a = Ops::load(r.lo + offset);
            v = Ops::add(a, Ops::mul(Ops::set1(r.fraction), Ops::sub(Ops::load(r.hi + offset), a)));
            break;
        }
        default:
            return Ops::zero();
    }
    return Ops::keep(live, v);
}

// One slot's tracks at both block ends. Mostly both ends lie on one segment and share its
// difference of values.
template <class Ops>
MORPH_TARGET inline Ends<Ops> readEnds(const Read& start, const Read& end, int offset, uint64_t empty) {
    const typename Ops::M live = Ops::fromBits(~(empty >> offset));
    if (start.mode == Read::Lerp && end.mode == Read::Lerp && start.lo == end.lo && start.hi == end.hi) {
        const typename Ops::V a = Ops::load(start.lo + offset);
        const typename Ops::V d = Ops::sub(Ops::load(start.hi + offset), a);
        return {Ops::keep(live, Ops::add(a, Ops::mul(Ops::set1(start.fraction), d))),
                Ops::keep(live, Ops::add(a, Ops::mul(Ops::set1(end.fraction), d)))};
    }
    return {read<Ops>(start, offset, live), read<Ops>(end, offset, live)};
}

// blendNonZero(a, b, t) with the shortcuts of the per-partial code at t = 0 and 1: there a
// non-zero kept side is the result.
template <class Ops>
MORPH_TARGET inline typename Ops::V blend(typename Ops::V a, typename Ops::V b, float t) {
    const typename Ops::V zero = Ops::zero();
    if (t == 0.0f) return Ops::select(Ops::neq(a, zero), b, a);
    if (t == 1.0f) return Ops::select(Ops::neq(b, zero), a, b);
    typename Ops::V r = Ops::add(Ops::mul(Ops::set1(1.0f - t), a), Ops::mul(Ops::set1(t), b));
    r = Ops::select(Ops::eq(b, zero), r, a);
    return Ops::select(Ops::eq(a, zero), r, b);
}

// The four-slot frequency morph at both block ends.
template <class Ops>
MORPH_TARGET inline Ends<Ops> frequency(const Block& b, int offset) {
    Ends<Ops> v[4];
    for (int s = 0; s < 4; ++s)
        v[s] = readEnds<Ops>(b.slots[s].freqStart, b.slots[s].freqEnd, offset, b.slots[s].freqEmpty);
    return {blend<Ops>(blend<Ops>(v[0].start, v[1].start, b.x), blend<Ops>(v[2].start, v[3].start, b.x), b.y),
            blend<Ops>(blend<Ops>(v[0].end, v[1].end, b.x), blend<Ops>(v[2].end, v[3].end, b.x), b.y)};
}

// The four weighted amplitudes at both block ends, summed in slot order; a slot of weight 0
// adds 0 without being read.
template <class Ops>
MORPH_TARGET inline Ends<Ops> amplitude(const Block& b, int offset) {
    const typename Ops::V zero = Ops::zero();
    Ends<Ops> sum = {zero, zero};
    for (int s = 0; s < 4; ++s) {
        const Slot& slot = b.slots[s];
        Ends<Ops> term = {zero, zero};
        if (slot.weight != 0.0f) {
            const Ends<Ops> v = readEnds<Ops>(slot.ampStart, slot.ampEnd, offset, slot.ampEmpty);
            const typename Ops::V weight = Ops::set1(slot.weight);
            term = {Ops::mul(weight, v.start), Ops::mul(weight, v.end)};
        }
        sum = s == 0 ? term : Ends<Ops>{Ops::add(sum.start, term.start), Ops::add(sum.end, term.end)};
    }
    return {Ops::mul(Ops::set1(b.e0), sum.start), Ops::mul(Ops::set1(b.e1), sum.end)};
}

// 0 for |v| < 1e-11, else v (also not a number).
template <class Ops>
MORPH_TARGET inline typename Ops::V flush(typename Ops::V v) {
    return Ops::keep(Ops::nlt(Ops::abs(v), Ops::set1(1e-11f)), v);
}

template <class Ops>
MORPH_TARGET inline void morphLanes(const Block& b, Result& result) {
    using V = typename Ops::V;
    using M = typename Ops::M;
    constexpr uint64_t kGroup = (uint64_t{1} << Ops::kWidth) - 1;
    const V zero = Ops::zero();
    const V quietLevel = Ops::set1(3e-5f);
    const V nyquist = Ops::set1(b.nyquist);
    const V fadeStart = Ops::set1(b.fadeStart);
    const V fadeWidth = Ops::set1(b.nyquist - b.fadeStart);
    const V one = Ops::set1(1.0f);
    const V highestEnd = Ops::set1(b.highestEnd);
    const V period = Ops::set1(200.0f);
    const V step = Ops::set1(b.step);
    const V samples = Ops::set1(b.samples);
    uint64_t sounding = 0;
    for (int offset = 0; offset < kLanes; offset += Ops::kWidth) {
        const uint64_t lanes = (b.lanes >> offset) & kGroup;
        if (lanes == 0) continue;
        const Ends<Ops> a = amplitude<Ops>(b, offset);
        V a0 = a.start;
        V a1 = a.end;
        const uint64_t quiet = Ops::bitsOf(Ops::both(Ops::lt(a0, quietLevel), Ops::lt(a1, quietLevel)));
        const Ends<Ops> morphed = frequency<Ops>(b, offset);
        const V f0 = Ops::mul(Ops::set1(b.pitch0), morphed.start);
        // Not a number is outside the band too.
        const uint64_t inBand = Ops::bitsOf(Ops::both(Ops::gt(f0, zero), Ops::lt(f0, nyquist)));
        const M fading = Ops::gt(f0, fadeStart);
        const V fade = Ops::sub(one, Ops::div(Ops::sub(f0, fadeStart), fadeWidth));
        a0 = Ops::select(fading, a0, Ops::mul(a0, fade));
        a1 = Ops::select(fading, a1, Ops::mul(a1, fade));
        V f1 = Ops::mul(Ops::set1(b.pitch1), morphed.end);
        f1 = Ops::select(Ops::either(Ops::eq(f1, zero), Ops::unordered(f1, f1)), f1, f0);
        f1 = Ops::select(Ops::lt(f1, zero), f1, zero);
        f1 = Ops::select(Ops::gt(f1, highestEnd), f1, highestEnd);
        Ops::store(result.a0 + offset, a0);
        Ops::store(result.a1 + offset, a1);
        Ops::store(result.f0 + offset, f0);
        Ops::store(result.f1 + offset, f1);
        // A saved phase outside the table starts at 0.
        const V saved = Ops::load(b.phases + offset);
        Ops::store(result.phase + offset,
                   Ops::keep(Ops::both(Ops::ge(saved, zero), Ops::lt(saved, period)), saved));
        const V inc = flush<Ops>(Ops::mul(f0, step));
        Ops::store(result.inc + offset, inc);
        Ops::store(result.incStep + offset, flush<Ops>(Ops::div(Ops::sub(Ops::mul(f1, step), inc), samples)));
        if (!b.shaped) Ops::store(result.ampStep + offset, flush<Ops>(Ops::div(Ops::sub(a1, a0), samples)));
        sounding |= (lanes & ~quiet & inBand) << offset;
    }
    result.sounding = sounding;
}

}  // namespace
}  // namespace harmonic_morph
