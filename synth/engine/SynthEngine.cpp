#include "synth/engine/SynthEngine.h"

#include <cstring>

SynthEngine::SynthEngine() {
    // Member units first (slots, note players, effects, tables), then the
    // parameter defaults, which are applied to them.
    supportFolder_[0] = '\0';
    eventQueue_.clear();
    buildUnits();
    applyDefaults();
}

SynthEngine::~SynthEngine() = default;

void SynthEngine::setSupportFolder(const char* path) {
    supportFolder_[0] = '\0';
    if (!path || std::strlen(path) >= sizeof(supportFolder_))
        return;
    std::memcpy(supportFolder_, path, std::strlen(path) + 1);
}
