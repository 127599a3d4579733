// The instrument file ".fni": the name, the 173 host parameters, the four slots and the engine's
// curves. See SynthEngine.h for the threading of a load.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/Voice.h"

namespace {

constexpr int32_t kNoAmpMorphVersion = 65537;
constexpr int32_t kOldDefaultsVersion = 65538;
constexpr int32_t kNoFormantVersion = 65539;

// Everything a file holds, parsed and checked before the engine sees any of it.
struct ParsedInstrument {
    int32_t version = 0;
    char name[SynthEngine::kNameSize] = {};
    float values[SynthEngine::kNumHostParameters] = {};
    BreakpointCurve harmX, harmY, noiseX, noiseY, ampX, ampY;
    BreakpointCurve formant;
    BreakpointCurve envelope;
    std::unique_ptr<Voice> slots[SynthEngine::kNumSlots];
};

bool readValues(DataStream& stream, ParsedInstrument& out) {
    const int32_t count = stream.readInt();
    if (stream.failed()) return false;
    // A count the file cannot hold is corrupt, not a reason to read past the data.
    if (count > SynthEngine::kNumHostParameters && static_cast<int64_t>(count) * 4 > stream.remaining())
        return false;
    const int32_t stored =
        count < SynthEngine::kNumHostParameters ? (count > 0 ? count : 0) : SynthEngine::kNumHostParameters;
    for (int32_t i = 0; i < stored; ++i)
        out.values[i] = SynthParameters::fromStored(i, stream.readFloat());
    for (int32_t i = stored; i < SynthEngine::kNumHostParameters; ++i)
        out.values[i] = 0.0f;
    for (int32_t i = SynthEngine::kNumHostParameters; i < count; ++i)
        stream.readFloat();
    return !stream.failed();
}

// The fix-ups that older versions get, on the values as the file set them.
void applyVersionFixUps(ParsedInstrument& p) {
    float* v = p.values;
    if (p.version == kNoAmpMorphVersion) {
        v[SynthEngine::Stretch] = 0.5f;
        v[SynthEngine::MorphAmpX] = v[SynthEngine::MorphHarmX];
        v[SynthEngine::MorphAmpY] = v[SynthEngine::MorphHarmY];
    }
    if (p.version <= kOldDefaultsVersion) {
        v[SynthEngine::VelocitySens] = 1.0f;
        v[SynthEngine::LoopSync2] = 1.0f;
        v[SynthEngine::LoopSync1] = 1.0f;
        if (v[SynthEngine::PortamentoOn] < 0.5f) v[SynthEngine::PortamentoRate] = 0.0f;
    }
    if (p.version <= kNoFormantVersion) v[SynthEngine::FormantFreq] = 0.5f;
    // A load always ends with the sustain pedal up.
    v[SynthEngine::SustainOn] = 0.0f;
}

bool parseInstrument(DataStream& stream, ParsedInstrument& p, const float slotRates[4]) {
    p.version = stream.readInt();
    if (stream.failed()) return false;
    // The name field holds 63 characters; a longer name fails the load.
    if (!stream.readString(p.name)) return false;
    if (!readValues(stream, p)) return false;
    applyVersionFixUps(p);

    if (!p.harmX.read(stream) || !p.harmY.read(stream)) return false;
    for (int s = 0; s < SynthEngine::kNumSlots; ++s) {
        p.slots[s] = std::make_unique<Voice>();
        p.slots[s]->setSampleRate(slotRates[s]);
        if (!p.slots[s]->read(stream)) return false;
    }
    if (!p.formant.read(stream)) return false;
    p.formant.forceZeroEnds();
    if (p.version < SynthEngine::kInstrumentVersion) {
        p.envelope.clear();
    } else if (!p.envelope.read(stream)) {
        return false;
    }

    // Two int32 and three strings, ignored; only the morph curves after them may be missing.
    stream.readInt();
    stream.readInt();
    for (int i = 0; i < 3; ++i)
        stream.skipString();
    if (stream.failed()) return false;
    if (stream.remaining() < 1) {
        p.noiseX.copyFrom(p.harmX);
        p.noiseY.copyFrom(p.harmY);
    } else if (!p.noiseX.read(stream) || !p.noiseY.read(stream)) {
        return false;
    }
    if (stream.remaining() < 1) {
        p.ampX.copyFrom(p.harmX);
        p.ampY.copyFrom(p.harmY);
    } else if (!p.ampX.read(stream) || !p.ampY.read(stream)) {
        return false;
    }
    // Curve values that are not finite numbers, or absurdly large, rest at 0 like an empty curve.
    for (BreakpointCurve* c :
         {&p.harmX, &p.harmY, &p.noiseX, &p.noiseY, &p.ampX, &p.ampY, &p.formant, &p.envelope})
        c->limitValues();
    return !stream.failed();
}

}  // namespace

