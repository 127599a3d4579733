// Every host parameter's name, default value and default display, as a host sees them.
#pragma once

#include <cstdint>

#include "synth/engine/SynthEngine.h"

struct ParameterDefault {
    int32_t index;
    const char* name;
    float value;
    const char* display;
};

extern const ParameterDefault kParameterDefaults[SynthEngine::kNumHostParameters];
