// What crosses threads: host MIDI into the event queue, parameter and MIDI
// posts from the user-interface side, and draining them at the block start.

#include "synth/engine/SynthEngine.h"

#include <cassert>
#include <mutex>

bool SynthEngine::queueMidiEvent(const uint8_t* bytes, int length, int time) {
    assert(bytes && length >= 3);
    const uint8_t status = bytes[0];
    const uint8_t kind = status & 0xF0;
    // Data bytes are 7 bits; a host's stray top bit must not make controller
    // numbers above 127 or pressures above 1.
    const uint8_t key = bytes[1] & 0x7F;
    const uint8_t data = bytes[2] & 0x7F;
    const uint8_t raw[3] = {status, key, data};
    int parameters[kMaxModulations];
    float values[kMaxModulations];

    switch (kind) {
        case 0xC0:
        case 0xF0:
            break;
        case 0xB0:
            if (key >= 123) {
                eventQueue_.addMidi(time, raw);
                break;
            }
            [[fallthrough]];
        case 0xA0:
        case 0xD0: {
            const int n = collectControllerModulations(kind, key, data, parameters, values);
            for (int i = 0; i < n; ++i)
                eventQueue_.addParameter(time, parameters[i], values[i], true);
            break;
        }
        case 0x80:
        case 0x90:
        case 0xE0:
            eventQueue_.addMidi(time, raw);
            if (kind == 0x90 && data != 0) {
                // Unshaped velocity: VelocitySens applies to the note only.
                const int n = collectModulations(key, data / 127.0f, true, parameters, values);
                for (int i = 0; i < n; ++i)
                    eventQueue_.addParameter(time, parameters[i], values[i], false);
            }
            break;
        default:
            break;
    }
    return true;
}

bool SynthEngine::receiveMidi(const uint8_t* bytes, int length, int time) {
    assert(bytes && length >= 3);
    std::unique_lock<SpinLock> lock(editLock_, std::try_to_lock);
    if (lock.owns_lock()) {
        // Whatever waited goes first.
        routeHostInput();
        return queueMidiEvent(bytes, length, time);
    }
    if (hostMidiCount_ >= kMaxHostMidi) return false;
    HostMidi& m = hostMidi_[hostMidiCount_++];
    m.time = time;
    m.bytes[0] = bytes[0];
    m.bytes[1] = bytes[1];
    m.bytes[2] = bytes[2];
    return true;
}

void SynthEngine::receiveTempo(float tempo, float position) {
    std::unique_lock<SpinLock> lock(editLock_, std::try_to_lock);
    if (lock.owns_lock()) {
        routeHostInput();
        setTempo(tempo, position);
        return;
    }
    receivedTempo_ = tempo;
    receivedPosition_ = position;
    tempoReceived_ = true;
}

void SynthEngine::routeHostInput() {
    if (tempoReceived_) {
        tempoReceived_ = false;
        setTempo(receivedTempo_, receivedPosition_);
    }
    for (int i = 0; i < hostMidiCount_; ++i)
        queueMidiEvent(hostMidi_[i].bytes, 3, hostMidi_[i].time);
    hostMidiCount_ = 0;
}

void SynthEngine::postParameter(int index, float value) {
    if (index < 0 || index >= kNumParameters) return;
    value = SynthParameters::holdToRange(index, value);
    // Counted first, so that a block draining an older post of this
    // parameter leaves the value below to the host.
    UiEvent event;
    event.kind = UiEvent::Kind::Parameter;
    event.parameter = index;
    event.value = value;
    event.serial = postSerial_[index].fetch_add(1, std::memory_order_acq_rel) + 1;
    hostCurrent_[index].store(value, std::memory_order_relaxed);
    hostBase_[index].store(value, std::memory_order_relaxed);
    postedValue_[index].store(value, std::memory_order_relaxed);
    if (!uiEvents_.push(event)) {
        // The flag publishes the value stored before it.
        postRefused_[index].store(true, std::memory_order_release);
        uiOverflow_.store(true, std::memory_order_release);
    }
}

bool SynthEngine::postMidiEvent(const uint8_t bytes[3], int frame) {
    assert(bytes);
    UiEvent event;
    event.kind = UiEvent::Kind::Midi;
    event.bytes[0] = bytes[0];
    event.bytes[1] = bytes[1];
    event.bytes[2] = bytes[2];
    event.frame = frame;
    return uiEvents_.push(event);
}

void SynthEngine::drainUiEvents() {
    UiEvent event;
    while (uiEvents_.pop(event)) {
        if (event.kind == UiEvent::Kind::Midi)
            queueMidiEvent(event.bytes, 3, event.frame);
        else
            // A later post already shows its value to the host; its own event
            // (or the refused path) applies it after this one.
            applyPosted(event.parameter, event.value,
                        event.serial == postSerial_[event.parameter].load(std::memory_order_relaxed));
    }
    // After the queued events, which are older than any refused one.
    if (uiOverflow_.exchange(false, std::memory_order_acq_rel)) applyRefusedPosts();
}

void SynthEngine::applyRefusedPosts() {
    for (int i = 0; i < kNumParameters; ++i) {
        if (postRefused_[i].exchange(false, std::memory_order_acquire))
            applyPosted(i, postedValue_[i].load(std::memory_order_relaxed), true);
    }
}

void SynthEngine::applyPosted(int index, float value, bool latest) {
    // A host that sends a value the engine already holds changes nothing:
    // applying it again would clear the chorus, delay or reverb, or restart
    // the releases of notes. The slots own 25..28, so those always go through.
    const bool slotValue = index >= Unused1 && index <= Unused4;
    if (!slotValue && value == current_[index] && value == base_[index]) return;
    if (latest)
        setParameter(index, value, true);
    else
        applyParameter(index, value, true);
}
