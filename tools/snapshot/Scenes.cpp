#include "tools/snapshot/Scenes.h"

#include <cstring>

const Scene* scenes() {
    static const Scene list[] = {
        {"loopplayer-controls", "the loop player's extended controls in their states, at their editor places",
         &buildLoopPlayerControls},
        {nullptr, nullptr, nullptr},
    };
    return list;
}

const Scene* findScene(const char* name) {
    for (const Scene* s = scenes(); s->name != nullptr; ++s)
        if (strcmp(s->name, name) == 0) return s;
    return nullptr;
}
