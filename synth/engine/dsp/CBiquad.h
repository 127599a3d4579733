#pragma once

// One second-order section (cookbook designs, direct form I). Coefficients are computed in double
// and stored as floats, normalised so that a0 = 1. A section that was never designed (or designed
// without a sample rate) has all coefficients 0 and outputs silence.
// Audio thread only; designs are cheap and never allocate.
class CBiquad {
public:
    CBiquad() = default;
    virtual ~CBiquad() = default;

    // Constant 0 dB peak gain; bandwidth in octaves.
    void setBandPass(double rate, double frequency, double bandwidth);
    // Bandwidth in octaves, gain in dB.
    void setPeaking(double rate, double frequency, double bandwidth, double gainDb);
    // width is a Q when useQ is true, otherwise a bandwidth in octaves.
    // Design frequencies stay within 1e-5..0.45 x rate, below Nyquist where the designs turn
    // infinite or unstable; NaN counts as the lowest. rate must be positive and finite.
    static double heldDesignFrequency(double rate, double frequency);

    void setLowPass(double rate, double frequency, bool useQ, double width);
    void setHighPass(double rate, double frequency, bool useQ, double width);

    // One direct-form I step; the member and the Runner both use it, so their arithmetic is one.
    static float tick(float b0, float b1, float b2, float a1, float a2, float& x1, float& x2, float& y1,
                      float& y2, float x) {
        // The last output enters last, so one sample waits on the one before for a multiply and
        // a subtraction only.
        const float y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    float process(float x) { return tick(b0_, b1_, b2_, a1_, a2_, x1_, x2_, y1_, y2_, x); }
    // Drops a decayed feedback state so it never turns denormal; owners call it once per block.
    void flushState();
    // State to 0, coefficients kept.
    void reset();

    // Coefficients and state in locals, for loops over a buffer: the same arithmetic as process.
    struct Runner {
        explicit Runner(const CBiquad& f)
            : b0(f.b0_),
              b1(f.b1_),
              b2(f.b2_),
              a1(f.a1_),
              a2(f.a2_),
              y1(f.y1_),
              y2(f.y2_),
              x1(f.x1_),
              x2(f.x2_) {}
        float process(float x) { return tick(b0, b1, b2, a1, a2, x1, x2, y1, y2, x); }
        void saveTo(CBiquad& f) const {
            f.y1_ = y1;
            f.y2_ = y2;
            f.x1_ = x1;
            f.x2_ = x2;
        }
        float b0, b1, b2, a1, a2;
        float y1, y2, x1, x2;
    };

    float b0() const { return b0_; }
    float b1() const { return b1_; }
    float b2() const { return b2_; }
    float a1() const { return a1_; }
    float a2() const { return a2_; }

private:
    void store(double b0, double b1, double b2, double a0, double a1, double a2, bool flush);

    float b0_ = 0.0f, b1_ = 0.0f, b2_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
    float y1_ = 0.0f, y2_ = 0.0f, x1_ = 0.0f, x2_ = 0.0f;
};
