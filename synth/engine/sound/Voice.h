#pragma once

#include <cstdint>
#include <memory>

#include "synth/engine/dsp/SineTable.h"

class BreakpointCurve;
class DataStream;
class HarmonicSpectrum;
class NoiseSpectrum;

// One of the instrument's four sound slots (A to D). A slot holds up to 8 multisamples, each
// with a soft (layer 0) and a loud (layer 1) velocity layer; every multisample and layer is a
// zone of one harmonic and one noise spectrum. At note start the slot morphs the two
// multisamples around the note's pitch and its two layers by velocity into the note's spectra.
// prepare() rebuilds everything derived from the zones (tidied zones, merged morph data of each
// pair of neighbouring multisamples, the slot envelope with its sustain region).
//
// Threads: loads, imports, edits and prepare run on the user-interface thread under the engine's
// edit lock. selectMultisample, selectZone, isFinished and the LFO values run on the audio
// thread; they never allocate. The merge buffers (about 2.6 MB) are allocated once, with the
// slot, so hold slots on the heap.
class Voice {
public:
    static constexpr int kMaxMultisamples = 8;
    static constexpr int kLayers = 2;
    static constexpr int kNameSize = 64;  // with the terminator
    static constexpr int32_t kFileVersion = 0x10003;

    enum LfoShape : int32_t { kLfoSine = 0, kLfoSaw = 1, kLfoSquare = 2 };

    Voice();
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // The voice record (".fnv" file, and each slot inside an instrument file). read fails at the
    // first bad field or zone; the slot is then partly loaded (and prepared again). write is
    // false at the first zone that fails or when the stream is full.
    bool read(DataStream& stream);
    bool write(DataStream& stream) const;

    // A zone record: harmonic body then noise body. False for a multisample outside 0..7 or a
    // layer outside 0..1 (nothing read) and when either body fails (the zone is then partly
    // filled).
    bool readZone(DataStream& stream, int multisample, int layer);
    bool writeZone(DataStream& stream, int multisample, int layer) const;

    // The zone spectra, edited in place by the editor; indices are held to 0..7 and 0..1.
    HarmonicSpectrum& harmonicZone(int multisample, int layer);
    const HarmonicSpectrum& harmonicZone(int multisample, int layer) const;
    NoiseSpectrum& noiseZone(int multisample, int layer);
    const NoiseSpectrum& noiseZone(int multisample, int layer) const;

    const char* name() const { return name_; }
    // At most 63 characters are kept.
    void setName(const char* text);

    int multisampleCount() const { return multisampleCount_; }
    void setMultisampleCount(int n);  // held to 1..8
    int layerCount() const { return layerCount_; }
    void setLayerCount(int n);  // 1 or 2; other values are held to that range

    // Base pitch of both layers of multisample m (ignored outside 0..7).
    void setMultisamplePitch(int m, float hz);
    // 0 outside 0 .. multisampleCount-1; else the soft layer's pitch when above 0, else the
    // loud layer's.
    float multisamplePitch(int m) const;

    float sampleRate() const { return sampleRate_; }
    // Stores the rate and sets it on all 16 harmonic and noise zones.
    void setSampleRate(float hz);

    // Rebuilds every derived datum after a change of the slot's content.
    void prepare();

    // Exchanges what a voice record loads and what prepare derives from it (name, zones, flag,
    // sustain region, counts, brightness, envelope, merge data) with other, by pointer swaps:
    // no allocation, no large copy. The settings the engine pushes (sample rate, LFOs, detune,
    // glide, volumes) stay with each slot; zones that arrive at another rate get this slot's.
    // Lets a load read and prepare a spare slot outside the edit lock and commit it under the
    // lock. Zone and envelope objects change owners: references taken from harmonicZone,
    // noiseZone or envelope before the swap then belong to other.
    void swapContent(Voice& other);

    // Audio thread. Morphs the multisamples around frequency f and the layers by velocity v
    // (0..1) into the targets, with partialCount partials (held to 0..64); flatten makes the
    // harmonic target perfectly harmonic.
    void selectMultisample(float frequency, float velocity, HarmonicSpectrum& harmonics, NoiseSpectrum& noise,
                           int partialCount, bool flatten) const;
    // Audio thread. Copies one zone into the targets without morphing (indices held to 0..7 and
    // 0..1); the harmonic target plays partialCount partials (held to 0..64).
    void selectZone(int multisample, int layer, HarmonicSpectrum& harmonics, NoiseSpectrum& noise,
                    bool flatten, int partialCount) const;
    // Audio thread. True when every zone in use is past its end at time / scale.
    bool isFinished(float time, float scale) const;

