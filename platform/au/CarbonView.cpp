#include "platform/au/CarbonView.h"

namespace {
GrafPtr currentPort = nullptr;
}

bool SendControlEvent(ControlRef control, EventRef event) {
    if (!control || !event || !control->handler) return false;
    for (const EventTypeSpec& type : control->wanted)
        if (type.eventClass == event->eventClass && type.eventKind == event->kind)
            return control->handler(control->target, event);
    // Mouse events of the pane always reach the view, as the toolkit routes them.
    return event->eventClass == kEventClassMouse && control->handler(control->target, event);
}

GrafPtr GetPort() {
    return currentPort;
}
void SetPort(GrafPtr port) {
    currentPort = port;
}
