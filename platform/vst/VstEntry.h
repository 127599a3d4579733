#pragma once
// The bundle entry. Linux hosts look for VSTPluginMain, older ones for main_macho; both names are
// exported with default visibility as one function (main_macho is an alias).
//
//   VST_PLUGIN_ENTRY(audioMaster) {
//     if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0) == 0) return nullptr;
//     ...
//     return plugin->getAeffect();
//   }

#include "platform/vst/VstAbi.h"

#define VST_EXPORT extern "C" __attribute__((visibility("default")))

#define VST_PLUGIN_ENTRY(hostCallback)                                   \
    VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback hostCallback); \
    VST_EXPORT AEffect* main_macho(audioMasterCallback hostCallback)     \
        __attribute__((alias("VSTPluginMain")));                         \
    VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback hostCallback)
