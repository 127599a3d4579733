// The bundle's VST 2 entry (exported as VSTPluginMain and main_macho).

#include <new>

#include "platform/vst/VstEntry.h"
#include "synth/engine/plugin/SynthPlugin.h"

VST_PLUGIN_ENTRY(audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    SynthPlugin* plugin = nullptr;
    try {
        plugin = new SynthPlugin(audioMaster);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return plugin->getAeffect();
}
