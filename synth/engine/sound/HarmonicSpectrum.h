#pragma once

#include <cstdint>
#include <memory>

#include "synth/engine/dsp/SineTable.h"
#include "synth/engine/sound/BreakpointCurve.h"

class DataStream;
namespace harmonic_morph {
struct Slot;
}

// The harmonic half of a sound: 64 partials, each an amplitude track (linear gain) and a
// frequency-ratio track (partial h near h) over time in seconds, with the pitch the sound was
// recorded at. Amplitude tracks 2..64 share track 1's time axis, frequency tracks 2..64 track 1's
// frequency axis. Also the ".fnh" body and the sine-wavetable oscillator bank of a note.
//
// Threads: editing, read/write, normalize, merge run on the user-interface thread under the
// engine's edit lock (zone spectra). morph4, copyFrom into note spectra and render run on the
// audio thread and allocate nothing.
class HarmonicSpectrum {
public:
    static constexpr int kPartials = 64;
    static constexpr int kTracks = 2 * kPartials;  // amplitude tracks, then frequency tracks
    static constexpr int kPoints = BreakpointCurve::kMaxPoints;
    // Sizes of the slot-owned merge buffers of one multisample pair (see merge).
    static constexpr int kMergePositions = kTracks * kPoints;                                 // floats
    static constexpr int kMergeRecords = kTracks * kPoints * BreakpointCurve::kMergeSources;  // floats
    static constexpr int kMergeCounts = kTracks;                                              // ints
    // Base pitch given to a stored spectrum that holds 0.
    static constexpr float kDefaultBasePitch = 261.63f;

    HarmonicSpectrum();
    ~HarmonicSpectrum();
    HarmonicSpectrum(const HarmonicSpectrum&) = delete;
    HarmonicSpectrum& operator=(const HarmonicSpectrum&) = delete;

    // Clears all tracks; basePitch 0, duration 0.
    void clear();
    // Tracks, basePitch, sampleRate, duration; not the sum curve, not partialCount.
    void copyFrom(const HarmonicSpectrum& other);

    // Track of partial h = 1..64; nullptr otherwise. Edited in place by the editor's views.
    BreakpointCurve* amplitudeCurve(int h);
    const BreakpointCurve* amplitudeCurve(int h) const;
    BreakpointCurve* frequencyCurve(int h);
    const BreakpointCurve* frequencyCurve(int h) const;

    float basePitch() const { return basePitch_; }
    void setBasePitch(float hz) { basePitch_ = hz; }
    float sampleRate() const { return sampleRate_; }
    void setSampleRate(float hz) { sampleRate_ = hz; }
    BreakpointCurve& sumCurve() { return sumCurve_; }
    const BreakpointCurve& sumCurve() const { return sumCurve_; }

    // Recomputes and returns the largest last position over the 64 amplitude tracks.
    float duration();
    // t > the duration last computed.
    bool isPastEnd(float t) const { return t > duration_; }

    // Partials render plays (from partial 1 up). Set by morph4; after a plain copyFrom the owner
    // sets it with setPartialCount (clamped to 0..64). 0 in a new spectrum.
    int partialCount() const { return partialCount_; }
    void setPartialCount(int n);

    // render uses the widest oscillator kernel this CPU runs (AVX-512 when present) unless
    // wide is false, which keeps it on the SSE2 kernel. Both compute the same per-sample formula;
    // the switch exists so the baseline kernel can be checked on any machine.
    void setWideKernel(bool wide) { wideKernel_ = wide; }
    // How render morphs the four spectra each block: partial by partial (the reference, which
    // every CPU runs), or many partials at a time with a vector unit. A kernel this CPU does not
    // run falls back to the widest one it does; all give the same numbers. Avx512 by default.
    enum class MorphKernel {
        PerPartial,
        Avx2,
        Avx512,
    };
    void setMorphKernel(MorphKernel kernel) { morphKernel_ = kernel; }

    void computeSum();
    // Makes the sound start and end silent (run by the slot before playing).
    void normalize();
    // 18 dB per octave above 2^(log2 f - 0.125), by each partial's nominal frequency.
    void applyBrightness(float frequency);
    // Every frequency track becomes (0, h), (duration, h).
    void flatten();

