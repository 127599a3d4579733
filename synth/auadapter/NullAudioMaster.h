#pragma once

#include "platform/vst/VstAbi.h"

// The host callback of the synth inside an Audio Unit: 0 to everything. The unit answers the host
// services itself.
VstIntPtr NullAudioMaster(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                          float opt);
