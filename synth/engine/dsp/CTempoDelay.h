#pragma once

#include <vector>

// Stereo echo whose left and right times are counts of sixteenth notes at the host tempo. Each
// channel owns a 24-second line (one 4/4 bar at 10 BPM), allocated in setSampleRate; lengths are
// held within it. While the sample rate is 0 process does nothing.
// setSampleRate allocates (set-up thread); everything else is audio-thread safe and never allocates.
class CTempoDelay {
public:
    static constexpr float kMaxDelaySeconds = 60.0f / 10.0f * 4.0f;

    CTempoDelay();
    ~CTempoDelay();
    CTempoDelay(const CTempoDelay&) = delete;
    CTempoDelay& operator=(const CTempoDelay&) = delete;

    // Ignored unless above 0; reallocates both lines and resets.
    void setSampleRate(float rate);
    // Both indices 0, both lines cleared.
    void reset();
    // BPM; a tempo of 0 or less (or not a number) counts as 120. Resets only when it changes.
    void setTempo(float bpm);

    void setMix(float mix);
    void setFeedback(float feedback);
    // Delay time in sixteenth notes; each resets.
    void setSixteenthsLeft(float sixteenths);
    void setSixteenthsRight(float sixteenths);

    // In place on two separate channels of n frames.
    void process(float* left, float* right, int n);

    // Delay in frames for a count of sixteenths at the current tempo and rate, held to 1..line size.
    int delayFrames(float sixteenths) const;

    float tempo() const { return tempo_; }
    float mix() const { return mix_; }
    float feedback() const { return feedback_; }
    float sixteenthsLeft() const { return sixteenthsLeft_; }
    float sixteenthsRight() const { return sixteenthsRight_; }
    int bufferSize() const { return static_cast<int>(bufferLeft_.size()); }

private:
    static void run(float* io, int n, float* buffer, int length, int& index, int& dirty, float mix,
                    float feedback);

    float sampleRate_ = 0.0f;
    float mix_ = 0.5f;
    float feedback_ = 0.5f;
    float sixteenthsLeft_ = 16.0f;
    float sixteenthsRight_ = 8.0f;
    float tempo_ = 120.0f;
    std::vector<float> bufferLeft_, bufferRight_;
    int indexLeft_ = 0, indexRight_ = 0;
    // Slots written since the last clear: a reset only has to clear these.
    int dirtyLeft_ = 0, dirtyRight_ = 0;
};
