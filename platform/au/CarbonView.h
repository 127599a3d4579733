#pragma once
// Our small model of the Carbon pieces a view component lives in: a window with its global port
// bounds, a user pane control inside it with window-local bounds and an event handler, events of a
// class and kind with a mouse location and a control part, and the current port.
//
// Threads: the user-interface thread only.

#include <cstdint>
#include <vector>

struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
struct Point {
    int16_t v;
    int16_t h;
};
struct Float32Point {
    float x;
    float y;
};

struct CarbonWindow {
    Rect portBounds;  // global
};
typedef CarbonWindow* WindowRef;
typedef WindowRef GrafPtr;

constexpr uint32_t kEventClassMouse = 0x6D6F7573;    // 'mous'
constexpr uint32_t kEventClassControl = 0x636E746C;  // 'cntl'
enum : uint32_t { kEventMouseDown = 1, kEventMouseUp = 2 };
enum : uint32_t {
    kEventControlHit = 1,
    kEventControlHitTest = 3,
    kEventControlDraw = 4,
    kEventControlContextualMenuClick = 12,
    kEventControlClick = 13,
    kEventControlTrack = 51,
};
constexpr int16_t kControlNoPart = 0;

struct CarbonEvent {
    uint32_t eventClass;
    uint32_t kind;
    Float32Point mouseLocation;  // global
    int16_t controlPart;         // written by hit-test handlers
};
typedef CarbonEvent* EventRef;

struct EventTypeSpec {
    uint32_t eventClass;
    uint32_t eventKind;
};

typedef bool (*ControlEventHandler)(void* target, EventRef event);
struct CarbonControl {
    WindowRef window;
    Rect bounds;  // window-local
    ControlEventHandler handler;
    void* target;
    std::vector<EventTypeSpec> wanted;
};
typedef CarbonControl* ControlRef;

inline uint32_t GetEventClass(EventRef event) {
    return event->eventClass;
}
inline uint32_t GetEventKind(EventRef event) {
    return event->kind;
}
inline void GetControlBounds(ControlRef control, Rect* bounds) {
    *bounds = control->bounds;
}
inline WindowRef GetControlOwner(ControlRef control) {
    return control->window;
}
inline void GetWindowPortBounds(WindowRef window, Rect* bounds) {
    *bounds = window->portBounds;
}
// Hands the event to the control's handler when the control asked for its class and kind.
bool SendControlEvent(ControlRef control, EventRef event);

// The current port of this module.
GrafPtr GetPort();
void SetPort(GrafPtr port);
