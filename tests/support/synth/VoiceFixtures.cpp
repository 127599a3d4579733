#include "support/synth/VoiceFixtures.h"

#include <cmath>

namespace {

constexpr int kPartials = 64;

void appendTracks(ByteBuilder& b, const std::vector<float>& axis,
                  const std::vector<std::vector<float>>& tracks) {
    for (int h = 0; h < kPartials; ++h) {
        if (h < static_cast<int>(tracks.size())) {
            b.curve(std::vector<float>(axis.begin(), axis.begin() + tracks[h].size()), tracks[h]);
        } else {
            b.int32(0);
        }
    }
}

}  // namespace

void ZoneFields::appendTo(ByteBuilder& b) const {
    b.float32(basePitch);
    appendTracks(b, times, amplitudes);
    appendTracks(b, frequencyTimes, frequencies);
    b.int32(static_cast<int32_t>(noiseTimes.size()));
    for (size_t i = 0; i < noiseTimes.size(); ++i) {
        b.float32(noiseTimes[i]);
        b.curve(i < noiseBands.size() ? noiseBands[i] : std::vector<std::pair<float, float>>{});
    }
}

ByteBuilder ZoneFields::bytes() const {
    ByteBuilder b;
    appendTo(b);
    return b;
}

ZoneFields tidyZone(float basePitch, int variant) {
    ZoneFields z;
    const float v = static_cast<float>(variant);
    z.basePitch = basePitch;
    z.times = {0.0f, 0.05f, 0.4f + 0.1f * v, 1.2f + 0.2f * v};
    const int partials = 4 + variant % 3;
    for (int h = 1; h <= partials; ++h) {
        const float a = 0.5f / static_cast<float>(h);
        z.amplitudes.push_back({0.0f, a, 0.6f * a, 0.0f});
    }
    z.frequencyTimes = {0.0f, z.times.back()};
    for (int h = 1; h <= partials; ++h) {
        const float r = static_cast<float>(h);
        z.frequencies.push_back({r, r + 0.01f * (1.0f + v)});
    }
    z.noiseTimes = {0.0f, 0.1f, 0.9f + 0.1f * v};
    z.noiseBands = {{{0.0f, 0.0f}, {0.5f, 0.0f}},
                    {{0.0f, 0.0f}, {0.2f, 0.03f + 0.01f * v}, {0.8f, 0.01f}},
                    {{0.0f, 0.0f}, {0.4f, 0.02f}, {1.0f, 0.0f}}};
    return z;
}

void VoiceHeader::appendTo(ByteBuilder& b) const {
    b.int32(version).string(name).int32(flag).float32(loopStart).float32(loopEnd);
    b.int32(multisamples).int32(layers);
    if (version > 0x10001) {
        b.float32(brightness);
    }
}

ByteBuilder voiceBytes(const VoiceHeader& header, const std::vector<ZoneFields>& zones) {
    ByteBuilder b;
    header.appendTo(b);
    for (const ZoneFields& z : zones) {
        z.appendTo(b);
    }
    return b;
}

ByteBuilder exampleVoiceBytes(int multisamples, int layers, VoiceHeader header) {
    header.multisamples = multisamples;
    header.layers = layers;
    std::vector<ZoneFields> zones;
    for (int m = 0; m < multisamples; ++m) {
        for (int l = 0; l < layers; ++l) {
            zones.push_back(tidyZone(220.0f * std::exp2(static_cast<float>(m)), m * 2 + l));
        }
    }
    return voiceBytes(header, zones);
}
