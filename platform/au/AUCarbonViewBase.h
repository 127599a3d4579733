#pragma once
// Base of a Carbon view component. The create selector makes the view's user pane in the host's
// window at the given location, calls CreateUI with that location, then gives the pane the bottom
// right point CreateUI set as its size. Events the view asked for (WantEventTypes) reach
// HandleEvent; mouse events always do. The host's event listener is kept for the view to call.
//
// Threads: the user-interface thread only.

#include <memory>

#include "platform/au/CarbonView.h"
#include "platform/au/Component.h"

class AUCarbonViewBase : public ComponentBase {
public:
    explicit AUCarbonViewBase(ComponentInstance instance) : ComponentBase(instance) {}
    ~AUCarbonViewBase() override;

    OSStatus ComponentEntryDispatch(ComponentParameters* params) override;
    bool CanDo(int16_t selector) const override {
        return selector == kAudioUnitCarbonViewCreateSelect ||
               selector == kAudioUnitCarbonViewSetEventListenerSelect || ComponentBase::CanDo(selector);
    }
    OSStatus CreateCarbonView(AudioUnit unit, WindowRef window, ControlRef parent,
                              const Float32Point& location, const Float32Point& size, ControlRef* outControl);

    virtual OSStatus CreateUI(float xOffset, float yOffset) { return noErr; }
    // True when handled; the base handles nothing.
    virtual bool HandleEvent(EventRef event) { return false; }

    AudioUnit GetEditAudioUnit() const { return editAudioUnit_; }
    WindowRef GetCarbonWindow() const { return carbonWindow_; }
    ControlRef GetCarbonPane() const { return pane_.get(); }
    void WantEventTypes(const EventTypeSpec* list, int count);
    // Tells the host's listener of a gesture on a parameter; nothing when the host set none.
    void TellListener(const AudioUnitParameter& parameter, uint32_t event, const void* eventParam);

protected:
    Point mBottomRight{0, 0};

private:
    static bool PaneHandler(void* target, EventRef event);

    AudioUnit editAudioUnit_ = nullptr;
    WindowRef carbonWindow_ = nullptr;
    std::unique_ptr<CarbonControl> pane_;
    AudioUnitCarbonViewEventListener listener_ = nullptr;
    void* listenerUserData_ = nullptr;
};
