#pragma once

#include "platform/os/Random.h"
#include "synth/engine/dsp/InverseRealFFT.h"
#include "synth/engine/sound/NoiseFrame.h"

#include <cmath>
#include <cstdint>

// Lane l of a vector of generator states advances by l + 1 steps of Random::next's
// s -> 1103515245 s + 12345, that is s -> mul[l] s + add[l]; the vector phase draws use it.
struct GeneratorJumps {
    static constexpr int kLanes = 16;
    uint32_t mul[kLanes];
    uint32_t add[kLanes];

    static constexpr GeneratorJumps make() {
        GeneratorJumps j{};
        uint32_t mul = 1, add = 0;
        for (int l = 0; l < kLanes; ++l) {
            mul *= 1103515245u;
            add = add * 1103515245u + 12345u;
            j.mul[l] = mul;
            j.add[l] = add;
        }
        return j;
    }
};
inline constexpr GeneratorJumps kGeneratorJumps = GeneratorJumps::make();

// The mutable work data of noise synthesis: transform input and scratch, magnitudes, the morph
// target frame of a note's block and the pseudo-random generator. One per engine (hosts render
// instances on several threads), built with the engine, used by one audio thread at a time.
// The three transforms it points to are process-wide and immutable.
class NoiseScratch {
public:
    static constexpr int kInputSize = 1025;
    static constexpr int kMaxTransform = 1024;
    static constexpr int kPhases = 64;

    NoiseScratch() {
        const double pi = 4.0 * std::atan(1.0);
        for (int k = 0; k < kPhases; ++k) {
            const float angle = static_cast<float>(2.0 * pi * k / kPhases);
            phaseSin[k] = static_cast<float>(std::sin(static_cast<double>(angle)));
            phaseCos[k] = static_cast<float>(std::cos(static_cast<double>(angle)));
        }
        transform256 = InverseRealFFT::shared(256);
        transform512 = InverseRealFFT::shared(512);
        transform1024 = InverseRealFFT::shared(1024);
    }
    NoiseScratch(const NoiseScratch&) = delete;
    NoiseScratch& operator=(const NoiseScratch&) = delete;

    // Only slots 1..512 are ever written, so 0 and 513.. stay 0 as the transform layout needs.
    float input[kInputSize] = {};
    float transformScratch[kMaxTransform] = {};
    float magnitudes[NoiseFrame::kBins] = {};
    // The working grid of each of the four morph sources.
    float workGrids[4][NoiseFrame::kBins] = {};
    // (sin, cos) of 2 pi k / 64, the angle rounded to float first.
    float phaseSin[kPhases] = {};
    float phaseCos[kPhases] = {};
    // Receives the four-slot morph of each rendered noise frame.
    NoiseFrame frame;
    // Phase source of the noise; seed it for reproducible output.
    Random random;

    // The kernel of the transform and the frame loops: the widest of this CPU; tests set the
    // reference to compare.
    InverseRealFFT::Kernel kernel = InverseRealFFT::widest();

    const InverseRealFFT* transform256 = nullptr;
    const InverseRealFFT* transform512 = nullptr;
    const InverseRealFFT* transform1024 = nullptr;
};
