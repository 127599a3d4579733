#pragma once

// Offline time stretch and pitch shift for fitting a loop once, on the user-interface thread.
//
// The caller owns the state: it allocates getMpex2StructSize() bytes, zeroes them, tells the layer
// how long the source is (mpex2SetSourceFrames), then calls mpex2 until it has the output it wants,
// and calls mpex2Release before it frees the block. Every call of one fit passes the same factors.
//
// mpex2 works in place: it reads the *count input frames that each channel buffer holds (source
// frames from *position on) and writes the output frames it has into the same buffers, answering
// how many it wrote. Before returning it sets *position and *count to the input it wants next.
// Buffers hold 8192 floats: the answer and *count never exceed 8192. The layer first asks for the
// whole source once to study it (answering 0 frames), then rewinds to frame 0 and produces. It
// compensates its own delay, so the output latency is 0 and output frame n is source time
// n / timeRatio. Once everything is out it answers 0 and asks for nothing.
// A state that was only zeroed (no source length given) streams instead: no study pass, input in
// order from *position on, output for as long as the caller goes on feeding it (silence past the
// source's end flushes the tail).
//
// mode 1: the highest quality the library offers; mode 3: transients kept crisp; any other mode is
// taken as mode 1. thirdFactor = 1 / pitchFactor keeps the formants where the pitch moves them.

constexpr long kMpex2MaxFrames = 8192;

long getMpex2StructSize();
long getMpex2OutputLatencyFrames(double timeRatio, double pitchFactor, double thirdFactor, long mode,
                                 float sampleRate);
void mpex2SetSourceFrames(void* state, unsigned long frames);
long mpex2(double timeRatio, double pitchFactor, double thirdFactor, long mode, float sampleRate,
           long channels, long one, unsigned long* position, long* count, float* ch0, float* ch1, float* ch2,
           float* ch3, float* ch4, float* ch5, float* ch6, float* ch7, void* state);
void mpex2Release(void* state);
