#include "loopplayer/engine/EventRing.h"

void Norvik_InitEvents(NORVIK_VST_EH& ring) {
    ring.writeIndex = 0;
    ring.readIndex = 0;
    ring.count = 0;
    for (EH_EVENT& e : ring.entries)
        e = EH_EVENT{0, 0, 0, -1, 0, -1, 0, 0.0f};
}

EH_EVENT& Norvik_CreateEvent(NORVIK_VST_EH& ring, int32_t channel, int32_t deltaFrames) {
    EH_EVENT& e = ring.entries[ring.writeIndex];
    e.deltaFrames = deltaFrames;
    e.flags = kEhOther;
    e.channel = channel;
    e.note = -1;
    e.reserved = 0;
    e.controller = -1;
    ring.writeIndex = (ring.writeIndex + 1) % NORVIK_VST_EH::kSize;
    return e;
}

void Norvik_CloseEvent(NORVIK_VST_EH& ring) {
    if (ring.count < NORVIK_VST_EH::kSize) ++ring.count;
}

EH_EVENT* Norvik_GetEvent(NORVIK_VST_EH& ring) {
    return ring.count > 0 ? &ring.entries[ring.readIndex] : nullptr;
}

void Norvik_ForgetEvent(NORVIK_VST_EH& ring) {
    if (ring.count <= 0) return;
    ring.readIndex = (ring.readIndex + 1) % NORVIK_VST_EH::kSize;
    --ring.count;
}
