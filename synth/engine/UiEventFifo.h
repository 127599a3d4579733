#pragma once

#include <atomic>
#include <cstdint>

#include "platform/rt/EventFifo.h"

// One change made outside the audio block for the audio thread: a MIDI
// message (on-screen keyboard) or a parameter value (host automation, editor).
struct UiEvent {
    enum class Kind : uint8_t { Midi, Parameter };
    Kind kind = Kind::Midi;
    uint8_t bytes[3] = {0, 0, 0};
    int frame = 0;
    int parameter = 0;
    float value = 0.0f;
    // Parameter events: the post's number among the posts of its parameter.
    uint32_t serial = 0;
};

// Any number of threads push, the audio thread pops (see EventFifo).
using UiEventFifo = EventFifo<UiEvent, 1024>;
