#pragma once

// The reverb's vector kernel, written once over the operations V of one instruction set. Only the
// kernels' own files include it, each under its target pragma and with its V in an unnamed
// namespace, so every instantiation is compiled for its instruction set alone.
//
// V gives: a float vector F of kLanes lanes, set1, loadu, storeu, add, sub, mul; the combs'
// damping states Combs with loadCombs and storeCombs; and combs(line, t, input, state, damp1,
// damp2, feedback), which reads kLanes samples of every comb from line[i] + t, returns their sum
// in comb order, steps the damping recursions one sample after the other and stores what goes
// back into the lines where it read.

#include "synth/engine/dsp/CReverbModel.h"

namespace {

// kLanes samples of one all-pass: x in, the all-pass output back in x.
template <class V>
inline void reverbAllPass(float* line, typename V::F& x, typename V::F feedback) {
    const typename V::F b = V::loadu(line);
    V::storeu(line, V::add(x, V::mul(b, feedback)));
    x = V::sub(b, x);
}

}  // namespace

template <class V>
int CReverbModel::stepsVectors(float* left, float* right, float* store, int from, int to) {
    using F = typename V::F;
    const int end = from + (to - from) / V::kLanes * V::kLanes;
    if (end == from) return from;
    // update gives every comb the same coefficients, and every all-pass the same feedback.
    const F damp1 = V::set1(combs_[0].damp1), damp2 = V::set1(combs_[0].damp2);
    const F feedback = V::set1(combs_[0].feedback);
    const F passFeedback = V::set1(allPassLeft_[0].feedback);
    const F gain = V::set1(gain_);
    const F dry = V::set1(dry_), wet1 = V::set1(wet1_), wet2 = V::set1(wet2_);
    const F rightWetGain = V::set1(rightWetGain_);
    float* comb[kCombs];
    for (int i = 0; i < kCombs; ++i)
        comb[i] = combs_[i].buffer.data() + combs_[i].index;
    float* passLeft[kAllPasses];
    float* passRight[kAllPasses];
    for (int i = 0; i < kAllPasses; ++i) {
        passLeft[i] = allPassLeft_[i].buffer.data() + allPassLeft_[i].index;
        passRight[i] = allPassRight_[i].buffer.data() + allPassRight_[i].index;
    }

    typename V::Combs state = V::loadCombs(store);
    for (int t = from; t < end; t += V::kLanes) {
        const F inL = V::loadu(left + t), inR = V::loadu(right + t);
        const F input = V::mul(gain, V::add(inL, inR));
        const F s = V::combs(comb, t, input, state, damp1, damp2, feedback);
        // The all-passes read only what was written before this run, so their samples are
        // independent along it.
        F eL = s, eR = s;
        for (int i = 0; i < kAllPasses; ++i) {
            reverbAllPass<V>(passLeft[i] + t, eL, passFeedback);
            reverbAllPass<V>(passRight[i] + t, eR, passFeedback);
        }
        V::storeu(left + t, V::add(V::add(V::mul(dry, inL), V::mul(wet1, eL)), V::mul(wet2, eR)));
        V::storeu(right + t,
                  V::add(V::mul(dry, inR), V::mul(rightWetGain, V::add(V::mul(wet1, eR), V::mul(wet2, eL)))));
    }
    V::storeCombs(store, state);
    return end;
}
