#pragma once

#include <cstdint>
#include <cstring>

#include "loopplayer/engine/content/ContentRecords.h"

// A key record: which sample of the content file a key plays and how it is fitted. Stored as it
// stands (24 bytes, little-endian) in the program and the host chunk. 255 means "none".
struct RAM_SAMPLEPROPERTIES {
    uint8_t category;
    uint8_t subCategory;
    uint8_t sample;
    uint8_t pad0;
    float tempo;        // target tempo in beats per minute
    int32_t semitones;  // pitch change
    int32_t cents;
    int32_t mode;  // stretch mode: 1, or 3 for the transient-keeping mode
    uint8_t flag;  // when set, the stretch keeps formants (third factor = 1 / pitch factor)
    uint8_t pad1[3];
};
static_assert(sizeof(RAM_SAMPLEPROPERTIES) == 24);

// Records are equal when all 24 bytes are (pads included).
inline bool sameProperties(const RAM_SAMPLEPROPERTIES& a, const RAM_SAMPLEPROPERTIES& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first 52 bytes of SAMPLE_INFO: everything but the file offset.
struct RAM_SAMPLE_INFO {
    char name[24];
    float tempo;
    int32_t sampleRate;
    int32_t frames;  // the fitted frame count once data is loaded
    float framesAsFloat;
    uint8_t flags;
    uint8_t pad[3];
    float spare[2];
};
static_assert(sizeof(RAM_SAMPLE_INFO) == 52);

// One of the 48 shared, use-counted sample slots; a plain record in memory, never written to a file.
// The data block holds (frames + 3) x channels words; data points one word into it. Per channel:
// one guard word (the last frame), the frames, two guard words (frames 0 and 1); the right channel's
// block follows the left one's, so its first frame is data + frames + 3.
struct RAM_SAMPLE {
    RAM_SAMPLE_INFO info;
    int16_t* data;  // first frame of the first channel; null when no data is loaded
    RAM_SAMPLEPROPERTIES properties;
    int32_t useCount;  // key uses; 0 = slot free
};
