// The bundle's Audio Unit entries, beside its VST entry in the same shared object.

#include "platform/au/Component.h"
#include "synth/auadapter/CVST2AUPlugin.h"
#include "synth/auadapter/CVST2AUView.h"

extern "C" __attribute__((visibility("default"))) OSStatus CVST2AUPluginEntry(ComponentParameters* params,
                                                                              void* storage) {
    return ComponentEntryPoint<CVST2AUPlugin>::Dispatch(params, storage);
}

extern "C" __attribute__((visibility("default"))) OSStatus CVST2AUViewEntry(ComponentParameters* params,
                                                                            void* storage) {
    return ComponentEntryPoint<CVST2AUView>::Dispatch(params, storage);
}
