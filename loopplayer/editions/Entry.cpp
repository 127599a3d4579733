// The bundle's VST 2 entry (exported as VSTPluginMain and main_macho); each bundle builds it with its
// own edition (LOOP_EDITION names the edition's constants).

#include <new>

#include "loopplayer/editions/Edition.h"
#include "loopplayer/engine/OSEdit.h"
#include "platform/vst/VstEntry.h"

VST_PLUGIN_ENTRY(audioMaster) {
    if (!audioMaster) return nullptr;
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    OSEdit* plugin = new (std::nothrow) OSEdit(audioMaster, LOOP_EDITION());
    if (plugin == nullptr) return nullptr;
    if (plugin->noEditor()) {
        delete plugin;
        return nullptr;
    }
    return plugin->getAeffect();
}
