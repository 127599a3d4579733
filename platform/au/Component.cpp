#include "platform/au/Component.h"

OSStatus OpenComponentInstance(ComponentEntryProc entry, const ComponentDescription& description,
                               const AUHostContext* host, ComponentInstance* outInstance) {
    if (!outInstance) return kAudio_ParamError;
    *outInstance = nullptr;
    if (!entry) return kAudio_ParamError;
    auto* record = new ComponentInstanceRecord{entry, nullptr, description, host};
    ComponentParameters open = ComponentCall(kComponentOpenSelect, record);
    const OSStatus status = entry(&open, nullptr);
    if (status != noErr || !record->storage) {
        delete record;
        return status != noErr ? status : kAudio_ParamError;
    }
    *outInstance = record;
    return noErr;
}

OSStatus CloseComponent(ComponentInstance instance) {
    if (!instance) return kAudio_ParamError;
    ComponentParameters close = ComponentCall(kComponentCloseSelect);
    const OSStatus status = instance->entry(&close, instance->storage);
    delete instance;
    return status;
}

OSStatus CallComponent(ComponentInstance instance, ComponentParameters call) {
    if (!instance || !instance->entry) return kAudio_ParamError;
    return instance->entry(&call, instance->storage);
}

void SetComponentInstanceStorage(ComponentInstance instance, void* storage) {
    if (instance) instance->storage = storage;
}

void* GetComponentInstanceStorage(ComponentInstance instance) {
    return instance ? instance->storage : nullptr;
}

OSStatus GetComponentInfo(ComponentInstance instance, ComponentDescription* description) {
    if (!instance || !description) return kAudio_ParamError;
    *description = instance->description;
    return noErr;
}

OSStatus ComponentBase::ComponentEntryDispatch(ComponentParameters* params) {
    switch (params->what) {
        case kComponentVersionSelect:
            return Version();
        case kComponentCanDoSelect:
            return CanDo(componentArgument<int16_t>(*params, 0)) ? 1 : 0;
        default:
            return badComponentSelector;
    }
}

EventLoopRef ComponentBase::MainEventLoop() const {
    return instance_->host && instance_->host->mainLoop ? instance_->host->mainLoop : GetMainEventLoop();
}
