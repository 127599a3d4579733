#include "synth/engine/dsp/CDrive.h"

#include <cmath>

namespace {

float finiteOr(float x, float fallback) {
    return std::isfinite(x) ? x : fallback;
}

}  // namespace

void CDrive::setSampleRate(float rate) {
    sampleRate_ = (rate > 0.0f && std::isfinite(rate)) ? rate : 0.0f;
    lowCut_.setHighPass(sampleRate_, 40.0, false, 0.5);
    bassBoost_.setPeaking(sampleRate_, 90.0, 1.0, 10.0);
}

void CDrive::setDistortion(float amount) {
    distortion_ = finiteOr(amount, 0.0f);
}

void CDrive::setTube(float amount) {
    tube_ = finiteOr(amount, 0.0f);
}

void CDrive::setCompress(float amount) {
    amount = finiteOr(amount, 0.0f);
    compress_ = amount > 0.99f ? 0.99f : amount;
}

void CDrive::setBassMix(float mix) {
    bassMix_ = finiteOr(mix, 0.0f);
}

void CDrive::reset() {
    limiterGain_ = 1.0f;
    limiterStep_ = 0.0f;
    lowCut_.reset();
    bassBoost_.reset();
}

void CDrive::process(float* buffer, int n) {
    if (buffer == nullptr || n <= 0) {
        return;
    }
    if (distortion_ != 0.0f) {
        const float b = 1.0f + 10.0f * distortion_;
        const float e = 0.25f / (b - 0.75f);
        for (int i = 0; i < n; ++i) {
            float y = buffer[i] * b;
            if (y > 0.75f) {
                y = 0.75f + (y - 0.75f) * e;
            } else if (y < -0.75f) {
                y = -0.75f + (y + 0.75f) * e;
            }
            buffer[i] = y / b;
        }
    }
    if (tube_ != 0.0f) {
        const float b = 1.0f + 4.0f * tube_;
        for (int i = 0; i < n; ++i) {
            float y = buffer[i] * b;
            // Held at the knee's top past its end: beyond it the parabola folds back and inverts.
            if (y > 0.6f) {
                const float m = 0.707107f * (1.0f - std::fmin((y - 0.6f) / (b - 0.6f), 1.0f));
                y = 0.6f + (0.5f - m * m) * 0.79999995f;
            } else if (y < -0.6f) {
                const float m = 0.707107f * (1.0f - std::fmin((-y - 0.6f) / (b - 0.6f), 1.0f));
                y = -(0.6f + (0.5f - m * m) * 0.79999995f);
            }
            buffer[i] = y / b;
        }
    }
    if (compress_ != 0.0f) {
        const float g = 1.0f / (1.0f - compress_);
        const float recovery = 0.25f * (sampleRate_ > 0.0f ? sampleRate_ : 1.0f);
        for (int i = 0; i < n; ++i) {
            float y = buffer[i] * g;
            const float magnitude = std::fabs(y);
            if (magnitude > 0.31f) {
                // Held at the knee's top: beyond it the parabola would turn the gain negative.
                float t = (magnitude - 0.31f) / (g - 0.31f);
                if (t > 1.0f) {
                    t = 1.0f;
                }
                const float m = 0.707107f * (1.0f - t);
                const float target = (0.31f + (0.5f - m * m) * 1.38f) / magnitude;
                if (target < limiterGain_) {
                    limiterGain_ = target;
                    limiterStep_ = (1.0f - target) / recovery;
                }
            }
            if (limiterGain_ < 1.0f) {
                y = y * limiterGain_;
                limiterGain_ += limiterStep_;
            }
            buffer[i] = y;
        }
    }
    if (bassMix_ != 0.0f) {
        const float b = bassMix_;
        bassBoost_.flushState();
        lowCut_.flushState();
        for (int i = 0; i < n; ++i) {
            const float x = buffer[i];
            const float y = lowCut_.process(bassBoost_.process(x));
            buffer[i] = b * y + (1.0f - b) * x;
        }
    }
}
