// The development host's Standard MIDI File reader.

#include <cmath>

#include "fuzz/FuzzInput.h"
#include "tools/vsthost/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MidiFile file;
    if (!file.parse(data, size)) return 0;
    for (const MidiFileEvent& e : file.events()) {
        if (!std::isfinite(e.seconds) || e.seconds < 0.0 || e.length < 1 || e.length > 3)
            finding("an accepted MIDI file has an event out of place");
    }
    return 0;
}
