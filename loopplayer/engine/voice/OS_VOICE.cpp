#include "loopplayer/engine/voice/OS_VOICE.h"

#include <algorithm>
#include <cmath>

namespace {

// Key values come from hosts and chunks: out of range is held at the edge, NaN counts as the lowest.
float heldIn(float v, float lo, float hi) {
    return v > lo ? std::min(v, hi) : lo;
}
long heldIndex(float v, long lo, long hi) {
    return v > static_cast<float>(lo) ? static_cast<long>(std::min(v, static_cast<float>(hi))) : lo;
}

// Frames to the edge at distance d: integer part, plus one when a fraction remains. Never more than
// limit, which also keeps huge distances from overflowing.
long framesTo(double d, long limit) {
    if (d != d) return 0;
    // An edge at or past the limit, or behind the position, does not shorten the run.
    if (d >= static_cast<double>(limit) || d <= -1.0) return limit;
    const long whole = static_cast<long>(d);
    return whole + (d != static_cast<double>(whole) ? 1 : 0);
}

inline float word(const int16_t* data, long i) {
    return data[i] * (1.0f / 32768.0f);
}

// Direct reads one word; any guard word is a frame of the loop.
inline float readDirect(const int16_t* data, double pos, long frames) {
    const long i = std::clamp(static_cast<long>(pos), 0L, frames);
    return word(data, i);
}

// 4-point Catmull-Rom over i - 1 .. i + 2; i is held so those stay within the guard words. At the
// top edge t becomes 1, which reads the guard word exactly.
inline float readCubic(const int16_t* data, double pos, long frames) {
    const long i = std::clamp(static_cast<long>(pos), 0L, frames - 1);
    const float t = static_cast<float>(pos - static_cast<double>(i));
    const float x0 = word(data, i - 1), x1 = word(data, i), x2 = word(data, i + 1), x3 = word(data, i + 2);
    const float c1 = 0.5f * (x2 - x0);
    const float c2 = x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3;
    const float c3 = 0.5f * (x3 - x0) + 1.5f * (x1 - x2);
    return ((c3 * t + c2) * t + c1) * t + x1;
}

constexpr OS_VOICE::RenderRoutine kRoutines[16] = {
    &OS_VOICE::processMonoDirectNoFilter,          &OS_VOICE::processMonoDirectFilter,
    &OS_VOICE::processMonoCubicNoFilter,           &OS_VOICE::processMonoCubicFilter,
    &OS_VOICE::processStereoDirectNoFilter,        &OS_VOICE::processStereoDirectFilter,
    &OS_VOICE::processStereoCubicNoFilter,         &OS_VOICE::processStereoCubicFilter,
    &OS_VOICE::processReverseMonoDirectNoFilter,   &OS_VOICE::processReverseMonoDirectFilter,
    &OS_VOICE::processReverseMonoCubicNoFilter,    &OS_VOICE::processReverseMonoCubicFilter,
    &OS_VOICE::processReverseStereoDirectNoFilter, &OS_VOICE::processReverseStereoDirectFilter,
    &OS_VOICE::processReverseStereoCubicNoFilter,  &OS_VOICE::processReverseStereoCubicFilter,
};

}  // namespace

OS_VOICE::RenderRoutine OS_VOICE::routine(int index) {
    return kRoutines[index & 15];
}

void OS_VOICE::clear() {
    channel = key = note = 0;
    velocity = attackStep = releaseStep = volume = level = phase = releaseLevel = 0.0f;
    state = kIdle;
    held = 0;
    gain = smoothGain = 0.0f;
    sample = nullptr;
    position = 0.0;
    dataEnd = dataStart = loopEnd = loopStart = 0.0f;
    oneShot = 0;
    output = 0;
    filterOn = 0;
    filter = CFilter();
    render = kRoutines[0];
}

void OS_VOICE::start(int32_t keyIndex, int32_t midiNote, float noteVelocity, const float* params,
                     RAM_SAMPLE* s, float hostSampleRate) {
    if (!playable(s)) return;
    clear();
    key = keyIndex;
    note = midiNote;
    velocity = noteVelocity;
    held = 1;
    state = kAttacking;
    volume = heldIn(params[kVolume], 0.0f, 1.0f);
    sample = s;

    const float frames = static_cast<float>(s->info.frames);
    const bool reverse = params[kReverse] >= 0.5f;
    // A start on the data's far edge would read past the guard words; it is the same point as the
    // near edge of the loop, as the controller path already stores it.
    float startPoint = heldIn(params[kStart], 0.0f, 1.0f);
    float endPoint = params[kEnd] == params[kEnd] ? heldIn(params[kEnd], 0.0f, 1.0f) : 1.0f;
    if (!reverse && startPoint == 1.0f) startPoint = 0.0f;
    if (reverse && endPoint == 0.0f) endPoint = 1.0f;
    if (!reverse) {
        dataStart = 0.0f;
        dataEnd = frames;
        loopStart = frames * startPoint;
        loopEnd = frames * endPoint;
        position = loopStart;
    } else {
        dataEnd = 0.0f;
        dataStart = frames;
        loopEnd = frames * startPoint;
        loopStart = frames * endPoint;
        position = loopStart - 0.001;
    }
    oneShot = params[kPlayMode] == 1.0f;
    output = static_cast<int32_t>(heldIndex(2.0f * params[kOutput], 0, 6));
    filterOn = params[kFilterOn] > 0.5f;

    const bool stereo = (s->info.flags & kSampleStereo) != 0;
    filter.setSampleRate(44100.0f);
    filter.retrigger();
    filter.setNumChannels(stereo ? 2 : 1);
    filter.setType(heldIndex(params[kFilterType], 0, 3));
    filter.setMode(heldIndex(params[kFilterSlope], 0, 1));

    const bool cubic = static_cast<float>(s->info.sampleRate) != hostSampleRate;
    render = kRoutines[(reverse ? 8 : 0) + (stereo ? 4 : 0) + (cubic ? 2 : 0) + (filterOn ? 1 : 0)];
}

