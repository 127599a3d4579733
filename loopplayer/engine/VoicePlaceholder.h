#pragma once

#include <cstdint>

#include "loopplayer/engine/content/RamSample.h"

// Stands in for the loop player's voice until the renderer lands (TODO: replace by OS_VOICE with its
// render routines, envelope and filter): the fields the engine itself reads and writes when it
// starts, stops and releases voices. Render and control steps are no-ops, so process stays silent.
struct VoicePlaceholder {
    enum State : int32_t { kIdle = 0, kRelease = 1, kSustain = 2, kAttack = 3 };

    int32_t channel;
    int32_t key;
    int32_t note;
    float velocity;
    float level;
    float phase;
    float releaseLevel;
    int32_t state;
    uint8_t held;
    RAM_SAMPLE* sample;
};
