#include "platform/au/AUCarbonViewBase.h"

#include <algorithm>
#include <cmath>

AUCarbonViewBase::~AUCarbonViewBase() = default;

bool AUCarbonViewBase::PaneHandler(void* target, EventRef event) {
    return static_cast<AUCarbonViewBase*>(target)->HandleEvent(event);
}

OSStatus AUCarbonViewBase::CreateCarbonView(AudioUnit unit, WindowRef window, ControlRef,
                                            const Float32Point& location, const Float32Point& size,
                                            ControlRef* outControl) {
    if (!unit || !window || !outControl) return kAudio_ParamError;
    if (pane_) return kAudioUnitErr_CannotDoInCurrentContext;  // one user interface per view
    editAudioUnit_ = unit;
    carbonWindow_ = window;
    const auto x = static_cast<int16_t>(location.x);
    const auto y = static_cast<int16_t>(location.y);
    pane_ = std::make_unique<CarbonControl>(
        CarbonControl{window,
                      Rect{y, x, static_cast<int16_t>(y + size.y), static_cast<int16_t>(x + size.x)},
                      PaneHandler,
                      this,
                      {}});
    const OSStatus status = CreateUI(location.x, location.y);
    if (status != noErr) {
        pane_.reset();
        return status;
    }
    // The bottom right point CreateUI set is the pane's size (width h, height v).
    const auto grow = [](int16_t from, int16_t by) {
        return static_cast<int16_t>(std::clamp(int(from) + std::max<int>(by, 0), -32768, 32767));
    };
    pane_->bounds.right = grow(x, mBottomRight.h);
    pane_->bounds.bottom = grow(y, mBottomRight.v);
    *outControl = pane_.get();
    return noErr;
}

void AUCarbonViewBase::WantEventTypes(const EventTypeSpec* list, int count) {
    if (!pane_ || !list) return;
    pane_->wanted.insert(pane_->wanted.end(), list, list + std::max(count, 0));
}

void AUCarbonViewBase::TellListener(const AudioUnitParameter& parameter, uint32_t event,
                                    const void* eventParam) {
    if (listener_) listener_(listenerUserData_, GetComponentInstance(), &parameter, event, eventParam);
}

OSStatus AUCarbonViewBase::ComponentEntryDispatch(ComponentParameters* p) {
    switch (p->what) {
        case kAudioUnitCarbonViewCreateSelect: {
            const auto* location = componentArgument<const Float32Point*>(*p, 3);
            const auto* size = componentArgument<const Float32Point*>(*p, 4);
            if (!location || !size) return kAudio_ParamError;
            return CreateCarbonView(componentArgument<AudioUnit>(*p, 0), componentArgument<WindowRef>(*p, 1),
                                    componentArgument<ControlRef>(*p, 2), *location, *size,
                                    componentArgument<ControlRef*>(*p, 5));
        }
        case kAudioUnitCarbonViewSetEventListenerSelect:
            listener_ = componentArgument<AudioUnitCarbonViewEventListener>(*p, 0);
            listenerUserData_ = componentArgument<void*>(*p, 1);
            return noErr;
        default:
            return ComponentBase::ComponentEntryDispatch(p);
    }
}
