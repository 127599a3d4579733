#pragma once

// The oscillator wavetable: 201 float32 values sin(2 pi i / 200), i = 0..200, the last one
// repeating the start of the period so that interpolation never needs a wrap. One table serves
// the whole process: the first SineTable object creates it, the last one destroyed frees it.
//
// Threads: construction and destruction (which take and release the shared table) may happen on
// any thread and are serialised by a lock, but never belong on the audio thread. lookup is
// wait-free and reads only immutable data.
class SineTable {
public:
    // Period length in table steps.
    static constexpr int kSize = 200;
    // Entries in the table (one period plus the repeated start).
    static constexpr int kEntries = kSize + 1;

    SineTable();
    ~SineTable();
    SineTable(const SineTable& other);
    SineTable& operator=(const SineTable&) { return *this; }  // every holder sees the same table

    static constexpr int size() { return kSize; }

    // Linear interpolation at phase p (0 <= p < 200). Out-of-range or non-finite phases are held
    // to the table instead of reading past it.
    float lookup(float p) const {
        if (!(p >= 0.0f)) p = 0.0f;
        if (p > static_cast<float>(kSize)) p = static_cast<float>(kSize);
        int i = static_cast<int>(p);
        if (i > kSize - 1) i = kSize - 1;
        return table_[i] + (p - static_cast<float>(i)) * (table_[i + 1] - table_[i]);
    }

    // The 201 values (read-only; valid while this holder lives).
    const float* data() const { return table_; }
    // t[i + 1] - t[i] for i = 0..199 (the interpolation slopes, exactly as lookup computes them).
    const float* slopes() const { return slopes_; }
    // (t[i], slopes[i]) interleaved, i = 0..199; 16-byte aligned, for loading both with one load.
    const float* pairs() const { return pairs_; }
    // The 201 values followed by zeros up to kPaddedEntries; 64-byte aligned.
    static constexpr int kPaddedEntries = 224;
    const float* padded() const { return padded_; }
    // The slopes followed by zeros up to kPaddedEntries; 64-byte aligned.
    const float* paddedSlopes() const { return paddedSlopes_; }

    // Number of live holders (for tests).
    static int holderCount();

private:
    const float* table_;
    const float* slopes_;
    const float* pairs_;
    const float* padded_;
    const float* paddedSlopes_;
};
