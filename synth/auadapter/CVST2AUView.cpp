#include "synth/auadapter/CVST2AUView.h"

#include <cstdio>

#include "platform/au/AudioUnitCalls.h"
#include "platform/os/Bundle.h"
#include "synth/auadapter/CVST2AUPlugin.h"

namespace {
CVST2AUView::EditorFactory editorFactory = nullptr;

constexpr EventTypeSpec kControlEvents[] = {
    {kEventClassControl, kEventControlDraw},    {kEventClassControl, kEventControlHit},
    {kEventClassControl, kEventControlHitTest}, {kEventClassControl, kEventControlClick},
    {kEventClassControl, kEventControlTrack},   {kEventClassControl, kEventControlContextualMenuClick},
};

// Keeps the window's port current for the span of one call into the editor.
class PortScope {
public:
    explicit PortScope(WindowRef window) : saved_(GetPort()) { SetPort(window); }
    ~PortScope() { SetPort(saved_); }

private:
    GrafPtr saved_;
};
}  // namespace

void CVST2AUView::setEditorFactory(EditorFactory factory) {
    editorFactory = factory;
}

CVST2AUView::~CVST2AUView() {
    if (effect_) {
        if (CVST2AUPlugin* unit = CVST2AUPlugin::fromEffect(effect_); unit && unit->attachedView() == this)
            unit->setAttachedView(nullptr);
    }
    dropEditor();
}

void CVST2AUView::dropEditor() {
    if (idleTimer_) RemoveEventLoopTimer(idleTimer_);
    idleTimer_ = nullptr;
    DisposeEventLoopTimerUPP(idleTimerUPP_);
    idleTimerUPP_ = nullptr;
    if (editor_) {
        editor_->close();
        editor_.reset();
    }
    effect_ = nullptr;
}

void CVST2AUView::unitClosing() {
    dropEditor();
}

OSStatus CVST2AUView::CreateUI(float xOffset, float yOffset) {
    if (editor_) return kAudioUnitErr_CannotDoInCurrentContext;  // one editor per view
    Bundle bundle;
    if (!bundle.locate("FR7700")) {
        std::fprintf(stderr, "CFBundleGetBundleWithIdentifier Failed\n");
        return kAudioUnitErr_FailedInitialization;
    }
    AudioEffectX* effect = nullptr;
    uint32_t size = sizeof effect;
    if (AudioUnitGetProperty(GetEditAudioUnit(), CVST2AUPlugin::kVST2AUProperty_Effect,
                             kAudioUnitScope_Global, 0, &effect, &size) != noErr ||
        !effect || !editorFactory)
        return kAudioUnitErr_FailedInitialization;
    std::unique_ptr<CVST2AUViewEditor> editor = editorFactory(effect);
    if (!editor) return kAudioUnitErr_FailedInitialization;
    editor_ = std::move(editor);
    effect_ = effect;
    CVST2AUPlugin::fromEffect(effect)->setAttachedView(this);

    ERect* r = editor_->rect();
    const auto dx = static_cast<int16_t>(xOffset);
    const auto dy = static_cast<int16_t>(yOffset);
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    window_ = GetCarbonWindow();
    editor_->open(window_);
    mBottomRight = Point{r->bottom, r->right};

    idleTimerUPP_ = NewEventLoopTimerUPP(EditorIdleTimerProc);
    InstallEventLoopTimer(MainEventLoop(), 0.0, kIdleInterval, idleTimerUPP_, this, &idleTimer_);
    WantEventTypes(kControlEvents, static_cast<int>(std::size(kControlEvents)));
    return noErr;
}

bool CVST2AUView::HandleEvent(EventRef event) {
    const uint32_t kind = GetEventKind(event);
    if (GetEventClass(event) == kEventClassMouse)
        return kind == kEventMouseUp || AUCarbonViewBase::HandleEvent(event);
    if (GetEventClass(event) != kEventClassControl || !editor_) return AUCarbonViewBase::HandleEvent(event);
    switch (kind) {
        case kEventControlDraw: {
            PortScope port(window_);
            editor_->draw(editor_->rect());
            return true;
        }
        case kEventControlHitTest:
            event->controlPart = kPartForEditor;
            return true;
        case kEventControlClick:
        case kEventControlTrack:
        case kEventControlContextualMenuClick:
            forwardMouse(event);
            return true;
        default:
            return AUCarbonViewBase::HandleEvent(event);
    }
}

void CVST2AUView::forwardMouse(EventRef event) {
    int x = static_cast<int>(event->mouseLocation.x);
    int y = static_cast<int>(event->mouseLocation.y);
    Rect pane{};
    GetControlBounds(GetCarbonPane(), &pane);
    Rect window{};
    GetWindowPortBounds(GetControlOwner(GetCarbonPane()), &window);
    if (GetEventKind(event) == kEventControlContextualMenuClick) {
        x -= pane.left;
        y -= pane.top;
    } else {
        x -= window.left + pane.left;
        y -= window.top + pane.top;
    }
    PortScope port(window_);
    editor_->mouse(x, y);
}

void CVST2AUView::tellEditGesture(const AudioUnitParameter& parameter, uint32_t event) {
    TellListener(parameter, event, nullptr);
}

void CVST2AUView::EditorIdleTimerProc(EventLoopTimerRef timer, void* data) {
    auto* view = static_cast<CVST2AUView*>(data);
    if (view && view->editor_) {
        PortScope port(view->window_);
        view->editor_->idle();
    }
    SetEventLoopTimerNextFireTime(timer, kIdleInterval);
}
