#pragma once

#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/VoiceFixtures.h"

// A playable instrument file (".fni"), field by field: default parameters with the morph and
// formant curves switched on (so damage to any curve shows), and four slots of one two-zone voice
// whose noise sounds.
struct InstrumentFile {
    struct Curve {
        std::vector<float> positions, values;
    };
    enum CurveIndex { HarmX, HarmY, Formant, Envelope, NoiseX, NoiseY, AmpX, AmpY, kCurves };

    std::vector<float> values;
    Curve curves[kCurves];
    VoiceHeader header;
    std::vector<ZoneFields> zones;

    InstrumentFile();
    ByteBuilder bytes() const;
};
