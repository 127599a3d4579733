#include "platform/mpex2/Mpex2.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

using RubberBand::RubberBandStretcher;

// Input handed to the library per call; its buffers hold kMpex2MaxFrames, and asking for half of
// that leaves room for what one chunk can produce at ratios up to 2.
constexpr unsigned long kChunk = 4096;
constexpr uint32_t kMagic = 0x4d505832;
constexpr long kMaxChannels = 8;

// Offline: study the whole source, produce, drain what is left. Streaming, when the source's length
// was never given: no study pass, the library's own delay padded in front and cut from the output.
enum Phase : uint32_t { kFresh = 0, kStudy, kProduce, kDrain, kDone, kStream };

// Lives in the caller's zeroed block: all zero is "not started".
struct State {
    uint32_t magic;
    Phase phase;
    RubberBandStretcher* stretcher;
    unsigned long sourceFrames;
    unsigned long delayLeft;  // streaming: leading output frames still to drop
};

const float kSilence[kChunk] = {};

RubberBandStretcher::Options optionsFor(double pitchFactor, double thirdFactor, long mode, bool streaming) {
    RubberBandStretcher::Options options =
        (streaming ? RubberBandStretcher::OptionProcessRealTime : RubberBandStretcher::OptionProcessOffline) |
        RubberBandStretcher::OptionThreadingNever | RubberBandStretcher::OptionChannelsTogether |
        RubberBandStretcher::OptionPitchHighQuality;
    if (mode == 3)
        options |= RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionTransientsCrisp |
                   RubberBandStretcher::OptionDetectorPercussive | RubberBandStretcher::OptionWindowShort;
    else
        options |= RubberBandStretcher::OptionEngineFiner | RubberBandStretcher::OptionWindowStandard;
    const bool undoesPitch = pitchFactor != 1.0 && std::fabs(thirdFactor * pitchFactor - 1.0) < 1e-4;
    if (undoesPitch) options |= RubberBandStretcher::OptionFormantPreserved;
    return options;
}

// The library is tuned for 8 to 192 kHz; the rate only shapes its windows.
size_t libraryRate(float sampleRate) {
    if (!(sampleRate >= 8000.0f)) return sampleRate > 0.0f ? 8000 : 44100;
    return static_cast<size_t>(std::min(sampleRate, 192000.0f));
}

bool usable(double timeRatio, double pitchFactor, long channels) {
    return std::isfinite(timeRatio) && timeRatio > 0.0 && std::isfinite(pitchFactor) && pitchFactor > 0.0 &&
           channels >= 1 && channels <= kMaxChannels;
}

void finish(State* s, unsigned long* position, long* count) {
    s->phase = kDone;
    *position = s->sourceFrames;
    *count = 0;
}

// Hands out at most one buffer of what the library has ready, less the delay still to drop.
long retrieveInto(State* s, float* const* buffers, long channels) {
    const int ready = s->stretcher->available();
    if (ready <= 0) return 0;
    long got = static_cast<long>(
        s->stretcher->retrieve(buffers, std::min<size_t>(static_cast<size_t>(ready), kMpex2MaxFrames)));
    const long drop =
        static_cast<long>(std::min<unsigned long>(s->delayLeft, static_cast<unsigned long>(got)));
    if (drop > 0) {
        for (long c = 0; c < channels; ++c)
            std::memmove(buffers[c], buffers[c] + drop, static_cast<size_t>(got - drop) * sizeof(float));
        s->delayLeft -= static_cast<unsigned long>(drop);
        got -= drop;
    }
    return got;
}

// The library's delay: silence in front of the source, and as many output frames cut.
void padStream(State* s, long channels) {
    const float* silence[kMaxChannels];
    std::fill(silence, silence + kMaxChannels, kSilence);
    for (size_t pad = s->stretcher->getPreferredStartPad(); pad > 0;) {
        const size_t n = std::min<size_t>(pad, kChunk);
        s->stretcher->process(silence, n, false);
        pad -= n;
    }
    s->delayLeft = s->stretcher->getStartDelay();
}

}  // namespace

