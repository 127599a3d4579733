#pragma once

#include <cmath>

// The image frame a control value selects: integer part of value * scale, kept within
// 0..frames-1 whatever the value (NaN and infinities included).
inline int frameIndex(float value, float scale, int frames) {
    if (frames <= 1 || !(value == value)) return 0;
    double f = std::floor(static_cast<double>(value) * scale);
    if (!(f >= 0)) return 0;
    if (f > frames - 1) return frames - 1;
    return static_cast<int>(f);
}

// The same with rounding to the nearest frame (value 0..1 spread over every frame).
inline int nearestFrameIndex(float value, int frames) {
    if (frames <= 1 || !(value == value)) return 0;
    return frameIndex(static_cast<float>(value * (frames - 1) + 0.5), 1.0f, frames);
}
