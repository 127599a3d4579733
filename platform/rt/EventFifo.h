#pragma once

#include <atomic>
#include <cstdint>

// Lock-free queue of small plain events with a fixed capacity (a power of two): any number of
// pushing threads, one popping thread (the audio thread).
//
// Hosts may send changes from their audio thread while an editor sends them from the user-interface
// thread, so pushers can be on both. Nobody ever waits for anybody: a pusher claims a cell by
// advancing the write index with a CAS and publishes it through the cell's sequence number; the
// popper sees a cell only once it is published, so an event becomes visible only when complete.
// A push on a full queue returns false and drops the event: it never waits or grows. The storage
// lives inside the object (allocate the object off the audio thread).
template <typename Event, uint32_t Capacity>
class EventFifo {
public:
    static constexpr uint32_t kCapacity = Capacity;

    EventFifo() noexcept {
        for (uint32_t i = 0; i < kCapacity; ++i)
            cells_[i].sequence.store(i, std::memory_order_relaxed);
    }
    EventFifo(const EventFifo&) = delete;
    EventFifo& operator=(const EventFifo&) = delete;

    // Any thread; wait-free except for retries against other pushers.
    bool push(const Event& event) noexcept {
        uint32_t write = write_.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells_[write & kMask];
            const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
            const int32_t lag = static_cast<int32_t>(sequence - write);
            if (lag == 0) {
                // Free for this round: claim it (on failure write is reloaded).
                if (write_.compare_exchange_weak(write, write + 1, std::memory_order_relaxed)) {
                    cell.event = event;
                    cell.sequence.store(write + 1, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                // The popper has not yet taken the event a lap ago: full.
                return false;
            } else {
                // Another pusher claimed this cell first.
                write = write_.load(std::memory_order_relaxed);
            }
        }
    }

    // The single popping thread only; wait-free.
    bool pop(Event& event) noexcept {
        const uint32_t read = read_.load(std::memory_order_relaxed);
        Cell& cell = cells_[read & kMask];
        if (cell.sequence.load(std::memory_order_acquire) != read + 1) return false;
        event = cell.event;
        // Hands the cell back to the pushers for the next lap.
        cell.sequence.store(read + kCapacity, std::memory_order_release);
        read_.store(read + 1, std::memory_order_relaxed);
        return true;
    }

    // Exact on the popping thread; a hint elsewhere.
    bool empty() const noexcept {
        const uint32_t read = read_.load(std::memory_order_relaxed);
        return cells_[read & kMask].sequence.load(std::memory_order_acquire) != read + 1;
    }

private:
    static_assert(kCapacity > 0 && (kCapacity & (kCapacity - 1)) == 0, "capacity must be a power of two");
    static constexpr uint32_t kMask = kCapacity - 1;

    struct Cell {
        std::atomic<uint32_t> sequence{0};
        Event event;
    };

    Cell cells_[kCapacity];
    alignas(64) std::atomic<uint32_t> write_{0};
    alignas(64) std::atomic<uint32_t> read_{0};
};
