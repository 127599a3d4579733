#include "synth/analysis/ImportFundamental.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "synth/analysis/CSampleAnalyser.h"
#include "synth/analysis/CSampleBuffer.h"

float noteNameFrequency(const char* path) {
    // The notes of octave 1.
    static const float kBase[] = {55.0f, 61.74f, 32.70312f, 36.71f, 41.2f, 43.65f, 49.0f};
    if (path == nullptr) return 0.0f;
    const size_t n = std::strlen(path);
    if (n < 8) return 0.0f;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(path[n - 8])));
    const char separator = path[n - 7];
    const char digit = path[n - 6];
    if (letter < 'a' || letter > 'g') return 0.0f;
    if (separator != '_' && separator != '#' && separator != ' ') return 0.0f;
    if (digit < '0' || digit > '9') return 0.0f;
    const float octave = static_cast<float>(std::pow(2.0, (digit - '0') - 1));
    return kBase[letter - 'a'] * octave;
}

float importFundamental(const CSampleBuffer& buffer, const char* path,
                        const std::function<float(int32_t)>& noteFrequency) {
    if (buffer.baseNote() != -1) return noteFrequency(buffer.baseNote());
    const float named = noteNameFrequency(path);
    if (named > 0.0f) return named;
    CSampleAnalyser analyser;
    return static_cast<float>(analyser.detectPitch(buffer));
}
