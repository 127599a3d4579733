#include "platform/os/Random.h"

#include <atomic>

namespace {

// Process-wide seed state (platform layer, not engine data): the seed the plug-in
// set and a counter so that every generator asking for a seed gets its own.
std::atomic<uint32_t> gSeed{1};
std::atomic<uint32_t> gSeedCounter{0};

uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

}  // namespace

Random::Random() : state_(nextRandomSeed()) {}

void seedRandom(uint32_t seed) {
    gSeed.store(seed, std::memory_order_relaxed);
    gSeedCounter.store(0, std::memory_order_relaxed);
}

uint32_t nextRandomSeed() {
    uint32_t n = gSeedCounter.fetch_add(1, std::memory_order_relaxed);
    return mix(gSeed.load(std::memory_order_relaxed) + n * 0x9e3779b9u);
}
