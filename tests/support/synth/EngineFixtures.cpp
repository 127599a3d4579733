#include "support/synth/EngineFixtures.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "synth/engine/sound/HarmonicSpectrum.h"
#include "synth/engine/sound/NoiseSpectrum.h"
#include "synth/engine/sound/SyntheticSound.h"
#include "synth/engine/sound/Voice.h"

void fillSlots(SynthEngine& engine, int partials, float noiseLevel) {
    std::lock_guard<SpinLock> lock(engine.editLock());
    for (int s = 0; s < SynthEngine::kNumSlots; ++s) {
        SyntheticSound sound;
        sound.basePitch = 261.63f;
        sound.partials = partials;
        sound.slope = 1.0f + 0.2f * s;
        sound.level = 0.3f;
        sound.noiseLevel = noiseLevel;
        sound.sustainTime = 4.0f;
        sound.fillVoice(*engine.getVoiceSlot(s), 1);
    }
}

void fillSteadySlots(SynthEngine& engine, int partials) {
    std::lock_guard<SpinLock> lock(engine.editLock());
    for (int s = 0; s < SynthEngine::kNumSlots; ++s) {
        Voice& voice = *engine.getVoiceSlot(s);
        voice.setMultisampleCount(1);
        voice.setLayerCount(2);
        for (int layer = 0; layer < 2; ++layer) {
            HarmonicSpectrum& h = voice.harmonicZone(0, layer);
            voice.noiseZone(0, layer).clear();
            h.clear();
            h.setBasePitch(261.63f);
            for (int k = 1; k <= partials; ++k) {
                const float level = 0.2f / static_cast<float>(k + s);
                h.amplitudeCurve(k)->addPoint(0.0f, level);
                h.amplitudeCurve(k)->addPoint(10.0f, level);
                h.frequencyCurve(k)->addPoint(0.0f, static_cast<float>(k));
                h.frequencyCurve(k)->addPoint(10.0f, static_cast<float>(k));
            }
            h.computeSum();
            h.duration();
        }
        voice.setSampleRate(voice.sampleRate());
        voice.prepare();
    }
}

std::unique_ptr<SynthEngine> makeEngine(const EngineSetup& setup) {
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(setup.sampleRate);
    engine->setTempo(setup.tempo, 0.0f);
    engine->setBarStartPosition(0.0f);
    if (setup.sound) fillSlots(*engine, setup.partials, setup.noiseLevel);
    engine->seedNoise(setup.noiseSeed);
    engine->resume();
    return engine;
}

StereoBuffer renderInBlocks(SynthEngine& engine, int64_t frames, const std::vector<int>& blockSizes,
                            const std::vector<TimedMidi>& events) {
    StereoBuffer out;
    out.left.assign(static_cast<size_t>(frames), 0.0f);
    out.right.assign(static_cast<size_t>(frames), 0.0f);
    int64_t position = 0;
    size_t block = 0;
    while (position < frames) {
        const int64_t size = std::min<int64_t>(blockSizes[block++ % blockSizes.size()], frames - position);
        for (const TimedMidi& e : events) {
            if (e.frame >= position && e.frame < position + size)
                engine.queueMidiEvent(e.bytes, 3, static_cast<int32_t>(e.frame - position));
        }
        engine.process(out.left.data() + position, out.right.data() + position, static_cast<int32_t>(size));
        position += size;
    }
    return out;
}

StereoBuffer renderBlock(SynthEngine& engine, int32_t frames) {
    StereoBuffer out;
    out.left.assign(static_cast<size_t>(frames), 0.0f);
    out.right.assign(static_cast<size_t>(frames), 0.0f);
    engine.process(out.left.data(), out.right.data(), frames);
    return out;
}

float peakOf(const std::vector<float>& samples, size_t from, size_t to) {
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}
