#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/ByteBuilder.h"

// Byte fixtures of the voice record (".fnv") and the zone record, field by field.

// One zone record: a ".fnh" body (base pitch, 64 amplitude records, 64 frequency records) and a
// ".fnn" body (count, then time and band curve record per frame). Partials beyond the given
// vectors get empty records.
struct ZoneFields {
    float basePitch = 440.0f;
    std::vector<float> times;                     // shared amplitude axis
    std::vector<std::vector<float>> amplitudes;   // per partial, one value per time
    std::vector<float> frequencyTimes;            // shared frequency axis
    std::vector<std::vector<float>> frequencies;  // per partial, one ratio per frequency time
    std::vector<float> noiseTimes;
    std::vector<std::vector<std::pair<float, float>>> noiseBands;  // per frame

    void appendTo(ByteBuilder& b) const;
    ByteBuilder bytes() const;
};

// A zone that the readers and Voice::prepare leave exactly as it is (silent first and last
// point, ratios near h, a silent first noise frame), so write(read(bytes)) == bytes.
// variant changes the numbers, so that zones of a slot differ.
ZoneFields tidyZone(float basePitch, int variant = 0);

struct VoiceHeader {
    int32_t version = 0x10003;
    std::string name = "Test voice";
    int32_t flag = 0;
    float loopStart = 0.0f;
    float loopEnd = 0.0f;
    int32_t multisamples = 1;
    int32_t layers = 2;
    float brightness = 1.0f;  // written only from version 0x10002 on

    void appendTo(ByteBuilder& b) const;
};

// A whole voice record: the header and, per multisample, `layers` zones (zones[m * layers + l]).
ByteBuilder voiceBytes(const VoiceHeader& header, const std::vector<ZoneFields>& zones);
// A valid voice with m multisamples an octave apart from 220 Hz and the given layers.
ByteBuilder exampleVoiceBytes(int multisamples, int layers, VoiceHeader header = {});