long getMpex2StructSize() {
    return sizeof(State);
}

long getMpex2OutputLatencyFrames(double, double, double, long, float) {
    return 0;
}

void mpex2SetSourceFrames(void* state, unsigned long frames) {
    if (state) static_cast<State*>(state)->sourceFrames = frames;
}

long mpex2(double timeRatio, double pitchFactor, double thirdFactor, long mode, float sampleRate,
           long channels, long, unsigned long* position, long* count, float* ch0, float* ch1, float* ch2,
           float* ch3, float* ch4, float* ch5, float* ch6, float* ch7, void* state) {
    if (!state || !position || !count) return 0;
    auto* s = static_cast<State*>(state);
    float* const buffers[kMaxChannels] = {ch0, ch1, ch2, ch3, ch4, ch5, ch6, ch7};

    if (s->phase == kFresh) {
        if (s->magic != 0 || !usable(timeRatio, pitchFactor, channels) ||
            std::any_of(buffers, buffers + channels, [](float* b) { return b == nullptr; })) {
            finish(s, position, count);
            return 0;
        }
        const bool streaming = s->sourceFrames == 0;
        try {
            s->stretcher = new RubberBandStretcher(libraryRate(sampleRate), static_cast<size_t>(channels),
                                                   optionsFor(pitchFactor, thirdFactor, mode, streaming),
                                                   timeRatio, pitchFactor);
            s->stretcher->setMaxProcessSize(kChunk);
            if (streaming) padStream(s, channels);
        } catch (...) {
            delete s->stretcher;
            s->stretcher = nullptr;
            finish(s, position, count);
            return 0;
        }
        s->magic = kMagic;
        s->phase = streaming ? kStream : kStudy;
    }
    if (s->magic != kMagic || s->phase == kDone) {
        finish(s, position, count);
        return 0;
    }
    if (s->phase == kStream) {
        // No end is known: the caller stops when it has what it wants, feeding silence past the source.
        const long given = std::clamp<long>(*count, 0, static_cast<long>(kChunk));
        long produced = 0;
        try {
            s->stretcher->process(buffers, static_cast<size_t>(given), false);
            produced = retrieveInto(s, buffers, channels);
        } catch (...) {
            finish(s, position, count);
            return 0;
        }
        *position += static_cast<unsigned long>(given);
        *count = s->stretcher->available() > 0 ? 0 : static_cast<long>(kChunk);
        return produced;
    }

    const unsigned long source = s->sourceFrames;
    const unsigned long at = std::min(*position, source);
    const unsigned long given =
        std::min<unsigned long>(std::clamp<long>(*count, 0, kMpex2MaxFrames), source - at);
    const bool last = at + given >= source;
    long produced = 0;
    try {
        switch (s->phase) {
            case kStudy:
                s->stretcher->study(buffers, given, last);
                if (last) {
                    s->phase = kProduce;
                    *position = 0;
                } else {
                    *position = at + given;
                }
                break;
            case kProduce:
                s->stretcher->process(buffers, given, last);
                *position = at + given;
                if (last) s->phase = kDrain;
                produced = retrieveInto(s, buffers, channels);
                break;
            case kDrain:
                produced = retrieveInto(s, buffers, channels);
                if (produced == 0 && s->stretcher->available() < 0) s->phase = kDone;
                break;
            default:
                break;
        }
    } catch (...) {
        finish(s, position, count);
        return 0;
    }
    // Fresh input only once what the library holds has been handed out.
    const bool holding = s->phase == kProduce && s->stretcher->available() > 0;
    if (s->phase == kStudy || (s->phase == kProduce && !holding))
        *count = static_cast<long>(std::min(kChunk, source - std::min(*position, source)));
    else
        *count = 0;
    if (s->phase == kDone) *position = source;
    return produced;
}

void mpex2Release(void* state) {
    if (!state) return;
    auto* s = static_cast<State*>(state);
    if (s->magic == kMagic) delete s->stretcher;
    std::memset(s, 0, sizeof *s);
}
