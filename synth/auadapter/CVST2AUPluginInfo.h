#pragma once
// What the Audio Unit side needs of the synth before any unit exists: counts, flags, the factory
// preset list and the parameter names, gathered once from a temporary plug-in. Built on first use
// (not by a static initialiser: the synth's own static tables must exist first) and kept until the
// bundle is unloaded.
//
// Threads: the first call builds under a function-local static; afterwards read-only.

#include "platform/au/AUTypes.h"

class CVST2AUPluginInfo {
public:
    CVST2AUPluginInfo();
    ~CVST2AUPluginInfo();
    CVST2AUPluginInfo(const CVST2AUPluginInfo&) = delete;
    CVST2AUPluginInfo& operator=(const CVST2AUPluginInfo&) = delete;

    // An array of AUPreset* without callbacks; null when the plug-in has no programs.
    CFArrayRef presets() const { return presets_; }
    // An array of strings without callbacks; null when it has no parameters.
    CFArrayRef parameterNames() const { return parameterNames_; }
    int32_t numInputs() const { return numInputs_; }
    int32_t numOutputs() const { return numOutputs_; }
    int32_t numParameters() const { return numParameters_; }
    int32_t numPrograms() const { return numPrograms_; }
    bool canProcessReplacing() const { return canProcessReplacing_; }
    bool programsAreChunks() const { return programsAreChunks_; }

    // The preset record of number, or null when the list has none.
    const AUPreset* preset(int32_t number) const;
    // The name of parameter index, or null.
    CFStringRef parameterName(int32_t index) const;

private:
    CFArrayRef presets_ = nullptr;
    CFArrayRef parameterNames_ = nullptr;
    int32_t numInputs_ = 0;
    int32_t numOutputs_ = 0;
    int32_t numParameters_ = 0;
    int32_t numPrograms_ = 0;
    bool canProcessReplacing_ = false;
    bool programsAreChunks_ = false;
};

// The description for everything but the element counts, and the one for element counts: the same
// values, so one build serves both.
const CVST2AUPluginInfo& gPluginInfo();
inline const CVST2AUPluginInfo& gBusCountInfo() {
    return gPluginInfo();
}
