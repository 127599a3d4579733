#pragma once

#include <atomic>
#include <thread>

// The engine's edit lock: a spin mutex over one atomic flag, so that try_lock()
// and unlock() are single atomic operations and never enter the kernel.
// The audio thread only ever calls try_lock(); the user-interface side calls
// lock(), which spins and then yields while the audio thread finishes a block.
// Satisfies Lockable, so std::lock_guard and std::unique_lock work with it.
class SpinLock {
public:
    SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    bool try_lock() noexcept { return !flag_.test_and_set(std::memory_order_acquire); }

    void lock() noexcept {
        int spins = 0;
        while (!try_lock()) {
            // Wait on the plain load so the cache line is not hammered by writes;
            // after a short spin, give the holder the processor (the count stops
            // there, so a long wait cannot overflow it).
            while (flag_.test(std::memory_order_relaxed)) {
                if (spins < kSpinsBeforeYield)
                    ++spins;
                else
                    std::this_thread::yield();
            }
        }
    }

    void unlock() noexcept { flag_.clear(std::memory_order_release); }

    bool isLocked() const noexcept { return flag_.test(std::memory_order_relaxed); }

private:
    static constexpr int kSpinsBeforeYield = 64;
    std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};