void OS_VOICE::release() {
    held = 0;
    state = kReleasing;
    releaseLevel = level;
    phase = 0.0f;
}

void OS_VOICE::stop() {
    state = kIdle;
    held = 0;
    sample = nullptr;
}

void OS_VOICE::controlStep(const float* params, const Controllers& controllers) {
    if (state == kIdle) return;
    const int ch = std::clamp(channel, 0, 15);
    const float attack = heldIn(params[kAttack], 0.0f, 1.0f);
    const float releaseTime = heldIn(params[kRelease], 0.0f, 1.0f);
    attackStep = 1.0f / (1000.0f * (8.0f * attack * attack * attack * controllers[kCC73][ch] + 0.01f));
    releaseStep =
        1.0f / (1000.0f * (8.0f * releaseTime * releaseTime * releaseTime * controllers[kCC72][ch] + 0.01f));

    switch (state) {
        case kAttacking:
            phase += attackStep;
            if (phase < 1.0f) {
                level = phase * volume;
            } else {
                phase = 0.0f;
                state = kSustaining;
                level = volume;
            }
            break;
        case kSustaining:
            level = volume;
            break;
        case kReleasing:
            phase += releaseStep;
            if (phase < 1.0f) {
                level = (1.0f - phase) * releaseLevel;
            } else {
                stop();
                level = 0.0f;
            }
            break;
        default:
            break;
    }

    const float cc11 = controllers[kCC11][ch];
    const float cc7 = controllers[kCC7][ch];
    gain = cc11 * cc11 * cc11 * cc11 * cc7 * cc7 * velocity * level / (4.0f - 3.0f * level);

    if (filterOn) {
        const float c = params[kCutoff] * controllers[kCC74][ch];
        const float r = params[kResonance] * controllers[kCC71][ch];
        filter.setCutOff(c * c * c * 22050.0f);
        filter.setResonance(r);
        filter.setAnalogness(0.3f * r);
    }
}

template <bool kReverse, bool kStereo, bool kCubic, bool kFilter>
long OS_VOICE::renderLoop(float** outputs, long offset, long count, float step, uint32_t& seed) {
    // A host rate of 0 or NaN leaves no step to play with.
    if (!(step > 0.0f && step < 1e30f) || !playable(sample)) return 0;
    const long frames = sample->info.frames;
    const double F = static_cast<float>(frames);
    const int16_t* left = sample->data;
    const int16_t* right = left + frames + 3;
    // Direct routines advance one frame per output frame, so their runs are counted in frames too.
    const double advance = kCubic ? step : 1.0;

    const float target = gain > 0.0f ? gain : 0.0f;
    const float smoothing = 0.005f * step;
    float g = smoothGain;
    double pos = position;
    float* out0 = outputs[0] + offset;
    float* out1 = outputs[1] + offset;
    long remaining = count;
    uint32_t noise = seed;
    CFilter::Runner filterRun(filter);

    while (remaining > 0) {
        double edge1, edge2;
        long run;
        if (!kReverse) {
            edge1 = dataEnd + (pos >= dataEnd ? F : 0.0);
            run = framesTo((edge1 - pos) / advance, remaining);
            edge2 = loopEnd + (pos >= loopEnd ? F : 0.0);
            run = std::min(run, framesTo((edge2 - pos) / advance, remaining));
        } else {
            edge1 = dataEnd - (pos <= dataEnd ? F : 0.0);
            run = framesTo((pos - edge1) / advance, remaining);
            edge2 = loopEnd - (pos <= loopEnd ? F : 0.0);
            run = std::min(run, framesTo((pos - edge2) / advance, remaining));
        }
        // A run that reaches no edge would never end the block.
        if (run <= 0) {
            stop();
            break;
        }

        for (long i = 0; i < run; ++i) {
            float l = kCubic ? readCubic(left, pos, frames) : readDirect(left, pos, frames);
            float r = 0.0f;
            if (kStereo) r = kCubic ? readCubic(right, pos, frames) : readDirect(right, pos, frames);
            l *= g;
            r *= g;
            if (kFilter) {
                if (kStereo)
                    filterRun.processStereo(&l, &r, noise);
                else
                    filterRun.processMono(&l, noise);
            }
            out0[i] += l;
            out1[i] += kStereo ? r : l;
            g = g + smoothing * (target - g);
            pos += kReverse ? -advance : advance;
        }
        out0 += run;
        out1 += run;
        remaining -= run;

        bool ended = false;
        if (!kReverse) {
            if (pos >= edge2) {
                pos -= edge2 - loopStart;
                ended = oneShot;
            }
            if (pos >= edge1) pos -= edge1 - dataStart;
        } else {
            if (pos <= edge2) {
                pos += loopStart - edge2;
                ended = oneShot;
            }
            if (pos <= edge1) pos += dataStart - edge1;
        }
        // A step longer than the whole sample can overshoot by more than one wrap.
        if (!(pos >= 0.0 && pos <= F)) pos = std::fmod(std::fmod(pos, F) + F, F);
        if (ended) {
            stop();
            break;
        }
    }
    smoothGain = g;
    position = pos;
    seed = noise;
    return count - remaining;
}

