#pragma once

class HarmonicSpectrum;
class NoiseSpectrum;
class Voice;

// A sound made from numbers instead of a recording, for demo instruments and tests: partials at
// exact ratios h with amplitude h^-slope (even partials times evenLevel) under an
// attack-decay-sustain-release envelope, plus optional noise of a flat band below noiseCutoff
// that follows the same envelope. The result is already tidy (starts and ends silent), so
// Voice::prepare leaves it as it is.
//
// Threads: user-interface side (it edits zone spectra); hold the engine's edit lock.
struct SyntheticSound {
    float basePitch = 261.63f;  // Hz
    int partials = 16;          // 1..64
    float slope = 1.0f;
    float evenLevel = 1.0f;
    float level = 0.5f;    // peak amplitude of partial 1
    float attack = 0.02f;  // seconds, from the start point
    float decay = 0.3f;
    float sustainLevel = 0.6f;  // of the peak
    float sustainTime = 1.5f;   // seconds held after the decay
    float release = 0.4f;
    float noiseLevel = 0.0f;   // band level; 0 gives no noise frames
    float noiseCutoff = 0.5f;  // band position 0..1 (0..22050 Hz)

    // Fills one zone pair of spectra (cleared first).
    void fillZone(HarmonicSpectrum& harmonics, NoiseSpectrum& noise) const;
    // Gives the slot multisamples (1..8) an octave apart from basePitch up, both layers, the
    // soft layer at softness times the level; sets counts and the name, then prepares.
    void fillVoice(Voice& voice, int multisamples, float softness = 0.5f,
                   const char* name = "Synthetic") const;
};
