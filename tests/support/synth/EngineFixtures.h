#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "synth/engine/SynthEngine.h"

// Engines ready to play, for the engine's block-loop, routing and thread tests.

struct EngineSetup {
    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    bool sound = true;  // fill the four slots with a synthetic sound
    int partials = 16;
    float noiseLevel = 0.0f;
    uint32_t noiseSeed = 1;
};

// Built, rate and tempo set, slots filled, resumed (the first block reloads the state).
std::unique_ptr<SynthEngine> makeEngine(const EngineSetup& setup = {});

// Fills all four slots (under the edit lock).
void fillSlots(SynthEngine& engine, int partials, float noiseLevel);
// Fills all four slots with a tone that holds the same partials from time 0
// for ten seconds: its sub-block interpolation is exact, so renders differ
// only where the note's own envelope bends.
void fillSteadySlots(SynthEngine& engine, int partials);

// A MIDI message at an absolute frame of a render.
struct TimedMidi {
    int64_t frame;
    uint8_t bytes[3];
};

struct StereoBuffer {
    std::vector<float> left, right;
};

// Renders frames in host blocks whose sizes cycle through blockSizes, handing
// each block the messages that fall into it (offsets relative to the block).
StereoBuffer renderInBlocks(SynthEngine& engine, int64_t frames, const std::vector<int>& blockSizes,
                            const std::vector<TimedMidi>& events = {});

// One process() call of frames.
StereoBuffer renderBlock(SynthEngine& engine, int32_t frames);

float peakOf(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX);

inline TimedMidi noteOnAt(int64_t frame, int key, int velocity = 100) {
    return {frame, {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)}};
}
inline TimedMidi noteOffAt(int64_t frame, int key) {
    return {frame, {0x80, static_cast<uint8_t>(key), 0}};
}