    // Per partial, BreakpointCurve::merge4 of the amplitude tracks (amplitude mode) and the
    // frequency tracks (frequency mode) of four spectra in corner order (P soft, Q soft, P loud,
    // Q loud). positions: kMergePositions floats, track k's axis at positions[k * 128]; records:
    // kMergeRecords floats, track k's record j at records[(k * 128 + j) * 4]; counts: 128 ints.
    // Tracks 0..63 are amplitudes of partials 1..64, 64..127 their frequencies.
    static void merge(const HarmonicSpectrum& pSoft, const HarmonicSpectrum& qSoft,
                      const HarmonicSpectrum& pLoud, const HarmonicSpectrum& qLoud, float* positions,
                      float* records, int* counts);
    // Sets partials below partialCount from merged buffers at pad point (x, y); basePitch = pitch.
    void morph4(const float* positions, const float* records, const int* counts, float x, float y,
                float pitch, int partialCount);

    // Adds one block of a note's oscillator bank into out[0..n-1]. Called on slot A's note
    // spectrum with b, c, d the other slots'. t0, t1: block start and end on the note's clock
    // (pitch and envelope time); x, y: the harmonic morph point; levels: the slot volumes wA..wD;
    // startPositions, endPositions: each slot's own track position at the block ends; phases: the
    // note's 64 oscillator phases (0 <= p < 200), updated; shaping: when shapingCurve is not null,
    // partial amplitudes are multiplied by it at f / 22050.
    void render(float* out, int n, float t0, float t1, float x, float y, const float levels[4],
                const float startPositions[4], const float endPositions[4], const BreakpointCurve& pitch,
                const BreakpointCurve& envelope, float* phases, const HarmonicSpectrum& b,
                const HarmonicSpectrum& c, const HarmonicSpectrum& d,
                const BreakpointCurve* shapingCurve) const;

    // ".fnh" body: float32 basePitch, 64 amplitude records, 64 frequency records. write is false
    // only when the stream has failed; read applies the load fix-ups and is false at the first
    // bad record or a short stream (the spectrum is then partly loaded).
    bool write(DataStream& stream) const;
    bool read(DataStream& stream);

private:
    struct RenderContext;

    // The morph of partial j at both block ends, one track read at a time; false when the
    // partial is skipped (silent, or outside the band).
    bool morphPartial(RenderContext& context, int j, float& a0, float& a1, float& f0, float& f1) const;
    // Works out the lane masks of prepareMorph for the tracks as they are now.
    void refreshLanes(uint64_t ampEdits, uint64_t freqEdits) const;
    // Point k of the amplitude (kind 0) or frequency (kind 1) tracks, partial by partial, copied
    // again when its axis has been edited since the last copy (edits: the axis's edit count).
    const float* pointRow(int kind, int k, uint64_t edits) const;
    // The axis reads of this spectrum's tracks at the block ends for the vector morph; usable:
    // the partials whose tracks all read at their axis's segment (their count is the axis's,
    // or 0); cleared: those whose amplitude track is.
    void prepareMorph(harmonic_morph::Slot& slot, float start, float end, uint64_t& usable,
                      uint64_t& cleared) const;

    // All 128 tracks in one block (render walks them in order): amplitude_ points at the
    // amplitude tracks, frequency_ at the frequency tracks right after them.
    BreakpointCurve* amplitude_ = nullptr;
    BreakpointCurve* frequency_ = nullptr;
    BreakpointCurve sumCurve_;
    float basePitch_ = 0.0f;
    float sampleRate_ = 0.0f;
    float duration_ = 0.0f;
    SineTable sineTable_;
    int partialCount_ = 0;
    bool wideKernel_ = true;
    MorphKernel morphKernel_ = MorphKernel::Avx512;
    // The track values point by point for the vector morph: point k of the amplitude tracks at
    // pointValues_[k * kPartials], of the frequency tracks at pointValues_[(kPoints + k) *
    // kPartials]. Render (audio thread) copies a point when a block first reads it after any
    // edit of its axis (rowEdits_ holds the axis's edit count at each copy), so the copies follow
    // every edit, whoever makes it, and a note's first block copies only the points it reads.
    float* pointValues_ = nullptr;
    mutable uint64_t rowEdits_[2][kPoints];
    // Per partial, for the edit counts in laneEdits_: see prepareMorph; empty: no points.
    mutable uint64_t laneEdits_[2];
    mutable uint64_t usableLanes_ = 0, clearedLanes_ = 0, ampEmptyLanes_ = 0, freqEmptyLanes_ = 0;
    // Where the last block's axis searches ended: amplitude axis, frequency axis.
    mutable int axisHints_[2] = {-1, -1};
};
