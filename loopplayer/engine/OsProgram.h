#pragma once

#include <cstddef>
#include <cstdint>

#include "loopplayer/engine/content/RamSample.h"

// The loop player's one program, which is also the host chunk (little-endian, 4064 bytes): a name,
// 15 parameters for each of the 48 keys, and the 48 key records.
constexpr int kLoopKeys = 48;
constexpr int kLoopBrowseKeys = 24;  // keys 0..23 show the browsed subcategory
constexpr int kLoopKeyParams = 15;
constexpr int kLoopParams = kLoopKeys * kLoopKeyParams;
constexpr int kLoopFirstNote = 36;  // key 0

// Per-key parameters: parameter index = key * 15 + p.
enum LoopKeyParam : int {
    kParamStart = 0,
    kParamEnd,
    kParamAttack,
    kParamVolume,
    kParamRelease,
    kParamPlaybackMode,
    kParamReverse,
    kParamFilterOn,
    kParamFilterType,
    kParamFilterSlope,
    kParamCutoff,
    kParamResonance,
    kParamLock,
    kParamQuantise,
    kParamOutput,
};

constexpr int loopParamIndex(int key, int p) {
    return key * kLoopKeyParams + p;
}

struct OS_PROGRAM {
    char name[32];
    float parameters[kLoopParams];
    RAM_SAMPLEPROPERTIES keys[kLoopKeys];
};
static_assert(sizeof(OS_PROGRAM) == 4064);
static_assert(offsetof(OS_PROGRAM, keys) == 2912);

// The editor's view state, kept by the engine while the editor is closed.
struct EDITOR_INFO {
    float followPlayedKey;
    int32_t selectedKey;  // 0..47, or -1
};
