#pragma once

#include <cstdint>

// The ring of pending MIDI entries that process applies between its 1 ms steps. One writer and one
// reader, both on the audio side (processEvents and process); notes from the user-interface side come
// through their own queue and enter the ring at the start of process. On overflow the newest entry
// takes the slot of the oldest pending one and is read next.
enum EhFlags : int32_t { kEhOther = 1, kEhNoteOn = 2, kEhNoteOff = 4, kEhProgram = 8 };
constexpr int32_t kEhPitchBend = 133;  // the controller number that marks pitch bend

struct EH_EVENT {
    int32_t deltaFrames;
    int32_t flags;
    int32_t channel;
    int32_t note;  // -1 when none
    int32_t reserved;
    int32_t controller;  // -1 when none
    int32_t data;
    float value;
};
static_assert(sizeof(EH_EVENT) == 32);

struct NORVIK_VST_EH {
    static constexpr int32_t kSize = 1024;
    int32_t writeIndex;
    int32_t readIndex;
    int32_t count;
    EH_EVENT entries[kSize];
};

void Norvik_InitEvents(NORVIK_VST_EH& ring);
// The entry to fill at the write index (data and value keep what the slot held); commit it with
// Norvik_CloseEvent.
EH_EVENT& Norvik_CreateEvent(NORVIK_VST_EH& ring, int32_t channel, int32_t deltaFrames);
void Norvik_CloseEvent(NORVIK_VST_EH& ring);
// The oldest pending entry, or null.
EH_EVENT* Norvik_GetEvent(NORVIK_VST_EH& ring);
void Norvik_ForgetEvent(NORVIK_VST_EH& ring);
