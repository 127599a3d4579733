#pragma once

#include <cstdint>

// A 15-bit pseudo-random generator (0 .. 32767), the linear congruential one of
// the C standard's example. Each engine, note or editor owns its own, so hosts
// rendering instances on several threads never share state.
//
// Threads: a Random object is used by one thread at a time; seedRandom and
// nextRandomSeed may be called from any thread.
class Random {
public:
    static constexpr int kMax = 32767;

    // Seeded from nextRandomSeed().
    Random();
    explicit Random(uint32_t seed) : state_(seed) {}

    void seed(uint32_t seed) { state_ = seed; }
    // 0 .. 32767.
    int next() {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }
    uint32_t state() const { return state_; }

private:
    uint32_t state_;
};

// Process-level seed, what the plug-in sets from the clock at construction.
void seedRandom(uint32_t seed);
// A distinct seed for each call, derived from the process-level seed; what a
// default-constructed Random takes.
uint32_t nextRandomSeed();