#define OS_VOICE_ROUTINE(name, reverse, stereo, cubic, filtered)               \
    void OS_VOICE::name(float** o, long off, long n, float st, uint32_t& sd) { \
        renderLoop<reverse, stereo, cubic, filtered>(o, off, n, st, sd);       \
    }
OS_VOICE_ROUTINE(processMonoDirectNoFilter, false, false, false, false)
OS_VOICE_ROUTINE(processMonoDirectFilter, false, false, false, true)
OS_VOICE_ROUTINE(processMonoCubicNoFilter, false, false, true, false)
OS_VOICE_ROUTINE(processMonoCubicFilter, false, false, true, true)
OS_VOICE_ROUTINE(processStereoDirectNoFilter, false, true, false, false)
OS_VOICE_ROUTINE(processStereoDirectFilter, false, true, false, true)
OS_VOICE_ROUTINE(processStereoCubicNoFilter, false, true, true, false)
OS_VOICE_ROUTINE(processStereoCubicFilter, false, true, true, true)
OS_VOICE_ROUTINE(processReverseMonoDirectNoFilter, true, false, false, false)
OS_VOICE_ROUTINE(processReverseMonoDirectFilter, true, false, false, true)
OS_VOICE_ROUTINE(processReverseMonoCubicNoFilter, true, false, true, false)
OS_VOICE_ROUTINE(processReverseMonoCubicFilter, true, false, true, true)
OS_VOICE_ROUTINE(processReverseStereoDirectNoFilter, true, true, false, false)
OS_VOICE_ROUTINE(processReverseStereoDirectFilter, true, true, false, true)
OS_VOICE_ROUTINE(processReverseStereoCubicNoFilter, true, true, true, false)
OS_VOICE_ROUTINE(processReverseStereoCubicFilter, true, true, true, true)
#undef OS_VOICE_ROUTINE

int OS_VOICE::routineIndex() const {
    for (int i = 0; i < 16; ++i)
        if (kRoutines[i] == render) return i;
    return 0;
}

long OS_VOICE::renderSource(float* left, float* right, long frames, float step) {
    float* outputs[2] = {left, right};
    uint32_t unused = 0;
    // The unfiltered routine of the same kind, into buffers of the voice's own.
    switch (routineIndex() & ~1) {
        case 0:
            return renderLoop<false, false, false, false>(outputs, 0, frames, step, unused);
        case 2:
            return renderLoop<false, false, true, false>(outputs, 0, frames, step, unused);
        case 4:
            return renderLoop<false, true, false, false>(outputs, 0, frames, step, unused);
        case 6:
            return renderLoop<false, true, true, false>(outputs, 0, frames, step, unused);
        case 8:
            return renderLoop<true, false, false, false>(outputs, 0, frames, step, unused);
        case 10:
            return renderLoop<true, false, true, false>(outputs, 0, frames, step, unused);
        case 12:
            return renderLoop<true, true, false, false>(outputs, 0, frames, step, unused);
        default:
            return renderLoop<true, true, true, false>(outputs, 0, frames, step, unused);
    }
}

OS_VOICE* getVoice(OS_VOICE* voices, int count) {
    if (count <= 0) return nullptr;
    int choice = 0;
    while (choice < count && voices[choice].held)
        ++choice;
    if (choice == count) choice = 0;
    for (int q = choice + 1; q < count; ++q) {
        if (voices[q].state < voices[choice].state || voices[q].phase > voices[choice].phase) choice = q;
    }
    return &voices[choice];
}

void releaseNote(OS_VOICE* voices, int count, int32_t note) {
    for (int v = 0; v < count; ++v) {
        if (voices[v].held && voices[v].note == note) {
            voices[v].release();
            return;
        }
    }
}
