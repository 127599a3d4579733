#pragma once

#include <cstdint>

// The per-block morph of a note's four spectra, many partials at a time: the inputs that are the
// same for every partial, worked out once per block by HarmonicSpectrum::render, and the results
// per partial. The vector kernels compute exactly what the per-partial code computes, operation
// for operation, on the spectra's point-by-point copies of their track values.
namespace harmonic_morph {

constexpr int kLanes = 64;  // one per partial

// One axis read of every track of a slot: the tracks that share their axis's count all sit on
// the same segment, so the read is the same for each of them.
struct Read {
    enum Mode : int32_t {
        Zero,  // before the first point, or an empty axis
        Row,   // the value of point hi (on the axis's last point, or an empty span)
        Lerp,  // lo + fraction * (hi - lo)
    };
    const float* lo;  // kLanes values of one point, partial by partial
    const float* hi;
    float fraction;
    int32_t mode;
};

// The block's inputs are filled field by field, every block: no default values to write first.
struct Slot {
    Read ampStart, ampEnd, freqStart, freqEnd;
    uint64_t ampEmpty;   // lanes whose amplitude track has no points: it reads 0
    uint64_t freqEmpty;  // the same for the frequency tracks
    float weight;        // the corner weight; 0 leaves the amplitude tracks unread
};

struct Block {
    Slot slots[4];
    uint64_t lanes;  // the partials to morph here
    float e0, e1;
    float x, y;
    float pitch0, pitch1;  // pitch ratio times base pitch at the block ends
    float nyquist, fadeStart, highestEnd;
    // The oscillators' start: kLanes saved phases, table steps per Hz, samples in the block.
    const float* phases;
    float step, samples;
    bool shaped;  // the amplitudes are shaped after the morph: no amplitude steps here
};

struct Result {
    alignas(64) float a0[kLanes];
    alignas(64) float a1[kLanes];
    alignas(64) float f0[kLanes];
    alignas(64) float f1[kLanes];
    // The bank's start values, flushed as the per-partial code flushes them.
    alignas(64) float phase[kLanes];
    alignas(64) float inc[kLanes];
    alignas(64) float incStep[kLanes];
    alignas(64) float ampStep[kLanes];  // not when shaped
    uint64_t sounding = 0;              // of the lanes asked for, those that are audible and in the band
};

// Sixteen partials per vector (HarmonicSpectrumAvx512.cpp); only called when avx512Runs().
void morphAvx512(const Block& block, Result& result);
bool avx512Runs();
// Eight partials per vector (HarmonicSpectrumAvx2.cpp); only called when avx2Runs().
void morphAvx2(const Block& block, Result& result);
bool avx2Runs();

}  // namespace harmonic_morph
