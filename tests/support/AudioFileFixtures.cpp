#include "support/AudioFileFixtures.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace audiofixture {

bool write(const std::string& path, int format, int channels, int rate, const std::vector<float>& interleaved,
           int baseNote) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return false;
    if (baseNote > 0) {
        SF_INSTRUMENT instrument{};
        instrument.basenote = static_cast<char>(baseNote);
        instrument.velocity_hi = 127;
        instrument.key_hi = 127;
        sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    }
    const bool aiff = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF;
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const bool ok = sf_writef_float(file, interleaved.data(), frames) == frames;
    const bool closed = sf_close(file) == 0;
    if (aiff && baseNote > 0) appendAiffInst(path, baseNote);
    return closed && ok;
}

void appendAiffInst(const std::string& path, int baseNote) {
    std::vector<uint8_t> bytes = readBytes(path);
    const uint8_t inst[28] = {'I', 'N', 'S', 'T', 0,  0, 0, 20, static_cast<uint8_t>(baseNote),
                              0,   0,   127, 1,   127};
    bytes.insert(bytes.end(), inst, inst + sizeof inst);
    const uint32_t formSize = static_cast<uint32_t>(bytes.size() - 8);
    for (int b = 0; b < 4; ++b)
        bytes[4 + b] = static_cast<uint8_t>(formSize >> (24 - 8 * b));
    writeBytes(path, bytes);
}

std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int64_t findChunk(const std::vector<uint8_t>& bytes, const char* id) {
    const auto it = std::search(bytes.begin(), bytes.end(), id, id + 4);
    return it == bytes.end() ? -1 : it - bytes.begin();
}

}  // namespace audiofixture
