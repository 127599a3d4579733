#include "loopplayer/engine/voice/VoiceBank.h"

#include <algorithm>

namespace {

constexpr uint32_t kNoiseMultiplier = 196314165u;
constexpr uint32_t kNoiseIncrement = 907633515u;

// Eight lanes; the compiler maps them onto whatever vector registers the target has.
typedef float F8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));

// The generator's step applied n times, as a multiplier and an increment.
void power(uint64_t n, uint32_t& multiplier, uint32_t& increment) {
    uint32_t a = kNoiseMultiplier, c = kNoiseIncrement;
    multiplier = 1;
    increment = 0;
    while (n != 0) {
        if (n & 1) {
            multiplier *= a;
            increment = increment * a + c;
        }
        c = c * a + c;
        a *= a;
        n >>= 1;
    }
}

}  // namespace

uint32_t VoiceBank::jump(uint32_t seed, uint64_t n) {
    uint32_t a, c;
    power(n, a, c);
    return seed * a + c;
}

void VoiceBank::render(OS_VOICE* voices, int count, float** outputs, long offset, long frames, float step,
                       uint32_t& seed) {
    count = std::min(count, kMaxVoices);
    // Splitting a call changes nothing: every routine carries position, gain and filter between calls.
    for (long done = 0; done < frames; done += kChunk)
        renderChunk(voices, count, outputs, offset + done, std::min(kChunk, frames - done), step, seed);
}

void VoiceBank::renderChunk(OS_VOICE* voices, int count, float** outputs, long offset, long frames,
                            float step, uint32_t& seed) {
    int laneVoice[2 * kMaxVoices];
    int laneChannel[2 * kMaxVoices];
    int lanes = 0;
    for (int v = 0; v < count; ++v) {
        OS_VOICE& voice = voices[v];
        filtered_[v] = voice.sounding() && voice.filterOn;
        rendered_[v] = 0;
        if (!filtered_[v]) continue;
        std::fill(source_[v][0], source_[v][0] + frames, 0.0f);
        std::fill(source_[v][1], source_[v][1] + frames, 0.0f);
        const bool stereo = (voice.routineIndex() & 4) != 0;
        stereo_[v] = stereo;
        rendered_[v] = voice.renderSource(source_[v][0], source_[v][1], frames, step);
        seedAt_[v] = seed;
        seed = jump(seed, static_cast<uint64_t>(rendered_[v]) * (stereo ? 2 : 1));
        laneVoice[lanes] = v;
        laneChannel[lanes++] = 0;
        if (stereo) {
            laneVoice[lanes] = v;
            laneChannel[lanes++] = 1;
        }
    }
    for (int first = 0; first < lanes; first += kLanes)
        filterLanes(voices, laneVoice + first, laneChannel + first, std::min(kLanes, lanes - first), frames);

    for (int v = 0; v < count; ++v) {
        OS_VOICE& voice = voices[v];
        if (!filtered_[v]) {
            if (voice.sounding()) voice.renderInto(outputs + voice.output, offset, frames, step, seed);
            continue;
        }
        const bool stereo = stereo_[v];
        float* out0 = outputs[voice.output] + offset;
        float* out1 = outputs[voice.output + 1] + offset;
        const float* left = source_[v][0];
        const float* right = stereo ? source_[v][1] : left;
        for (long i = 0; i < rendered_[v]; ++i) {
            out0[i] += left[i];
            out1[i] += right[i];
        }
    }
}