void SynthEngine::setInstrumentName(const char* name) {
    const char* text = name ? name : "";
    const size_t n = strnlen(text, kNameSize - 1);
    std::memmove(name_, text, n);
    std::memset(name_ + n, 0, kNameSize - n);
}

bool SynthEngine::writeInstrument(DataStream& stream) {
    char name[kNameSize];
    float values[kNumHostParameters];
    {
        // Releasing the pedal reaches the notes; the snapshot keeps the audio thread's
        // stored controller changes from tearing the values.
        std::lock_guard<SpinLock> lock(editLock_);
        setParameter(SustainOn, 0.0f, true);
        std::memcpy(name, name_, sizeof name);
        std::memcpy(values, base_, sizeof values);
    }
    name[kNameSize - 1] = '\0';

    stream.writeInt(kInstrumentVersion);
    stream.writeString(name);
    stream.writeInt(kNumHostParameters);
    for (float v : values)
        stream.writeFloat(v);
    // Slots and curves change only on this (the user-interface) thread, so they need no lock.
    if (!morphCurves_[HarmXCurve].write(stream) || !morphCurves_[HarmYCurve].write(stream)) return false;
    for (int s = 0; s < kNumSlots; ++s) {
        if (!slots_[s].write(stream)) return false;
    }
    if (!formantCurve_.write(stream) || !envelopeCurve_.write(stream)) return false;
    stream.writeInt(0);
    stream.writeInt(0);
    for (int i = 0; i < 3; ++i)
        stream.writeString("");
    for (int c : {NoiseXCurve, NoiseYCurve, AmpXCurve, AmpYCurve}) {
        if (!morphCurves_[c].write(stream)) return false;
    }
    return !stream.failed();
}

bool SynthEngine::readInstrument(DataStream& stream) {
    float rates[kNumSlots];
    {
        std::lock_guard<SpinLock> lock(editLock_);
        for (int s = 0; s < kNumSlots; ++s)
            rates[s] = slots_[s].sampleRate();
    }

    // Parse and prepare everything outside the lock; a bad file leaves the engine as it was.
    auto parsed = std::make_unique<ParsedInstrument>();
    if (!parseInstrument(stream, *parsed, rates)) return false;

    {
        std::lock_guard<SpinLock> lock(editLock_);
        setInstrumentName(parsed->name);
        for (int32_t i = 0; i < kNumHostParameters; ++i)
            setParameter(i, parsed->values[i], true);
        // The slot records set the multisample counts after the parameters did, as in the file.
        for (int s = 0; s < kNumSlots; ++s)
            slots_[s].swapContent(*parsed->slots[s]);
        publishSlotBrightness();
        morphCurves_[HarmXCurve].copyFrom(parsed->harmX);
        morphCurves_[HarmYCurve].copyFrom(parsed->harmY);
        morphCurves_[NoiseXCurve].copyFrom(parsed->noiseX);
        morphCurves_[NoiseYCurve].copyFrom(parsed->noiseY);
        morphCurves_[AmpXCurve].copyFrom(parsed->ampX);
        morphCurves_[AmpYCurve].copyFrom(parsed->ampY);
        formantCurve_.copyFrom(parsed->formant);
        envelopeCurve_.copyFrom(parsed->envelope);
        setParameter(SustainOn, 0.0f, true);
        requestReapply();
    }
    // The old slot content (now in parsed) is freed here, outside the lock.
    return true;
}
