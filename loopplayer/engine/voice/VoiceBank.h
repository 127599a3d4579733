#pragma once

#include <cstdint>

#include "loopplayer/engine/voice/OS_VOICE.h"

// Renders a set of voices into their output pairs exactly as calling each sounding voice's render
// routine in voice order does, but with the filters of the filtered voices run eight channels side
// by side. Each lane repeats the scalar filter's arithmetic in the same order; each voice's noise
// draws start where the shared seed stands when its turn comes (the generator jumped ahead); and
// every voice adds into the outputs in voice order, so the sums are the same to the bit.
// Audio thread only; the scratch lives in the bank, so render allocates nothing.
class VoiceBank {
public:
    static constexpr int kMaxVoices = 48;
    static constexpr long kChunk = 64;
    static constexpr int kLanes = 8;

    // Adds frames output frames at offset into outputs (the voices' pairs); seed is the shared
    // filter noise, left where the voices' routines would leave it.
    void render(OS_VOICE* voices, int count, float** outputs, long offset, long frames, float step,
                uint32_t& seed);

    // The shared noise generator advanced by n draws.
    static uint32_t jump(uint32_t seed, uint64_t n);

private:
    void renderChunk(OS_VOICE* voices, int count, float** outputs, long offset, long frames, float step,
                     uint32_t& seed);
    void filterLanes(OS_VOICE* voices, const int* laneVoice, const int* laneChannel, int lanes, long frames);

    float source_[kMaxVoices][2][kChunk];
    long rendered_[kMaxVoices];
    uint32_t seedAt_[kMaxVoices];
    bool filtered_[kMaxVoices];
    bool stereo_[kMaxVoices];
    alignas(32) float lanes_[kChunk][kLanes];
};
