#pragma once
// A synth unit opened through its component entry by the development host, with a unit class that
// records what reaches the plug-in part.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/au/AudioUnitCalls.h"
#include "synth/auadapter/CVST2AUPlugin.h"
#include "synth/auadapter/CVST2AUView.h"
#include "tools/auhost/AuHost.h"

// Records the plug-in calls the tests look for, then does what the unit does.
class RecordingUnit : public CVST2AUPlugin {
public:
    using CVST2AUPlugin::CVST2AUPlugin;

    VstInt32 processEvents(VstEvents* events) override {
        for (VstInt32 i = 0; i < events->numEvents; ++i)
            received.push_back(*reinterpret_cast<VstMidiEvent*>(events->events[i]));
        ++eventCalls;
        return CVST2AUPlugin::processEvents(events);
    }
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
        ++renders;
        CVST2AUPlugin::processReplacing(inputs, outputs, frames);
    }
    void setSampleRate(float rate) override {
        ++rateCalls;
        CVST2AUPlugin::setSampleRate(rate);
    }
    void outputConnected(VstInt32 index, bool state) override { connectedOutputs.push_back({index, state}); }
    void setParameter(VstInt32 index, float value) override {
        ++parameterSets;
        CVST2AUPlugin::setParameter(index, value);
    }

    std::vector<VstMidiEvent> received;
    std::vector<std::pair<VstInt32, bool>> connectedOutputs;
    int eventCalls = 0;
    std::atomic<int> renders{0};
    int rateCalls = 0;
    int parameterSets = 0;
};

inline OSStatus recordingUnitEntry(ComponentParameters* params, void* storage) {
    return ComponentEntryPoint<RecordingUnit>::Dispatch(params, storage);
}
inline OSStatus viewEntry(ComponentParameters* params, void* storage) {
    return ComponentEntryPoint<CVST2AUView>::Dispatch(params, storage);
}

class AuUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.useEntries(recordingUnitEntry, viewEntry);
        std::string error;
        ASSERT_TRUE(host.open(&error)) << error;
    }

    AudioUnit unit() { return host.unit(); }
    RecordingUnit& plugin() { return *static_cast<RecordingUnit*>(GetComponentInstanceStorage(unit())); }
    // The plug-in part as the view finds it.
    AudioEffectX* effect() {
        AudioEffectX* e = nullptr;
        uint32_t size = sizeof e;
        EXPECT_EQ(AudioUnitGetProperty(unit(), CVST2AUPlugin::kVST2AUProperty_Effect, kAudioUnitScope_Global,
                                       0, &e, &size),
                  noErr);
        return e;
    }
    AudioStreamBasicDescription outputFormat() {
        AudioStreamBasicDescription f{};
        uint32_t size = sizeof f;
        EXPECT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &f,
                                       &size),
                  noErr);
        return f;
    }
    OSStatus setFormat(AudioUnitScope scope, const AudioStreamBasicDescription& f) {
        return AudioUnitSetProperty(unit(), kAudioUnitProperty_StreamFormat, scope, 0, &f, sizeof f);
    }
    float parameter(AudioUnitParameterID id) {
        float v = -1.0f;
        EXPECT_EQ(AudioUnitGetParameter(unit(), id, kAudioUnitScope_Global, 0, &v), noErr);
        return v;
    }
    // Renders frames at sampleTime; the left and right peaks.
    std::pair<float, float> renderPeaks(double sampleTime, uint32_t frames) {
        std::vector<float> left(frames), right(frames);
        EXPECT_EQ(host.renderBlock(sampleTime, frames, left.data(), right.data()), noErr);
        float l = 0, r = 0;
        for (uint32_t i = 0; i < frames; ++i) {
            l = std::max(l, std::fabs(left[i]));
            r = std::max(r, std::fabs(right[i]));
        }
        return {l, r};
    }

    AuHost host;
};
