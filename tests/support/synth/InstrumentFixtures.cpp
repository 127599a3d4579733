#include "support/synth/InstrumentFixtures.h"

#include "synth/engine/SynthEngine.h"

InstrumentFile::InstrumentFile()
    : curves{{{0.0f, 1.0f}, {0.2f, 0.8f}},
             {{0.0f, 1.0f}, {0.3f, 0.6f}},
             {{0.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.0f}},
             {{0.0f, 0.5f, 2.0f}, {0.0f, 1.0f, 0.3f}},
             {{0.0f, 1.0f}, {0.4f, 0.5f}},
             {{0.0f}, {0.5f}},
             {{0.0f, 1.0f}, {0.1f, 0.9f}},
             {{0.5f}, {0.5f}}} {
    for (int i = 0; i < SynthEngine::kNumHostParameters; ++i)
        values.push_back(SynthEngine::defaultValue(i));
    values[SynthEngine::EnvelopeMorphOn] = 1.0f;
    values[SynthEngine::FormantFilterOn] = 1.0f;
    header.multisamples = 1;
    header.layers = 2;
    zones = {tidyZone(261.63f, 0), tidyZone(261.63f, 1)};
    for (ZoneFields& z : zones)
        z.noiseBands[1] = {{0.0f, 0.0f}, {0.3f, 0.2f}, {0.9f, 0.1f}};
}

ByteBuilder InstrumentFile::bytes() const {
    auto curve = [this](ByteBuilder& b, int c) { b.curve(curves[c].positions, curves[c].values); };
    ByteBuilder b;
    b.int32(SynthEngine::kInstrumentVersion).string("Damaged").int32(static_cast<int32_t>(values.size()));
    for (float v : values)
        b.float32(v);
    curve(b, HarmX);
    curve(b, HarmY);
    const ByteBuilder voice = voiceBytes(header, zones);
    for (int s = 0; s < SynthEngine::kNumSlots; ++s)
        b.append(voice);
    curve(b, Formant);
    curve(b, Envelope);
    b.int32(0).int32(0).string("").string("").string("");
    for (int c = NoiseX; c < kCurves; ++c)
        curve(b, c);
    return b;
}
