#pragma once

#include <cstdint>

#include "synth/engine/SynthParameters.h"

// Time-sorted list of what is to happen inside the next audio block: raw MIDI
// messages (note on/off, pitch bend, all-notes-off controllers) and parameter
// changes. The block loop consumes it in two passes: the non-global events
// between the note sub-blocks, the global ones (effect chain, engine-wide
// settings) between the effect-chain segments.
//
// All storage is inside the object; nothing allocates. Filled and consumed on
// the audio thread only (user-interface events reach it through the engine).
class EventQueue {
public:
    static constexpr int kCapacity = 10000;
    // An insert is refused once this many events are queued.
    static constexpr int kMaxEvents = 9999;
    static constexpr int kNumGlobalParameters = 31;
    // Parameters whose queued changes are applied in the effect-chain pass.
    static constexpr int kGlobalParameters[kNumGlobalParameters] = {
        SynthParameters::Brightness,     SynthParameters::HarmAmount, SynthParameters::NoiseAmount,
        SynthParameters::LfoRate,        SynthParameters::LfoVibrato, SynthParameters::LfoTremolo,
        SynthParameters::PortamentoRate, SynthParameters::Attack,     SynthParameters::Stretch,
        SynthParameters::Release,        SynthParameters::Volume,     SynthParameters::StereoWidth,
        SynthParameters::Distortion,     SynthParameters::Tube,       SynthParameters::MBass,
        SynthParameters::Compress,       SynthParameters::ChorusMix,  SynthParameters::ChorusDelay,
        SynthParameters::ChorusDepth,    SynthParameters::ChorusRate, SynthParameters::DelayMix,
        SynthParameters::DelayFeedback,  SynthParameters::DelaySyncL, SynthParameters::DelaySyncR,
        SynthParameters::ReverbMix,      SynthParameters::ReverbSize, SynthParameters::ReverbDecay,
        SynthParameters::Lfo1Shape,      SynthParameters::Lfo1Rate,   SynthParameters::Lfo2Shape,
        SynthParameters::Lfo2Rate};

    EventQueue();

    void clear();
    void rewind();

    // Both refuse (false, queue unchanged) when the queue is full. A negative
    // time counts as 0, so nothing is ever placed before the block.
    bool addMidi(int time, const uint8_t bytes[3]);
    bool addParameter(int time, int parameter, float value, bool store);

    // False for a MIDI event and for i outside 0..count-1.
    bool isGlobalEvent(int i) const;
    static bool isGlobalParameter(int parameter);

    // Time of the first global / non-global event at or after the cursor,
    // -1 when there is none. The cursor does not move.
    int nextGlobalTime() const;
    int nextOtherTime() const;

    // Take the first global / non-global event at or after the cursor and move
    // the cursor past it. When there is none: false, cursor = count.
    bool popGlobal(int& parameter, float& value, bool& store);
    bool popOther(bool& isMidi, int& parameter, float& value, bool& store, uint8_t bytes[3]);

    int count() const { return count_; }
    int cursor() const { return cursor_; }
    int timeAt(int i) const { return (i >= 0 && i < count_) ? time_[i] : -1; }

private:
    bool insert(int time, bool isMidi, int parameter, float value, bool store, const uint8_t bytes[3]);
    int findNext(bool global) const;

    int count_ = 0;
    int time_[kCapacity];
    uint8_t isMidi_[kCapacity];
    int parameter_[kCapacity];
    float value_[kCapacity];
    uint8_t store_[kCapacity];
    uint8_t midi_[kCapacity][3];
    int cursor_ = 0;
};
