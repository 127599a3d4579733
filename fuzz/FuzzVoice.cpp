// The voice record (".fnv") reader.

#include "fuzz/FuzzInput.h"
#include "synth/engine/sound/Voice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Voice* voice = [] {
        auto* v = new Voice;
        v->setSampleRate(44100.0f);
        return v;
    }();
    static Voice* again = new Voice;
    DataStream stream;
    openInput(stream, data, size);
    const bool ok = voice->read(stream);
    stream.close();
    if (ok) expectRoundTrip(*voice, *again);
    return 0;
}
