#pragma once

#include <atomic>
#include <cstdint>

#include "synth/engine/SpinLock.h"

// One change made on the user-interface side for the audio thread: a MIDI
// message (on-screen keyboard) or a parameter value (host automation, editor).
struct UiEvent {
    enum class Kind : uint8_t { Midi, Parameter };
    Kind kind = Kind::Midi;
    uint8_t bytes[3] = {0, 0, 0};
    int32_t frame = 0;
    int32_t parameter = 0;
    float value = 0.0f;
};

// Lock-free single-consumer queue of UiEvents with a fixed capacity (a power of
// two). The audio thread pops without waiting. Pushers from threads other than
// the audio thread take a small producer lock so that two user-interface
// threads never interleave; the consumer never touches that lock. A push on a
// full queue returns false and drops the event: it never waits or grows.
class UiEventFifo {
public:
    static constexpr uint32_t kCapacity = 1024;

    bool push(const UiEvent& event) noexcept {
        producerLock_.lock();
        const uint32_t write = write_.load(std::memory_order_relaxed);
        const uint32_t read = read_.load(std::memory_order_acquire);
        bool pushed = false;
        if (write - read < kCapacity) {
            slots_[write & (kCapacity - 1)] = event;
            // The event becomes visible only once it is complete.
            write_.store(write + 1, std::memory_order_release);
            pushed = true;
        }
        producerLock_.unlock();
        return pushed;
    }

    // Audio thread only.
    bool pop(UiEvent& event) noexcept {
        const uint32_t read = read_.load(std::memory_order_relaxed);
        const uint32_t write = write_.load(std::memory_order_acquire);
        if (read == write)
            return false;
        event = slots_[read & (kCapacity - 1)];
        read_.store(read + 1, std::memory_order_release);
        return true;
    }

    bool empty() const noexcept {
        return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
    }

private:
    static_assert((kCapacity & (kCapacity - 1)) == 0, "capacity must be a power of two");
    UiEvent slots_[kCapacity];
    std::atomic<uint32_t> write_{0};
    std::atomic<uint32_t> read_{0};
    SpinLock producerLock_;
};