// The scalar filter's per-sample arithmetic (CFilter::tick), lane by lane in the same order.
void VoiceBank::filterLanes(OS_VOICE* voices, const int* laneVoice, const int* laneChannel, int lanes,
                            long frames) {
    F8 feedback{}, k{}, p{}, noiseAmount{};
    I8 tap{};
    U8 seed{}, multiplier{}, increment{};
    F8 y1{}, y2{}, y3{}, y4{}, x{};
    long length = 0;
    for (int l = 0; l < lanes; ++l) {
        OS_VOICE& voice = voices[laneVoice[l]];
        const CFilter::Coefficients c = voice.filter.coefficients();
        feedback[l] = c.feedback;
        k[l] = c.k;
        p[l] = c.p;
        noiseAmount[l] = c.noiseAmount;
        tap[l] = static_cast<int32_t>(c.tap);
        // A stereo voice draws left, right, left, ...: each of its lanes steps the generator twice.
        const bool stereo = stereo_[laneVoice[l]];
        uint32_t laneMultiplier = 1, laneIncrement = 0;  // vector elements take no reference
        power(stereo ? 2 : 1, laneMultiplier, laneIncrement);
        multiplier[l] = laneMultiplier;
        increment[l] = laneIncrement;
        // The lane's first draw: the voice's first (left) or second (right).
        seed[l] = jump(seedAt_[laneVoice[l]], static_cast<uint64_t>(laneChannel[l]) + 1);
        const CFilter::Channel& s = voice.filter.channel(laneChannel[l]);
        y1[l] = s.y1;
        y2[l] = s.y2;
        y3[l] = s.y3;
        y4[l] = s.y4;
        x[l] = s.x;
        length = std::max(length, rendered_[laneVoice[l]]);
    }
    // Lanes side by side in memory (lanes beyond the voices hold silence), so that each frame is one
    // vector load and store; filtered in place, then handed back.
    F8* frame = reinterpret_cast<F8*>(lanes_);
    for (long i = 0; i < length; ++i) {
        for (int l = 0; l < kLanes; ++l)
            frame[i][l] = l < lanes ? source_[laneVoice[l]][laneChannel[l]][i] : 0.0f;
    }

    // Lanes of voices that stopped earlier run on over zeros; their output is not added, and a
    // voice's next start clears its filter.
    // Each stage's previous input is the previous stage's previous output (the filter keeps py1 = y1,
    // ... and px = x after every sample and every clear), so only x and y1..y4 are carried.
    for (long i = 0; i < length; ++i) {
        const F8 xn = frame[i] - feedback * (y4 - 0.01667f * y4 * y4 * y4);
        // Exact halves, one rounding in the sum: the float of the whole unsigned number in any
        // rounding mode, from signed conversions only.
        const F8 high = __builtin_convertvector((I8)(seed >> 16), F8);
        const F8 low = __builtin_convertvector((I8)(seed & 0xFFFFu), F8);
        const F8 noise = (high * 65536.0f + low) * 4.66e-10f - 1.0f;
        seed = seed * multiplier + increment;
        const F8 m = 1.0f + noiseAmount * noise;
        const F8 km = m * k;
        const F8 pm = m * p;
        const F8 y1n = pm * (xn + x) - km * y1;
        const F8 y2n = pm * (y1n + y1) - km * y2;
        const F8 y3n = pm * (y2n + y2) - km * y3;
        const F8 y4n = pm * (y3n + y3) - km * y4;
        x = xn;
        y1 = y1n;
        y2 = y2n;
        y3 = y3n;
        y4 = y4n;
        F8 y = tap == 0 ? y2 : y4;
        y = tap == 2 ? x - y2 : y;
        y = tap == 3 ? x - y4 : y;
        y = tap == 4 ? 2.0f * y4 - 2.0f * y2 : y;
        y = tap == 5 ? y3 + x - y2 - y1 : y;
        y = tap == 6 ? x + y3 : y;
        y = tap == 7 ? x + y1 : y;
        frame[i] = y;
    }
    for (int l = 0; l < lanes; ++l) {
        float* out = source_[laneVoice[l]][laneChannel[l]];
        for (long i = 0; i < length; ++i)
            out[i] = frame[i][l];
    }

    for (int l = 0; l < lanes; ++l) {
        CFilter::Channel& s = voices[laneVoice[l]].filter.channel(laneChannel[l]);
        s.y1 = y1[l];
        s.y2 = y2[l];
        s.y3 = y3[l];
        s.y4 = y4[l];
        s.x = x[l];
        s.py1 = y1[l];
        s.py2 = y2[l];
        s.py3 = y3[l];
        s.py4 = y4[l];
        s.px = x[l];
    }
}
