#pragma once

#include <cstdint>

// The voice's resonant filter: a four-pole ladder low-pass (four one-pole stages on one coefficient
// pair, soft-clipped feedback) whose low, high, band and notch responses at 12 or 24 dB are fixed
// mixes of the stage outputs. The coefficients wobble by a small random amount (analogness), drawn
// from a noise seed that the owner shares between all its filters and passes in.
// Audio thread only; setters do the coefficient work, the per-sample path has no division.
class CFilter {
public:
    CFilter();

    static constexpr uint32_t kNoiseSeedStart = 22222;

    void setSampleRate(float rate);
    void setCutOff(float hz);
    void setResonance(float r);
    void setAnalogness(float a);
    void setType(long type);  // 0 low, 1 high, 2 band, 3 notch
    void setMode(long mode);  // 0 = 12 dB, 1 = 24 dB
    void setNumChannels(long n);
    void retrigger();

    void processMono(float* sample, uint32_t& seed) {
        *sample = tick(coefficients(), state_[0], *sample, seed);
    }
    void processStereo(float* left, float* right, uint32_t& seed) {
        const Coefficients c = coefficients();
        *left = tick(c, state_[0], *left, seed);
        *right = tick(c, state_[1], *right, seed);
    }

    // Stage outputs, the input after feedback, and their values one sample back.
    struct Channel {
        float y1, y2, y3, y4, x;
        float py1, py2, py3, py4, px;
    };
    struct Coefficients {
        float feedback, k, p, noiseAmount;
        long tap;  // type x 2 + mode: 0 y2, 1 y4, 2 x-y2, 3 x-y4, 4 2y4-2y2, 5 y3+x-y2-y1, 6 x+y3, 7 x+y1
    };

    // Coefficients and state in locals for a run of samples, written back when it ends: the same
    // arithmetic as processMono and processStereo, without reloading state the outputs might alias.
    class Runner {
    public:
        explicit Runner(CFilter& f)
            : filter_(f), c_(f.coefficients()), left_(f.state_[0]), right_(f.state_[1]) {}
        ~Runner() {
            filter_.state_[0] = left_;
            filter_.state_[1] = right_;
        }
        Runner(const Runner&) = delete;
        Runner& operator=(const Runner&) = delete;
        void processMono(float* sample, uint32_t& seed) { *sample = tick(c_, left_, *sample, seed); }
        void processStereo(float* left, float* right, uint32_t& seed) {
            *left = tick(c_, left_, *left, seed);
            *right = tick(c_, right_, *right, seed);
        }

    private:
        CFilter& filter_;
        const Coefficients c_;
        Channel left_, right_;
    };

    // For filters run side by side (VoiceBank): the settings of this control step and the state.
    Coefficients coefficients() const { return {feedback_, k_, p_, noiseAmount_, type_ * 2 + mode_}; }
    Channel& channel(int c) { return state_[c]; }

    float sampleRate() const { return sampleRate_; }
    float f() const { return f_; }
    float cutoff() const { return cutoff_; }
    float resonanceScale() const { return resonanceScale_; }
    float resonance() const { return resonance_; }
    float analogness() const { return analogness_; }
    long type() const { return type_; }
    long mode() const { return mode_; }
    float k() const { return k_; }
    float p() const { return p_; }
    float noiseAmount() const { return noiseAmount_; }

private:
    static float tick(const Coefficients& k, Channel& c, float s, uint32_t& seed) {
        c.x = s - k.feedback * (c.y4 - 0.01667f * c.y4 * c.y4 * c.y4);
        seed = seed * 196314165u + 907633515u;
        const float noise = static_cast<float>(seed) * 4.66e-10f - 1.0f;
        const float m = 1.0f + k.noiseAmount * noise;
        const float km = m * k.k;
        const float pm = m * k.p;
        c.y1 = pm * (c.x + c.px) - km * c.y1;
        c.y2 = pm * (c.y1 + c.py1) - km * c.y2;
        c.y3 = pm * (c.y2 + c.py2) - km * c.y3;
        c.y4 = pm * (c.y3 + c.py3) - km * c.y4;
        c.py1 = c.y1;
        c.py2 = c.y2;
        c.py3 = c.y3;
        c.py4 = c.y4;
        c.px = c.x;
        // Only the chosen mix of the stage outputs is formed; the others would be thrown away.
        switch (k.tap) {
            case 0:
                return c.y2;
            case 1:
                return c.y4;
            case 2:
                return c.x - c.y2;
            case 3:
                return c.x - c.y4;
            case 4:
                return 2.0f * c.y4 - 2.0f * c.y2;
            case 5:
                return c.y3 + c.x - c.y2 - c.y1;
            case 6:
                return c.x + c.y3;
            default:
                return c.x + c.y1;
        }
    }
    void clear(long channels);
    void updateNoiseAmount();

    float sampleRate_ = 44100.0f;
    float f_ = 0.0f;
    float cutoff_ = 22050.0f;
    float resonanceScale_ = 0.0f;
    float resonance_ = 0.0f;
    float analogness_ = 0.0f;
    long type_ = 0;
    long mode_ = 1;
    float feedback_ = 0.0f;
    float k_ = 0.0f;
    float p_ = 0.0f;
    float noiseAmount_ = 0.0f;
    long numChannels_ = 2;
    Channel state_[2];
};
