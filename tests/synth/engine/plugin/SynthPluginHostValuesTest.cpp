#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "support/synth/EngineFixtures.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/plugin/SynthPlugin.h"

namespace {

using E = SynthEngine;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kBlock = 256;
// Far above anything the sound below reaches with in-range settings (about 0.15).
constexpr float kLoud = 2.0f;
// What a host buffer holds before the plug-in writes it.
constexpr float kUnwritten = 12345.0f;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Played {
    bool finite = true;
    bool written = true;
    float peak = 0.0f;
};

// A plug-in as a host drives it, every effect of the chain on and one note
// held, with its harmonics and noise.
class HeldNote {
public:
    explicit HeldNote(float rate = 44100.0f) {
        plugin_.setSampleRate(rate);
        fillSlots(*plugin_.engine(), 4, 0.05f);
        plugin_.engine()->seedNoise(3);
        plugin_.resume();
        for (int p : {E::DistortionOn, E::ChorusOn, E::DelayOn, E::ReverbOn})
            plugin_.setParameter(p, 1.0f);
        plugin_.setParameter(E::Distortion, 0.3f);
        const uint8_t on[3] = {0x90, 60, 100};
        plugin_.engine()->receiveMidi(on, 3, 0);
    }

    SynthPlugin& plugin() { return plugin_; }

    Played play(int blocks) {
        Played played;
        std::vector<float> left(kBlock), right(kBlock);
        float* outputs[2] = {left.data(), right.data()};
        for (int b = 0; b < blocks; ++b) {
            std::fill(left.begin(), left.end(), kUnwritten);
            std::fill(right.begin(), right.end(), kUnwritten);
            plugin_.processReplacing(nullptr, outputs, kBlock);
            for (const std::vector<float>* channel : {&left, &right}) {
                for (float x : *channel) {
                    played.finite = played.finite && std::isfinite(x);
                    played.written = played.written && x != kUnwritten;
                    if (std::isfinite(x)) played.peak = std::max(played.peak, std::fabs(x));
                }
            }
        }
        return played;
    }

private:
    SynthPlugin plugin_{hostCallback};
};

// Values no host should send, each set once on a parameter, played, and then
// taken back: the output stays finite and of a level the sound can have, and
// once the value is gone the chain (reverb, delay, noise) sounds as before.
TEST(SynthPluginHostValues, HostileValuesOnEveryParameterPlayFiniteAndLeaveNoDamage) {
    const float hostile[] = {kInf, -kInf, FLT_MAX, -FLT_MAX, 1e30f, -1e30f, kNaN};
    for (int index = 0; index < E::kNumHostParameters; ++index) {
        SCOPED_TRACE(testing::Message() << "parameter " << index);
        HeldNote note;
        note.play(2);
        const float kept = note.plugin().getParameter(index);
        for (float value : hostile) {
            SCOPED_TRACE(value);
            note.plugin().setParameter(index, value);
            const float held = note.plugin().getParameter(index);
            const SynthParameters::Range range = SynthParameters::range(index);
            EXPECT_TRUE(held >= range.lo && held <= range.hi) << held;
            const Played during = note.play(2);
            EXPECT_TRUE(during.finite);
            EXPECT_LT(during.peak, kLoud);
            note.plugin().setParameter(index, kept);
            const Played after = note.play(2);
            EXPECT_TRUE(after.finite);
            EXPECT_LT(after.peak, kLoud);
        }
        const Played recovered = note.play(4);
        EXPECT_TRUE(recovered.finite);
        EXPECT_GT(recovered.peak, 1e-3f);
        EXPECT_LT(recovered.peak, kLoud);
    }
}

// Rates outside what audio interfaces run at are ignored and the last good
// one kept; at every rate taken, every output sample is written and finite
// (the chorus once left the right side unwritten below about 14 Hz).
TEST(SynthPluginHostValues, SampleRatesOutsideWhatHostsUseAreIgnored) {
    const float ignored[] = {kNaN,   kInf,  -kInf,   0.0f,      -44100.0f, FLT_MIN,
                             1e-40f, 14.0f, 7999.0f, 768001.0f, 1.07e9f,   FLT_MAX};
    for (float rate : ignored) {
        SCOPED_TRACE(rate);
        HeldNote note(48000.0f);
        note.plugin().suspend();
        note.plugin().setSampleRate(rate);
        note.plugin().resume();
        EXPECT_EQ(note.plugin().getSampleRate(), 48000.0f);
        EXPECT_EQ(note.plugin().engine()->sampleRate(), 48000.0f);
        const Played played = note.play(3);
        EXPECT_TRUE(played.finite);
        EXPECT_TRUE(played.written);
    }
    for (float rate : {8000.0f, 22050.0f, 96000.0f, 384000.0f, 768000.0f}) {
        SCOPED_TRACE(rate);
        HeldNote note(rate);
        EXPECT_EQ(note.plugin().getSampleRate(), rate);
        EXPECT_EQ(note.plugin().engine()->sampleRate(), rate);
        const Played played = note.play(3);
        EXPECT_TRUE(played.finite);
        EXPECT_TRUE(played.written);
        EXPECT_GT(played.peak, 1e-3f);
        EXPECT_LT(played.peak, kLoud);
    }
}

}  // namespace
