#pragma once

// Up to four second-order sections in direct form II with one overall gain; designLowPass4 builds
// the resonant 24 dB per octave low-pass from two of them, and process runs the first two.
// Audio thread only.
class CCascadeFilter {
public:
    static constexpr int kMaxSections = 4;

    struct Section {
        float a1, a2, b1, b2;  // denominator then numerator, each normalised by its constant term
    };

    CCascadeFilter() { reset(); }
    virtual ~CCascadeFilter() = default;

    // No sections, all coefficients 0, gain 1 (the state is left alone).
    void reset();
    void clearState();
    // Ignored once four sections exist; magnitudes below 1e-15 are stored as 0.
    void addSection(double a1, double a2, double b1, double b2);
    void setGain(double g);
    void designLowPass4(double rate, double frequency, double q);
    // What designLowPass4 stores, for a design computed elsewhere (the filters' lane kernels):
    // reset, then the two sections and the gain, already flushed and rounded.
    void setLowPass4(float gain, const Section& s0, const Section& s1);

    // The first two sections, one step; the member and the Runner both use it, so their arithmetic
    // is one. w0, w1 are the state of section 0, w2, w3 that of section 1.
    static float tick(float gain, const Section& s0, const Section& s1, float& w0, float& w1, float& w2,
                      float& w3, float x) {
        // Each section's newest state enters last, so one sample waits on the one before for a
        // multiply and a subtraction only.
        float w = (gain * x - s0.a2 * w1) - s0.a1 * w0;
        float y = (s0.b2 * w1 + s0.b1 * w0) + w;
        w1 = w0;
        w0 = w;
        w = (y - s1.a2 * w3) - s1.a1 * w2;
        y = (s1.b2 * w3 + s1.b1 * w2) + w;
        w3 = w2;
        w2 = w;
        return y;
    }
    float process(float x) {
        return tick(gain_, sections_[0], sections_[1], state_[0], state_[1], state_[2], state_[3], x);
    }
    // Every state value below 1e-15 in magnitude becomes 0.
    void flushState();

    // The first two sections with coefficients and state in locals, for loops over a buffer:
    // the same arithmetic as process, without reloading members through memory every sample.
    struct Runner {
        explicit Runner(const CCascadeFilter& f)
            : gain(f.gain_),
              s0(f.sections_[0]),
              s1(f.sections_[1]),
              w0(f.state_[0]),
              w1(f.state_[1]),
              w2(f.state_[2]),
              w3(f.state_[3]) {}
        float process(float x) { return tick(gain, s0, s1, w0, w1, w2, w3, x); }
        void saveTo(CCascadeFilter& f) const {
            f.state_[0] = w0;
            f.state_[1] = w1;
            f.state_[2] = w2;
            f.state_[3] = w3;
        }
        float gain;
        Section s0, s1;
        float w0, w1, w2, w3;
    };

    int sectionCount() const { return sectionCount_; }
    float gain() const { return gain_; }
    const Section& section(int i) const {
        return sections_[i < 0 ? 0 : (i >= kMaxSections ? kMaxSections - 1 : i)];
    }

private:
    int sectionCount_ = 0;
    float state_[2 * kMaxSections] = {};  // w1, w2 per section
    float gain_ = 1.0f;
    Section sections_[kMaxSections] = {};
};
