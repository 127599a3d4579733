#pragma once

#include <cstdint>
#include <vector>

#include "synth/engine/sound/DataStream.h"

// A zone record's fields read back in order, independently of the engine's readers.
struct ZoneRecord {
    float f0 = 0;
    std::vector<std::vector<float>> ampTimes, amps, freqTimes, ratios;
    std::vector<float> noiseTimes;
    std::vector<std::vector<float>> bandPositions, levels;
    bool ok = false;

    explicit ZoneRecord(const std::vector<unsigned char>& memory)
        : ZoneRecord(memory.data(), static_cast<int32_t>(memory.size())) {}
    ZoneRecord(const unsigned char* memory, int32_t size) {
        DataStream s;
        s.openMemoryRead(memory, size);
        f0 = s.readFloat();
        auto curve = [&](std::vector<float>& x, std::vector<float>& y) {
            const int n = s.readInt();
            if (n < 0 || n > 128) return false;
            x.resize(n);
            y.resize(n);
            for (float& v : x)
                v = s.readFloat();
            for (float& v : y)
                v = s.readFloat();
            return true;
        };
        ampTimes.resize(64), amps.resize(64), freqTimes.resize(64), ratios.resize(64);
        for (int h = 0; h < 64; ++h)
            if (!curve(ampTimes[h], amps[h])) return;
        for (int h = 0; h < 64; ++h)
            if (!curve(freqTimes[h], ratios[h])) return;
        const int frames = s.readInt();
        if (frames < 0 || frames > 64) return;
        noiseTimes.resize(frames), bandPositions.resize(frames), levels.resize(frames);
        for (int i = 0; i < frames; ++i) {
            noiseTimes[i] = s.readFloat();
            if (!curve(bandPositions[i], levels[i])) return;
        }
        ok = !s.failed();
    }
};
