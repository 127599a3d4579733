#include "synth/engine/dsp/SineTable.h"

#include <cmath>
#include <mutex>

namespace {

struct SharedSine {
    alignas(64) float padded[SineTable::kPaddedEntries];
    alignas(64) float paddedSlopes[SineTable::kPaddedEntries];
    alignas(16) float pairs[2 * SineTable::kSize];
    float table[SineTable::kEntries];
    float slopes[SineTable::kSize];
};

// Guards the creation and release of the one table; lookups never take it.
std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}

SharedSine* gShared = nullptr;
int gHolders = 0;

const SharedSine* acquire() {
    std::lock_guard<std::mutex> guard(sharedLock());
    if (gHolders == 0) {
        auto* shared = new SharedSine;
        for (int i = 0; i < SineTable::kEntries; ++i) {
            // The angle is rounded to float first, as the stored sounds were made with.
            const float angle = static_cast<float>(8.0 * std::atan(1.0) * i / SineTable::kSize);
            shared->table[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
        }
        for (int i = 0; i < SineTable::kSize; ++i) {
            shared->slopes[i] = shared->table[i + 1] - shared->table[i];
            shared->pairs[2 * i] = shared->table[i];
            shared->pairs[2 * i + 1] = shared->slopes[i];
        }
        for (int i = 0; i < SineTable::kPaddedEntries; ++i) {
            shared->padded[i] = i < SineTable::kEntries ? shared->table[i] : 0.0f;
            shared->paddedSlopes[i] = i < SineTable::kSize ? shared->slopes[i] : 0.0f;
        }
        gShared = shared;
    }
    ++gHolders;
    return gShared;
}

void release() {
    std::lock_guard<std::mutex> guard(sharedLock());
    if (--gHolders == 0) {
        delete gShared;
        gShared = nullptr;
    }
}

}  // namespace

SineTable::SineTable() {
    const SharedSine* shared = acquire();
    table_ = shared->table;
    slopes_ = shared->slopes;
    pairs_ = shared->pairs;
    padded_ = shared->padded;
    paddedSlopes_ = shared->paddedSlopes;
}

SineTable::SineTable(const SineTable&) : SineTable() {}

SineTable::~SineTable() {
    release();
}

int SineTable::holderCount() {
    std::lock_guard<std::mutex> guard(sharedLock());
    return gHolders;
}
