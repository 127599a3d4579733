#pragma once

#include <cstdint>
#include <functional>

class CSampleBuffer;

// The fundamental an import analyses a sample with, in the order the import looks for it.

// The note named by the three characters before a five-character extension: a letter a..g
// (either case), a separator '_', '#' or ' ' (the '#' does not raise the note) and an octave
// digit, as in "Cello_c#3.aiff" (130.81 Hz). 0 when the path names none.
float noteNameFrequency(const char* path);

// The header's base note through noteFrequency, else the path's note name, else the estimate
// of the samples (0 when that finds nothing).
float importFundamental(const CSampleBuffer& buffer, const char* path,
                        const std::function<float(int32_t)>& noteFrequency);
