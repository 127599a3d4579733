// The instrument file (".fni") reader; an accepted file whose parameters all lie in 0..1 plays
// finite sound.

#include <cmath>
#include <memory>

#include "fuzz/FuzzInput.h"
#include "synth/engine/SynthEngine.h"

namespace {

std::unique_ptr<SynthEngine> makeEngine() {
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(44100.0f);
    engine->setTempo(120.0f, 0.0f);
    engine->resume();
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<SynthEngine> engine = makeEngine();
    DataStream stream;
    openInput(stream, data, size);
    const bool ok = engine->readInstrument(stream);
    stream.close();
    if (!ok) return 0;
    // Values outside 0..1 are the host path's to hold in range; within it nothing may break.
    bool inRange = true;
    for (int i = 0; i < SynthEngine::kNumHostParameters; ++i) {
        const float v = engine->getParameter(i, true);
        if (!std::isfinite(v)) finding("a loaded parameter is not finite");
        inRange = inRange && v >= 0.0f && v <= 1.0f;
    }
    static float left[256], right[256];
    const uint8_t on[3] = {0x90, 60, 100}, off[3] = {0x80, 60, 0};
    engine->queueMidiEvent(on, 3, 0);
    bool finite = true;
    for (int block = 0; block < 4; ++block) {
        if (block == 3) engine->queueMidiEvent(off, 3, 10);
        engine->process(left, right, 256);
        for (int i = 0; i < 256; ++i)
            finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
    }
    if (!finite && inRange)
        finding("a loaded instrument with every parameter in range plays samples that are not finite");
    engine->suspend();
    if (!finite)
        engine = makeEngine();  // its effects may hold NaN; the next input starts clean
    else
        engine->resume();
    return 0;
}
