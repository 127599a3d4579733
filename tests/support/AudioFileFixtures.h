#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Audio-file fixtures written by libsndfile itself, plus the raw byte edits that turn a good
// file into a broken one.
namespace audiofixture {

// format is a libsndfile SF_FORMAT_* container | subtype. A baseNote of 1 or more is stored as
// the instrument's base note: libsndfile writes the WAVE "smpl" chunk, appendAiffInst the AIFF
// "INST" chunk. False when libsndfile refuses.
bool write(const std::string& path, int format, int channels, int rate, const std::vector<float>& interleaved,
           int baseNote = 0);

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Appends an AIFF "INST" chunk naming baseNote and fixes the FORM size.
void appendAiffInst(const std::string& path, int baseNote);
// Offset of the first occurrence of the four-character id, or -1.
int64_t findChunk(const std::vector<uint8_t>& bytes, const char* id);

}  // namespace audiofixture
