#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes content library files in the loop player's layout: the 16-byte header, the category,
// subcategory and sample tables, then each sample's frames (per channel: the last frame as a guard
// word, the frames, frames 0 and 1). Used by the build's demo library and by the tests' fixtures.
struct ContentSampleSpec {
    std::string name;  // at most 24 bytes are stored; 24 leave no terminator
    float tempo = 120.0f;
    int32_t sampleRate = 44100;
    bool scrambled = false;
    std::vector<int16_t> left;
    std::vector<int16_t> right;  // empty for a mono sample
};

struct ContentSubCategorySpec {
    std::string name;
    std::vector<ContentSampleSpec> samples;
};

struct ContentCategorySpec {
    std::string name;
    std::vector<ContentSubCategorySpec> subCategories;
};

// Where the parts of a written file start, for fixtures that damage one field.
struct ContentLayout {
    size_t categories = 0;     // first category record
    size_t subCategories = 0;  // first subcategory record
    size_t samples = 0;        // first sample record
    size_t frames = 0;         // first sample's frames
};

std::vector<uint8_t> writeContentLibrary(const std::vector<ContentCategorySpec>& categories,
                                         ContentLayout* layout = nullptr);

// The demo library: synthetic drum and bass loops at known tempos and a few one-shots.
std::vector<ContentCategorySpec> demoContentLibrary();
