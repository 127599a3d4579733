// The ".fnh" body reader; an accepted body evaluates to finite amplitudes and ratios.

#include <cmath>

#include "fuzz/FuzzInput.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/HarmonicSpectrum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HarmonicSpectrum* spectrum = new HarmonicSpectrum;
    static HarmonicSpectrum* again = new HarmonicSpectrum;
    DataStream stream;
    openInput(stream, data, size);
    const bool ok = spectrum->read(stream);
    stream.close();
    if (!ok) return 0;
    if (!std::isfinite(spectrum->basePitch())) finding("base pitch not finite");
    for (int h = 1; h <= HarmonicSpectrum::kPartials; ++h) {
        for (float t : {0.0f, 0.01f, 0.5f, 2.0f, 100.0f}) {
            if (!std::isfinite(spectrum->amplitudeCurve(h)->valueAt(t)) ||
                !std::isfinite(spectrum->frequencyCurve(h)->valueAt(t)))
                finding("a partial evaluates to a number that is not finite");
        }
    }
    expectRoundTrip(*spectrum, *again);
    return 0;
}
