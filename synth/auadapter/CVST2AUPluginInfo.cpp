#include "synth/auadapter/CVST2AUPluginInfo.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "synth/auadapter/NullAudioMaster.h"
#include "synth/engine/plugin/SynthPlugin.h"

CVST2AUPluginInfo::CVST2AUPluginInfo() {
    try {
        auto plugin = std::make_unique<SynthPlugin>(NullAudioMaster);
        const AEffect* effect = plugin->getAeffect();
        numInputs_ = effect->numInputs;
        numOutputs_ = effect->numOutputs;
        numParameters_ = effect->numParams;
        numPrograms_ = effect->numPrograms;
        canProcessReplacing_ = (effect->flags & effFlagsCanReplacing) != 0;
        programsAreChunks_ = (effect->flags & effFlagsProgramChunks) != 0;

        if (numPrograms_ > 0) {
            std::vector<const void*> records;
            for (int32_t i = 0; i < numPrograms_; ++i) {
                char text[128] = {};
                std::snprintf(text, sizeof text, "Preset %i", static_cast<int>(i));
                plugin->setProgram(i);
                plugin->getProgramName(text);
                text[sizeof text - 1] = 0;
                CFStringRef name = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
                records.push_back(
                    new AUPreset{i, name ? name : static_cast<CFStringRef>(CFRetain(CFSTR("")))});
            }
            presets_ = CFArrayCreate(nullptr, records.data(), CFIndex(records.size()), nullptr);
        }
        if (numParameters_ > 0) {
            std::vector<const void*> names;
            for (int32_t i = 0; i < numParameters_; ++i) {
                char text[256] = {};
                plugin->getParameterName(i, text);
                text[sizeof text - 1] = 0;
                CFStringRef name = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
                names.push_back(name ? name : CFRetain(CFSTR("")));
            }
            parameterNames_ = CFArrayCreate(nullptr, names.data(), CFIndex(names.size()), nullptr);
        }
    } catch (...) {
        // Keeps what was gathered; the unit guards every list it reads.
    }
}

CVST2AUPluginInfo::~CVST2AUPluginInfo() {
    for (CFIndex i = 0; i < CFArrayGetCount(presets_); ++i) {
        const auto* record = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets_, i));
        CFRelease(record->presetName);
        delete record;
    }
    CFRelease(presets_);
    for (CFIndex i = 0; i < CFArrayGetCount(parameterNames_); ++i)
        CFRelease(CFArrayGetValueAtIndex(parameterNames_, i));
    CFRelease(parameterNames_);
}

const AUPreset* CVST2AUPluginInfo::preset(int32_t number) const {
    for (CFIndex i = 0; i < CFArrayGetCount(presets_); ++i) {
        const auto* record = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets_, i));
        if (record->presetNumber == number) return record;
    }
    return nullptr;
}

CFStringRef CVST2AUPluginInfo::parameterName(int32_t index) const {
    return static_cast<CFStringRef>(CFArrayGetValueAtIndex(parameterNames_, index));
}

const CVST2AUPluginInfo& gPluginInfo() {
    static const CVST2AUPluginInfo info;
    return info;
}
