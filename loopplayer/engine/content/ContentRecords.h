#pragma once

#include <cstdint>

// The records of the content library file's index, in the file's own little-endian layout. The
// reader converts them to native order in place (a no-op on x86-64) and checks every count and
// offset against the file before anything points into it.

struct CONTENT_CATEGORY {
    char name[24];      // zero-terminated; a name that fills the field ends at its last byte
    uint32_t subCount;  // subcategories of this category
};
static_assert(sizeof(CONTENT_CATEGORY) == 28);

struct CONTENT_SUBCATEGORY {
    char name[24];
    uint32_t sampleCount;  // samples of this subcategory
    float spare[2];
};
static_assert(sizeof(CONTENT_SUBCATEGORY) == 36);

// Flags of SAMPLE_INFO.
constexpr uint8_t kSampleStereo = 2;
constexpr uint8_t kSampleScrambled = 4;

struct SAMPLE_INFO {
    char name[24];
    float tempo;  // the loop's own tempo in beats per minute
    int32_t sampleRate;
    int32_t frames;
    float framesAsFloat;  // set from frames on reading
    uint8_t flags;        // kSampleStereo, kSampleScrambled
    uint8_t pad[3];
    float spare[2];
    uint32_t offset;  // absolute file offset of the first frame of the first channel
};
static_assert(sizeof(SAMPLE_INFO) == 56);