    // The slot LFOs (vibrato is LFO 1, tremolo LFO 2): 0 when off.
    float lfo1Value(float time) const;
    float lfo2Value(float time) const;
    // One LFO at time t (seconds), rate (Hz) and depth: shape 1 saw falling from +depth, 2
    // square (-depth in the first half period), anything else sine.
    float lfoValue(int shape, float time, float rate, float depth) const;
    // 100 + 9900 * brightness Hz.
    static float brightnessFrequency(float brightness);

    // Settings the engine pushes into the slot.
    void setLfo1(float rate, float depth, int shape);
    void setLfo2(float rate, float depth, int shape);
    void setLfoOn(bool on);  // both LFOs
    float lfo1Rate() const { return lfo1Rate_; }
    float lfo1Depth() const { return lfo1Depth_; }
    int lfo1Shape() const { return lfo1Shape_; }
    float lfo2Rate() const { return lfo2Rate_; }
    float lfo2Depth() const { return lfo2Depth_; }
    int lfo2Shape() const { return lfo2Shape_; }
    bool lfo1On() const { return lfo1On_; }
    bool lfo2On() const { return lfo2On_; }

    float detune() const { return detune_; }  // cents
    void setDetune(float cents) { detune_ = cents; }
    bool glideOn() const { return glideOn_; }
    float glideRate() const { return glideRate_; }  // the glide time in seconds
    void setGlide(bool on, float rate) {
        glideOn_ = on;
        glideRate_ = rate;
    }
    float harmonicVolume() const { return harmonicVolume_; }
    void setHarmonicVolume(float v) { harmonicVolume_ = v; }
    float noiseVolume() const { return noiseVolume_; }
    void setNoiseVolume(float v) { noiseVolume_ = v; }
    // 0..1; below 0.99 a one-layer slot's soft copy is rolled off at brightnessFrequency
    // (takes effect at the next prepare). 1.0 in a new slot.
    float brightness() const { return brightness_; }
    void setBrightness(float b);

    // Stored in the file, no other effect.
    bool flag() const { return flag_; }
    void setFlag(bool f) { flag_ = f; }
    // The sustain region in seconds (start <= end), edited in the timeline view and recomputed
    // by prepare.
    float loopStart() const { return loopStart_; }
    float loopEnd() const { return loopEnd_; }
    void setLoop(float start, float end);

    // The slot envelope; its point positions are the slot's time markers (0, peak, loop start,
    // loop end + 0.0001, end) that notes align the slots by.
    const BreakpointCurve& envelope() const { return *envelope_; }

    // Merged morph data of multisample m and its neighbour (read-only view for tests): the point
    // count of merged track k (0..63 amplitudes of partials 1..64, 64..127 their frequencies);
    // 0 outside the ranges.
    int mergeCount(int m, int track) const;

private:
    static int clampMultisample(int m);
    static int clampLayer(int layer);
    int index(int m, int layer) const { return clampMultisample(m) * kLayers + clampLayer(layer); }
    void clearZones();
    void tidyZones();
    void mergeZones();
    void buildEnvelope();

    char name_[kNameSize] = {};
    std::unique_ptr<HarmonicSpectrum> harmonicZones_[kMaxMultisamples * kLayers];
    std::unique_ptr<NoiseSpectrum> noiseZones_[kMaxMultisamples * kLayers];
    bool flag_ = false;
    float loopStart_ = 0.0f;
    float loopEnd_ = 0.0f;
    int32_t multisampleCount_ = 1;
    int32_t layerCount_ = 2;
    float sampleRate_ = 0.0f;
    SineTable sineTable_;
    float lfo1Rate_ = 0.0f;
    float lfo1Depth_ = 0.0f;
    float lfo2Rate_ = 0.0f;
    float lfo2Depth_ = 0.0f;
    int32_t lfo1Shape_ = kLfoSine;
    int32_t lfo2Shape_ = kLfoSine;
    float detune_ = 0.0f;
    bool glideOn_ = false;
    bool lfo1On_ = false;
    bool lfo2On_ = false;
    float glideRate_ = 0.0f;
    float harmonicVolume_ = 1.0f;
    float noiseVolume_ = 1.0f;
    float brightness_ = 1.0f;
    std::unique_ptr<BreakpointCurve> envelope_;
    std::unique_ptr<float[]> mergePositions_;
    std::unique_ptr<float[]> mergeRecords_;
    std::unique_ptr<int[]> mergeCounts_;
};
