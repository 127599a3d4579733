#pragma once

#include <memory>

#include "synth/engine/sound/NoiseFrame.h"

class BreakpointCurve;
class DataStream;
class NoiseScratch;

// The noise half of a sound: up to 64 noise frames at ascending times (seconds), between which
// the noise is interpolated; its ".fnn" body; the four-way morph into a note's spectrum; and the
// overlap-add noise renderer of a note.
//
// Threads: editing and file input/output run on the user-interface thread under the engine's
// edit lock, on zone spectra only. morph4 and render run on the audio thread and allocate
// nothing; render's mutable work data is the engine's NoiseScratch.
class NoiseSpectrum {
public:
    static constexpr int kMaxFrames = 64;
    // Samples that each of a note's two frame buffers holds (one full transform at most).
    static constexpr int kFrameBufferLength = 1024;

    NoiseSpectrum();
    ~NoiseSpectrum();
    NoiseSpectrum(const NoiseSpectrum&) = delete;
    NoiseSpectrum& operator=(const NoiseSpectrum&) = delete;

    void clear();
    // All 64 frames and times, count and sample rate.
    void copyFrom(const NoiseSpectrum& other);

    int count() const { return count_; }
    float sampleRate() const { return sampleRate_; }
    // Frame i for 0 <= i < count, else nullptr.
    NoiseFrame* frameAt(int i);
    const NoiseFrame* frameAt(int i) const;
    // Time of frame i in seconds; 0 outside 0..count-1.
    float timeAt(int i) const;

    // -1 when empty; ties go to the earlier frame.
    int nearestFrame(float t) const;
    // Nothing when full; the new frame copies its predecessor (frame 0 keeps the old first's content).
    void insertFrame(float t);
    void removeFrame(int i);
    // As BreakpointCurve::movePoint on the times (mode 0 within neighbours, 1 shift, 2 stretch),
    // upper bound 1e11 for the last frame.
    void moveFrame(int i, float t, int mode);

    void setSampleRate(float rate);
    void applyBrightness(float frequency);
    // Makes the noise start from silence at 0 s and the times ascending; call updateGrids after.
    void normalize();
    void updateGrids();

    // This spectrum becomes the morph at (x, y) of four spectra in corner order (0,0) P soft,
    // (1,0) Q soft, (0,1) P loud, (1,1) Q loud; at most 64 frames carrying grids only.
    void morph4(const NoiseSpectrum& pSoft, const NoiseSpectrum& qSoft, const NoiseSpectrum& pLoud,
                const NoiseSpectrum& qLoud, float x, float y);

    // The grid of this spectrum at time t: frame 0's at exactly the first time, the silent
    // (all-zero) grid outside the frames' span, else the interpolation of the two neighbouring
    // frames written into work (256 floats). Never null.
    const float* gridAt(float t, float* work) const;
    // The same grid, not yet interpolated.
    NoiseFrame::Blend blendAt(float t) const;

    // Adds one block of a note's noise into out[0..n-1]. Called on slot A's note spectrum with
    // b, c, d the other slots'. time: the note's time at the block start; x, y: the noise morph
    // point; positions: each slot's own track position at the block start; envelope: the noise
    // gain curve over note time; bufferA/B (kFrameBufferLength floats) and stateA/B: the note's
    // overlap state (both 0 means "start"); weights: 256 per-bin gains or nullptr.
    void render(float* out, int n, float time, float x, float y, const float positions[4],
                const BreakpointCurve& envelope, float* bufferA, int& stateA, float* bufferB, int& stateB,
                const NoiseSpectrum& b, const NoiseSpectrum& c, const NoiseSpectrum& d, const float* weights,
                NoiseScratch& scratch) const;

    // ".fnn" body: int32 count, then per frame float32 time and the band curve record.
    // write is false only when the stream has failed; read is false on a count outside 0..64,
    // the first bad curve record, or a short stream.
    bool write(DataStream& stream) const;
    bool read(DataStream& stream);

private:
    // The mix loop of render over run samples, to the bit: out[i] += g ((1 - c) a1[i] + c a2[i])
    // with g stepping from gain by gainStep and c from fade by fadeStep. Returns the gain after.
    static float mixAvx2(float* out, int run, const float* a1, const float* a2, float gain, float gainStep,
                         float fade, float fadeStep);

    std::unique_ptr<NoiseFrame> frames_[kMaxFrames];
    float times_[kMaxFrames] = {};
    int count_ = 0;
    float sampleRate_ = 0.0f;
};
