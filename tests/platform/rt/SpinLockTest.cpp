#include "platform/rt/SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(SpinLock, TryLockFailsWhileHeld) {
    SpinLock lock;
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    std::atomic<bool> acquired{false};
    std::thread waiter([&] {
        std::lock_guard<SpinLock> guard(lock);
        acquired = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    lock.unlock();
    waiter.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_FALSE(lock.isLocked());
}

// Writers that hold the lock update two plain values together; a reader that
// only try-locks, as the audio thread does, never sees them apart.
TEST(SpinLock, GuardsDataAgainstTryLockingReader) {
    SpinLock lock;
    int first = 0;
    int second = 0;
    constexpr int kRounds = 20000;
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<SpinLock> guard(lock);
                ++first;
                ++second;
            }
        });
    }
    std::atomic<bool> done{false};
    int torn = 0;
    int seen = 0;
    std::thread reader([&] {
        // Once more after the writers are done, when the lock is surely free.
        bool last = false;
        do {
            last = done.load(std::memory_order_acquire);
            std::unique_lock<SpinLock> guard(lock, std::try_to_lock);
            if (!guard.owns_lock()) continue;
            ++seen;
            if (first != second) ++torn;
        } while (!last);
    });
    for (std::thread& t : writers)
        t.join();
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(seen, 0);
    EXPECT_EQ(first, 2 * kRounds);
    EXPECT_EQ(second, 2 * kRounds);
}

}  // namespace
