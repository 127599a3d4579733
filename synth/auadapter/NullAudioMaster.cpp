#include "synth/auadapter/NullAudioMaster.h"

VstIntPtr NullAudioMaster(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float) {
    return 0;
}
