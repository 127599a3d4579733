#pragma once

#include "synth/engine/dsp/InverseRealFFT.h"
#include "synth/engine/sound/BreakpointCurve.h"

class DataStream;
class NoiseScratch;

// One noise snapshot: a band curve of level over frequency (position 0..1 for 0..22050 Hz) sampled
// into 256 bins, and the random-phase synthesis of one block of samples from those bins.
//
// Threads: editing (band curve, read, updateGrid, brightness) runs on the user-interface thread
// under the engine's edit lock; setMorph4, interpolate and synthesize run on the audio thread,
// allocate nothing and use only the caller's NoiseScratch for mutable work data.
class NoiseFrame {
public:
    static constexpr int kBins = 256;

    // A grid as the renderer reads it: a, or the interpolation (1 - t) a + t b when b is set.
    struct Blend {
        const float* a = nullptr;
        const float* b = nullptr;
        float t = 0.0f;
    };

    NoiseFrame();
    ~NoiseFrame();
    NoiseFrame(const NoiseFrame&) = delete;
    NoiseFrame& operator=(const NoiseFrame&) = delete;

    // Edited in place by the noise curve view; call updateGrid afterwards.
    BreakpointCurve& bandCurve() { return bandCurve_; }
    const BreakpointCurve& bandCurve() const { return bandCurve_; }
    const float* grid() const { return grid_; }
    float sampleRate() const { return sampleRate_; }

    // Band curve, bins and sample rate.
    void copyFrom(const NoiseFrame& other);

    // The band curve record. read updates the grid on success; false on a bad record.
    bool write(DataStream& stream) const;
    bool read(DataStream& stream);

    // bin i = bandCurve(i / 256).
    void updateGrid();
    // Stores the rate. (The transform input that the rate change used to clear lives in the
    // engine's NoiseScratch, whose unused slots stay 0 from its construction.)
    void setSampleRate(float rate);
    // Clears the band curve; bin i = (1-x)(1-y) g00 + x(1-y) g10 + (1-x) y g01 + x y g11.
    void setMorph4(const float* g00, const float* g10, const float* g01, const float* g11, float x, float y,
                   float rate);
    // out[i] = (1 - t) a[i] + t b[i] over the 256 bins.
    static void interpolate(const NoiseFrame& a, const NoiseFrame& b, float t, float* out);
    static void interpolate(const float* a, const float* b, float t, float* out);

    // 18 dB per octave above 2^(log2 f - 0.125), on the band curve (frequency 44100 * position);
    // the grid is updated.
    void applyBrightness(float frequency);
    // Every band value times 0; grid updated.
    void silence();
    float gridSum() const;

    // 256 at exactly 44100 Hz, else 512.
    int synthesisSize() const;
    static int synthesisSize(float rate);
    // Samples per overlap window: the power of two nearest to int(rate / 44100 * 512), at least 512.
    int blockLength() const { return blockLength_; }
    static int blockLength(float rate);
    // 1 / (2 synthesisSize).
    float outputScale() const;

    // Copies the bins into scratch.magnitudes.
    void loadMagnitudes(NoiseScratch& scratch) const;
    // One frame of 2 * synthesisSize samples into output (room for 1024 floats): the bins
    // (times weights[i] when weights is not null, 256 floats) at random phases from
    // scratch.random, through the inverse transform. Wait-free, no allocation. Runs
    // scratch.kernel; every kernel gives the same samples and leaves the same generator state.
    void synthesize(float* output, const float* weights, NoiseScratch& scratch) const;
    void synthesize(float* output, const float* weights, NoiseScratch& scratch,
                    InverseRealFFT::Kernel kernel) const;
    // One frame of the four-way morph at (x, y) of four blends, at rate: the samples and draws of
    // interpolating into scratch.workGrids, setMorph4 on scratch.frame and synthesize, which is
    // what the reference kernel does; the vector kernel does it in one pass over the bins and
    // leaves scratch.frame alone.
    static void synthesizeMorph4(const Blend blends[4], float x, float y, float rate, const float* weights,
                                 float* output, NoiseScratch& scratch);

private:
    // The transform input of one frame: the bins times the weights at 256 draws of the
    // generator's phases, the draws done eight at a time.
    void loadPhasesAvx2(const float* weights, NoiseScratch& scratch) const;
    // The same for the bins of the morph of four blends.
    static void loadMorphPhasesAvx2(const Blend blends[4], float x, float y, const float* weights,
                                    NoiseScratch& scratch);
    // The same sixteen at a time, the phase pairs looked up in registers.
    void loadPhasesAvx512(const float* weights, NoiseScratch& scratch) const;
    static void loadMorphPhasesAvx512(const Blend blends[4], float x, float y, const float* weights,
                                      NoiseScratch& scratch);
    // The transform of synthesisSize(rate), or nullptr.
    static const InverseRealFFT* transformFor(float rate, const NoiseScratch& scratch);

    // Stores the rate and the block length it gives, which the renderer reads every block.
    void setRate(float rate);

    BreakpointCurve bandCurve_;
    alignas(16) float grid_[kBins] = {};
    float sampleRate_ = 0.0f;
    int blockLength_ = blockLength(0.0f);
};
