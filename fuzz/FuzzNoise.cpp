// The ".fnn" body reader; an accepted body gives finite noise grids at any time.

#include <cmath>

#include "fuzz/FuzzInput.h"
#include "synth/engine/sound/NoiseFrame.h"
#include "synth/engine/sound/NoiseSpectrum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoiseSpectrum* spectrum = new NoiseSpectrum;
    static NoiseSpectrum* again = new NoiseSpectrum;
    DataStream stream;
    openInput(stream, data, size);
    const bool ok = spectrum->read(stream);
    stream.close();
    if (!ok) return 0;
    float work[NoiseFrame::kBins];
    for (int i = 0; i <= spectrum->count(); ++i) {
        for (float t : {spectrum->timeAt(i), spectrum->timeAt(i) + 0.001f, 0.05f, 1.0f}) {
            const float* grid = spectrum->gridAt(t, work);
            for (int k = 0; k < NoiseFrame::kBins; ++k) {
                if (!std::isfinite(grid[k])) finding("a noise grid holds a number that is not finite");
            }
        }
    }
    expectRoundTrip(*spectrum, *again);
    return 0;
}
