#pragma once

#include <vector>

// Stereo comb and all-pass reverb: 8 damped comb filters shared by both channels, then 4 all-passes
// per channel. Delay lengths scale with the sample rate. While no rate is set (lengths 0) process
// does nothing.
// setSampleRate allocates (set-up thread); everything else is audio-thread safe and never allocates.
//
// Kernels (CReverbModelVectors.h, compiled in CReverbModelSse2.cpp and CReverbModelAvx2.cpp): the reference
// steps one sample through every filter at a time; the vector kernels cut the block into runs in which no
// line wraps, so each line reads and writes one contiguous stretch. Along such a run the all-passes and the
// sum of the comb outputs are vectors over time (a line is only read before it is written there), and the
// combs' damping recursions run side by side, one comb per lane. Every operation and its order are those of
// the reference, so all kernels give the same samples bit for bit.
class CReverbModel {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;

    enum class Kernel {
        Reference,  // one sample at a time, plain code
        Sse2,       // four combs per vector, the runs four samples per vector
        Avx2,       // every comb in one vector, the runs eight samples per vector
    };
    // Whether this CPU runs the kernel.
    static bool runs(Kernel kernel);

    CReverbModel();
    ~CReverbModel() = default;
    CReverbModel(const CReverbModel&) = delete;
    CReverbModel& operator=(const CReverbModel&) = delete;

    // Computes the lengths, reallocates the 16 lines, width 1, mode 0, then mutes.
    void setSampleRate(float rate);

    void setRoomSize(float x);
    void setDamp(float x);
    void setWet(float x);
    void setDry(float x);
    void setWidth(float x);
    // Freeze at 0.5 or more: input muted, tail held.
    void setMode(float x);
    // 1 when frozen, else 0.
    float getMode() const;
    void update();
    // Clears every line, unless frozen.
    void mute();

    // In place on two separate channels of n frames, with the widest kernel this CPU runs.
    void process(float* left, float* right, int n);
    // The same with the given kernel (one this CPU does not run falls back to the widest one it does).
    void process(float* left, float* right, int n, Kernel kernel);

    int combLength(int i) const { return combs_[i].length; }
    int allPassLengthLeft(int i) const { return allPassLeft_[i].length; }
    int allPassLengthRight(int i) const { return allPassRight_[i].length; }
    float combFeedback(int i) const { return combs_[i].feedback; }
    float gain() const { return gain_; }
    float wet1() const { return wet1_; }
    float wet2() const { return wet2_; }
    float dry() const { return dry_; }
    float rightWetGain() const { return rightWetGain_; }

private:
    struct Comb {
        float feedback = 0.0f, filterStore = 0.0f, damp1 = 0.0f, damp2 = 0.0f;
        std::vector<float> buffer;
        int length = 0, index = 0;
    };
    struct AllPass {
        float feedback = 0.0f;
        std::vector<float> buffer;
        int length = 0, index = 0;
    };

    // Longest run from here, at most limit, in which no line wraps.
    int runLength(int limit) const;
    // Moves every line on by frames of a run.
    void advanceRun(int frames);
    // Steps from..to-1 of a run, one sample at a time as the reference does, the combs' damping
    // states in store.
    void runSteps(float* left, float* right, float* store, int from, int to);

    void processReference(float* left, float* right, int n);
    // The vector kernels: the block in runs, each run's steps by the kernel's own.
    using RunSteps = void (CReverbModel::*)(float* left, float* right, float* store, int from, int to);
    void processRuns(float* left, float* right, int n, RunSteps steps);
    // Steps from..to-1 of a run: four samples per pass, then one at a time.
    void stepsSse2(float* left, float* right, float* store, int from, int to);
    // Eight samples per pass, then as stepsSse2.
    void stepsAvx2(float* left, float* right, float* store, int from, int to);
    // Both: whole passes of V::kLanes samples from from on, over the operations V of their
    // instruction set (CReverbModelVectors.h); returns the first step left over.
    template <class V>
    int stepsVectors(float* left, float* right, float* store, int from, int to);
    // The denormal guards, once per block.
    void guardDenormals();

    float gain_ = 0.0f, roomSize_ = 0.0f, roomSize1_ = 0.0f, damp_ = 0.0f, damp1_ = 0.0f;
    float wet_ = 0.0f, wet1_ = 0.0f, wet2_ = 0.0f, dry_ = 0.0f, width_ = 0.0f, mode_ = 0.0f;
    float rightWetGain_ = 1.0f;
    Comb combs_[kCombs];
    AllPass allPassLeft_[kAllPasses];
    AllPass allPassRight_[kAllPasses];
};
