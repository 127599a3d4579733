#pragma once

#include <vector>

// Stereo comb and all-pass reverb: 8 damped comb filters shared by both channels, then 4 all-passes
// per channel. Delay lengths scale with the sample rate. While no rate is set (lengths 0) process
// does nothing.
// setSampleRate allocates (set-up thread); everything else is audio-thread safe and never allocates.
class CReverbModel {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllPasses = 4;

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

    // In place on two separate channels of n frames.
    void process(float* left, float* right, int n);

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

    float gain_ = 0.0f, roomSize_ = 0.0f, roomSize1_ = 0.0f, damp_ = 0.0f, damp1_ = 0.0f;
    float wet_ = 0.0f, wet1_ = 0.0f, wet2_ = 0.0f, dry_ = 0.0f, width_ = 0.0f, mode_ = 0.0f;
    float rightWetGain_ = 1.0f;
    Comb combs_[kCombs];
    AllPass allPassLeft_[kAllPasses];
    AllPass allPassRight_[kAllPasses];
};
