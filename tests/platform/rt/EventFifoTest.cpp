#include "platform/rt/EventFifo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Fields a torn copy would leave out of step with each other.
struct CounterEvent {
    int32_t source = 0;
    int32_t count = 0;
    float value = 0.0f;
    uint8_t bytes[3] = {0, 0, 0};
};

using Fifo = EventFifo<CounterEvent, 1024>;

CounterEvent counterEvent(int32_t source, int32_t count) {
    CounterEvent e;
    e.source = source;
    e.count = count;
    e.value = static_cast<float>(count);
    e.bytes[0] = static_cast<uint8_t>(count);
    e.bytes[1] = static_cast<uint8_t>(count >> 8);
    e.bytes[2] = static_cast<uint8_t>(count >> 16);
    return e;
}

void expectWhole(const CounterEvent& e) {
    ASSERT_EQ(e.value, static_cast<float>(e.count));
    ASSERT_EQ(e.bytes[0], static_cast<uint8_t>(e.count));
    ASSERT_EQ(e.bytes[1], static_cast<uint8_t>(e.count >> 8));
    ASSERT_EQ(e.bytes[2], static_cast<uint8_t>(e.count >> 16));
}

// A second thread writes a running counter; the reader checks order, gaps and
// torn events.
TEST(EventFifo, KeepsOrderWithoutGapsOrTearing) {
    auto fifo = std::make_unique<Fifo>();
    constexpr int32_t kEvents = 200000;
    std::thread producer([&] {
        for (int32_t i = 0; i < kEvents;) {
            if (fifo->push(counterEvent(0, i))) ++i;
        }
    });
    int32_t expected = 0;
    CounterEvent e;
    while (expected < kEvents) {
        if (!fifo->pop(e)) continue;
        ASSERT_EQ(e.count, expected);
        expectWhole(e);
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(fifo->empty());
}

// Several pushers at once (host automation on its audio thread, the editor on
// the interface thread): each pusher's events arrive in its own order, whole,
// exactly once, and the queue laps many times.
TEST(EventFifo, TakesSeveralPushersAtOnce) {
    auto fifo = std::make_unique<Fifo>();
    constexpr int32_t kPushers = 3;
    constexpr int32_t kEach = 60000;
    std::vector<std::thread> pushers;
    for (int32_t p = 0; p < kPushers; ++p) {
        pushers.emplace_back([&fifo, p] {
            for (int32_t i = 0; i < kEach;) {
                if (fifo->push(counterEvent(p, i)))
                    ++i;
                else
                    std::this_thread::yield();
            }
        });
    }
    int32_t next[kPushers] = {0, 0, 0};
    int32_t received = 0;
    CounterEvent e;
    while (received < kPushers * kEach) {
        if (!fifo->pop(e)) continue;
        ASSERT_GE(e.source, 0);
        ASSERT_LT(e.source, kPushers);
        ASSERT_EQ(e.count, next[e.source]) << "pusher " << e.source;
        expectWhole(e);
        ++next[e.source];
        ++received;
    }
    for (std::thread& t : pushers)
        t.join();
    EXPECT_TRUE(fifo->empty());
    EXPECT_FALSE(fifo->pop(e));
}

TEST(EventFifo, FullQueueRefusesWithoutWaiting) {
    auto fifo = std::make_unique<Fifo>();
    for (uint32_t i = 0; i < Fifo::kCapacity; ++i)
        ASSERT_TRUE(fifo->push(counterEvent(0, static_cast<int32_t>(i))));
    EXPECT_FALSE(fifo->push(counterEvent(0, -1)));
    // One taken makes room for exactly one, which comes out last.
    CounterEvent e;
    ASSERT_TRUE(fifo->pop(e));
    EXPECT_EQ(e.count, 0);
    EXPECT_TRUE(fifo->push(counterEvent(0, -7)));
    EXPECT_FALSE(fifo->push(counterEvent(0, -8)));
    for (uint32_t i = 1; i < Fifo::kCapacity; ++i) {
        ASSERT_TRUE(fifo->pop(e));
        ASSERT_EQ(e.count, static_cast<int32_t>(i));
    }
    ASSERT_TRUE(fifo->pop(e));
    EXPECT_EQ(e.count, -7);
    EXPECT_TRUE(fifo->empty());
}

}  // namespace
