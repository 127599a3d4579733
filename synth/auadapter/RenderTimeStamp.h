#pragma once
// The time stamp of the latest render, written by the render thread and read by whatever thread
// asks for the time (MIDI, resume). A sequence lock: the writer never waits; a reader retries while a
// write is under way, so it never sees a torn stamp.

#include <atomic>
#include <cstring>

#include "platform/au/AUTypes.h"

class RenderTimeStamp {
public:
    void store(const AudioTimeStamp& stamp) noexcept {
        uint64_t words[kWords];
        std::memcpy(words, &stamp, sizeof stamp);
        const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
        sequence_.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (int i = 0; i < kWords; ++i)
            words_[i].store(words[i], std::memory_order_relaxed);
        sequence_.store(sequence + 2, std::memory_order_release);
    }

    AudioTimeStamp load() const noexcept {
        uint64_t words[kWords];
        for (;;) {
            const uint32_t before = sequence_.load(std::memory_order_acquire);
            for (int i = 0; i < kWords; ++i)
                words[i] = words_[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1) && sequence_.load(std::memory_order_relaxed) == before) break;
        }
        AudioTimeStamp stamp;
        std::memcpy(&stamp, words, sizeof stamp);
        return stamp;
    }

private:
    static constexpr int kWords = sizeof(AudioTimeStamp) / sizeof(uint64_t);
    static_assert(sizeof(AudioTimeStamp) % sizeof(uint64_t) == 0);
    std::atomic<uint32_t> sequence_{0};
    std::atomic<uint64_t> words_[kWords]{};
};
