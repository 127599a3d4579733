#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "support/synth/EngineFixtures.h"
#include "synth/auadapter/AuUnitFixture.h"
#include "synth/auadapter/CVST2AUPluginInfo.h"
#include "synth/auadapter/NullAudioMaster.h"
#include "synth/engine/SynthEngine.h"

namespace {

AudioStreamBasicDescription stereoFloat(double rate) {
    return AudioStreamBasicDescription{rate, kAudioFormatLinearPCM, 43, 4, 1, 4, 2, 32, 0};
}

}  // namespace

TEST(CVST2AUPluginInfo, DescribesTheSynth) {
    const CVST2AUPluginInfo& info = gPluginInfo();
    EXPECT_EQ(info.numInputs(), 0);
    EXPECT_EQ(info.numOutputs(), 2);
    EXPECT_EQ(info.numParameters(), 173);
    EXPECT_EQ(info.numPrograms(), 1);
    EXPECT_TRUE(info.canProcessReplacing());
    EXPECT_FALSE(info.programsAreChunks());
    ASSERT_EQ(CFArrayGetCount(info.presets()), 1);
    const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(info.presets(), 0));
    EXPECT_EQ(preset->presetNumber, 0);
    EXPECT_EQ(cf::stringText(preset->presetName), "Init 1");

    SynthPlugin plugin(NullAudioMaster);
    ASSERT_EQ(CFArrayGetCount(info.parameterNames()), 173);
    for (int32_t i = 0; i < 173; ++i) {
        char name[256] = {};
        plugin.getParameterName(i, name);
        EXPECT_EQ(cf::stringText(info.parameterName(i)), name) << i;
    }
    EXPECT_EQ(cf::stringText(info.parameterName(0)), "MasterDetune");
    EXPECT_EQ(info.parameterName(173), nullptr);
    EXPECT_EQ(info.preset(1), nullptr);
}

TEST_F(AuUnitTest, OpensWithOneStereoOutputAtTheDefaultRate) {
    uint32_t count = 9, size = sizeof count;
    EXPECT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, &count,
                                   &size),
              noErr);
    EXPECT_EQ(count, 1u);
    AudioUnitGetProperty(unit(), kAudioUnitProperty_ElementCount, kAudioUnitScope_Input, 0, &count, &size);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(outputFormat(), stereoFloat(44100.0));
    EXPECT_EQ(plugin().getSampleRate(), 44100.0f);
    uint32_t frames = 0;
    size = sizeof frames;
    AudioUnitGetProperty(unit(), kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                         &size);
    EXPECT_EQ(frames, 1024u);
    // The element count is fixed.
    EXPECT_EQ(AudioUnitSetProperty(unit(), kAudioUnitProperty_ElementCount, kAudioUnitScope_Output, 0, &count,
                                   sizeof count),
              kAudioUnitErr_PropertyNotWritable);
}

TEST_F(AuUnitTest, StreamFormatsAcceptedAndRefused) {
    struct Case {
        const char* name;
        AudioUnitScope scope;
        AudioStreamBasicDescription format;
        OSStatus status;
    };
    auto with = [](auto change) {
        AudioStreamBasicDescription f = stereoFloat(44100.0);
        change(f);
        return f;
    };
    const Case cases[] = {
        {"Stereo48k", kAudioUnitScope_Output, stereoFloat(48000.0), noErr},
        {"Mono", kAudioUnitScope_Output, with([](auto& f) { f.mChannelsPerFrame = 1; }), noErr},
        {"Interleaved", kAudioUnitScope_Output, with([](auto& f) { f.mFormatFlags = 11; }),
         kAudioUnitErr_FormatNotSupported},
        {"ThreeChannels", kAudioUnitScope_Output, with([](auto& f) { f.mChannelsPerFrame = 3; }),
         kAudioUnitErr_FormatNotSupported},
        {"Integer", kAudioUnitScope_Output,
         with([](auto& f) { f.mFormatFlags = 12, f.mBitsPerChannel = 16; }),
         kAudioUnitErr_FormatNotSupported},
        {"NotPcm", kAudioUnitScope_Output, with([](auto& f) { f.mFormatID = fourCC('a', 'a', 'c', ' '); }),
         kAudioUnitErr_FormatNotSupported},
        {"RateNotAFloat", kAudioUnitScope_Output, stereoFloat(44100.1),
         kAudioUnitErr_CannotDoInCurrentContext},
        {"NoInputElement", kAudioUnitScope_Input, stereoFloat(44100.0), kAudioUnitErr_InvalidElement},
        {"GlobalStereo", kAudioUnitScope_Global, stereoFloat(96000.0), noErr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setFormat(c.scope, c.format), c.status);
        if (c.status == noErr && c.scope != kAudioUnitScope_Input) {
            EXPECT_EQ(outputFormat().mSampleRate, c.format.mSampleRate);
            EXPECT_EQ(plugin().getSampleRate(), static_cast<float>(c.format.mSampleRate));
        }
    }
    // A refused rate stays with the plug-in, as it was given; the unit keeps its own.
    EXPECT_EQ(plugin().getSampleRate(), 96000.0f);
}

TEST_F(AuUnitTest, SampleRateReachesThePluginOnlyOnARealChange) {
    const double rate = 48000.0;
    const int before = plugin().rateCalls;
    ASSERT_EQ(host.setSampleRate(rate), noErr);
    ASSERT_EQ(host.setSampleRate(rate), noErr);
    EXPECT_EQ(plugin().rateCalls, before + 1);
    ASSERT_EQ(host.initialize(), noErr);
    EXPECT_EQ(plugin().getSampleRate(), 48000.0f);
    EXPECT_EQ(outputFormat().mSampleRate, 48000.0);
    EXPECT_EQ(plugin().updateSampleRate(), 48000.0);
}

TEST_F(AuUnitTest, InitializeRunsTheIdleTimerUntilCleanup) {
    ASSERT_EQ(host.initialize(), noErr);
    const std::vector<std::pair<VstInt32, bool>> bothConnected{{0, true}, {1, true}};
    EXPECT_EQ(plugin().connectedOutputs, bothConnected);
    EXPECT_EQ(host.mainLoop().timerCount(), 1u);
    ASSERT_EQ(host.initialize(), noErr);  // a second initialise changes nothing
    EXPECT_EQ(host.mainLoop().timerCount(), 1u);
    host.mainLoop().run(1.0);
    ASSERT_EQ(AudioUnitUninitialize(unit()), noErr);
    EXPECT_EQ(host.mainLoop().timerCount(), 0u);
}

TEST_F(AuUnitTest, ParametersListedDescribedAndBounded) {
    uint32_t size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(unit(), kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                       &size, nullptr),
              noErr);
    ASSERT_EQ(size, 173 * sizeof(AudioUnitParameterID));
    std::vector<AudioUnitParameterID> ids(173);
    ASSERT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0,
                                   ids.data(), &size),
              noErr);
    for (uint32_t i = 0; i < 173; ++i) {
        ASSERT_EQ(ids[i], i);
        AudioUnitParameterInfo info{};
        uint32_t infoSize = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, i,
                                       &info, &infoSize),
                  noErr);
        EXPECT_EQ(info.flags, 0xC8000000u);
        EXPECT_EQ(info.unit, kAudioUnitParameterUnit_Generic);
        EXPECT_EQ(info.minValue, 0.0f);
        EXPECT_EQ(info.maxValue, 1.0f);
        EXPECT_EQ(info.defaultValue, 0.0f);
        EXPECT_EQ(cf::stringText(info.cfNameString), cf::stringText(gPluginInfo().parameterName(i)));
        EXPECT_LT(std::strlen(info.name), sizeof info.name);
    }
    AudioUnitParameterInfo info{};
    uint32_t infoSize = sizeof info;
    AudioUnitGetProperty(unit(), kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 0, &info,
                         &infoSize);
    EXPECT_STREQ(info.name, "MasterDetune");
    EXPECT_EQ(CFGetRetainCount(info.cfNameString), 1);  // handed out without a reference

    float v = 0;
    EXPECT_EQ(AudioUnitGetParameter(unit(), 173, kAudioUnitScope_Global, 0, &v),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(AudioUnitSetParameter(unit(), 173, kAudioUnitScope_Global, 0, 0.5f, 0),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, 173,
                                   &info, &infoSize),
              kAudioUnitErr_InvalidPropertyValue);
    EXPECT_EQ(AudioUnitGetParameter(unit(), 0, kAudioUnitScope_Input, 0, &v), kAudioUnitErr_InvalidElement);
    EXPECT_EQ(AudioUnitGetParameter(unit(), 0, kAudioUnitScope_Output, 0, &v),
              kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(AudioUnitSetParameter(unit(), 5, kAudioUnitScope_Global, 0, 0.25f, 0), noErr);
    EXPECT_EQ(parameter(5), 0.25f);
    EXPECT_EQ(plugin().getParameter(5), 0.25f);
}

TEST_F(AuUnitTest, PrivatePropertyIsThePluginPartAndReadOnly) {
    uint32_t size = 0;
    Boolean writable = true;
    for (AudioUnitScope scope : {kAudioUnitScope_Global, kAudioUnitScope_Input, kAudioUnitScope_Group}) {
        ASSERT_EQ(AudioUnitGetPropertyInfo(unit(), CVST2AUPlugin::kVST2AUProperty_Effect, scope, 3, &size,
                                           &writable),
                  noErr);
        EXPECT_EQ(size, sizeof(void*));
        EXPECT_FALSE(writable);
    }
    AudioEffectX* first = effect();
    EXPECT_EQ(first, static_cast<AudioEffectX*>(&plugin()));
    EXPECT_EQ(effect(), first);
    EXPECT_EQ(CVST2AUPlugin::fromEffect(first), &plugin());
    EXPECT_EQ(AudioUnitSetProperty(unit(), CVST2AUPlugin::kVST2AUProperty_Effect, kAudioUnitScope_Global, 0,
                                   &first, sizeof first),
              kAudioUnitErr_PropertyNotWritable);
    EXPECT_EQ(AudioUnitGetPropertyInfo(unit(), 77777, kAudioUnitScope_Global, 0, &size, &writable),
              kAudioUnitErr_InvalidProperty);
}

TEST_F(AuUnitTest, EachMidiMessageReachesThePluginAsOneEvent) {
    ASSERT_EQ(host.initialize(), noErr);
    ASSERT_EQ(MusicDeviceMIDIEvent(unit(), 0x92, 60, 100, 17), noErr);
    ASSERT_EQ(MusicDeviceMIDIEvent(unit(), 0x82, 60, 0, 300), noErr);
    const uint8_t sysex[] = {0xF0, 0x7E, 0xF7};
    ASSERT_EQ(MusicDeviceSysEx(unit(), sysex, sizeof sysex), noErr);
    EXPECT_EQ(MusicDeviceMIDIEvent(unit(), 0x40, 1, 2, 0), kAudio_ParamError);
    // They wait for the render thread, which hands them over before it renders.
    EXPECT_EQ(plugin().eventCalls, 0);
    renderPeaks(0, 512);
    ASSERT_EQ(plugin().eventCalls, 2);
    const VstMidiEvent& on = plugin().received[0];
    EXPECT_EQ(on.type, kVstMidiType);
    EXPECT_EQ(on.byteSize, 24);
    EXPECT_EQ(on.deltaFrames, 17);
    EXPECT_EQ(static_cast<uint8_t>(on.midiData[0]), 0x92);
    EXPECT_EQ(on.midiData[1], 60);
    EXPECT_EQ(on.midiData[2], 100);
    EXPECT_EQ(on.midiData[3], 0);
    EXPECT_EQ(on.detune, 0);
    EXPECT_EQ(on.noteOffVelocity, 64);
    EXPECT_EQ(on.flags | on.noteLength | on.noteOffset | on.reserved1 | on.reserved2, 0);
    EXPECT_EQ(plugin().received[1].deltaFrames, 300);
    // The note interface is not offered.
    MusicDeviceNoteParams note{2, 60.0f, 100.0f};
    NoteInstanceID id = 0;
    EXPECT_EQ(CallComponent(unit(), ComponentCall(kMusicDeviceStartNoteSelect, 0u, 0u, &id, 0u, &note)), -1);
    EXPECT_EQ(CallComponent(unit(), ComponentCall(kMusicDeviceStopNoteSelect, 0u, id, 0u)), -1);
    EXPECT_EQ(CallComponent(unit(), ComponentCall(kMusicDevicePrepareInstrumentSelect, 0u)), noErr);
}

TEST_F(AuUnitTest, RenderIsSilentWithEmptySlotsAndSoundsOnceTheEngineHasASound) {
    ASSERT_EQ(host.initialize(), noErr);
    MusicDeviceMIDIEvent(unit(), 0x90, 60, 100, 0);
    double at = 0;
    float peak = 0;
    for (int i = 0; i < 40; ++i, at += 512)
        peak = std::max(peak, renderPeaks(at, 512).first);
    EXPECT_EQ(peak, 0.0f);

    fillSlots(*plugin().engine(), 16, 0.0f);
    MusicDeviceMIDIEvent(unit(), 0x90, 64, 100, 100);
    std::pair<float, float> loudest{0, 0};
    for (int i = 0; i < 40; ++i, at += 512) {
        const auto p = renderPeaks(at, 512);
        loudest = {std::max(loudest.first, p.first), std::max(loudest.second, p.second)};
    }
    EXPECT_GT(loudest.first, 1e-3f);
    EXPECT_GT(loudest.second, 1e-3f);
}

TEST_F(AuUnitTest, RenderDispatchChecksTheHostAndRendersOncePerTimeStamp) {
    float left[2048], right[2048];
    EXPECT_EQ(host.renderBlock(0, 64, left, right), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(host.initialize(), noErr);
    EXPECT_EQ(host.renderBlock(0, 1025, left, right), kAudioUnitErr_TooManyFramesToProcess);

    const int before = plugin().renders;
    ASSERT_EQ(host.renderBlock(512, 256, left, right), noErr);
    ASSERT_EQ(host.renderBlock(512, 256, left, right), noErr);
    EXPECT_EQ(plugin().renders, before + 1);
    ASSERT_EQ(host.renderBlock(768, 256, left, right), noErr);
    EXPECT_EQ(plugin().renders, before + 2);

    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    AudioBufferList list{};
    list.mNumberBuffers = 1;  // the format carries two channels
    list.mBuffers[0] = AudioBuffer{1, 256 * 4, left};
    EXPECT_EQ(AudioUnitRender(unit(), &flags, &stamp, 0, 256, &list), kAudio_ParamError);
    list.mNumberBuffers = 2;
    list.mBuffers[1] = AudioBuffer{1, 100, right};  // too small for the slice
    EXPECT_EQ(AudioUnitRender(unit(), &flags, &stamp, 0, 256, &list), kAudio_ParamError);
    EXPECT_EQ(AudioUnitRender(unit(), &flags, &stamp, 1, 256, &list), kAudioUnitErr_InvalidElement);
    // Without host buffers the unit lends its own.
    list.mBuffers[0] = AudioBuffer{1, 0, nullptr};
    list.mBuffers[1] = AudioBuffer{1, 0, nullptr};
    stamp.mSampleTime = 4096;
    ASSERT_EQ(AudioUnitRender(unit(), &flags, &stamp, 0, 256, &list), noErr);
    EXPECT_NE(list.mBuffers[0].mData, nullptr);
    EXPECT_EQ(list.mBuffers[1].mDataByteSize, 256u * 4);
}

TEST_F(AuUnitTest, MonoOutputRendersTheOtherChannelIntoScratch) {
    AudioStreamBasicDescription mono = stereoFloat(44100.0);
    mono.mChannelsPerFrame = 1;
    ASSERT_EQ(setFormat(kAudioUnitScope_Output, mono), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    fillSlots(*plugin().engine(), 8, 0.0f);
    MusicDeviceMIDIEvent(unit(), 0x90, 60, 100, 0);
    float left[512];
    AudioTimeStamp stamp{};
    stamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    AudioBufferList list{};
    list.mNumberBuffers = 1;
    list.mBuffers[0] = AudioBuffer{1, sizeof left, left};
    for (int i = 0; i < 20; ++i, stamp.mSampleTime += 512)
        ASSERT_EQ(AudioUnitRender(unit(), &flags, &stamp, 0, 512, &list), noErr);
}

TEST_F(AuUnitTest, ResetKeepsTheUnitInitialisedAndReleasesNotes) {
    ASSERT_EQ(host.initialize(), noErr);
    fillSlots(*plugin().engine(), 8, 0.0f);
    MusicDeviceMIDIEvent(unit(), 0x90, 60, 100, 0);
    double at = 0;
    for (int i = 0; i < 10; ++i, at += 512)
        renderPeaks(at, 512);
    ASSERT_EQ(AudioUnitReset(unit(), kAudioUnitScope_Global, 0), noErr);
    float tail = 0;
    for (int i = 0; i < 400; ++i, at += 512)
        tail = renderPeaks(at, 512).first;
    EXPECT_LT(tail, 1e-4f);
    EXPECT_EQ(host.renderBlock(at, 64, std::vector<float>(64).data(), std::vector<float>(64).data()), noErr);
}

TEST_F(AuUnitTest, FormatChangesWaitForTheRenderThread) {
    ASSERT_EQ(host.initialize(), noErr);
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        std::vector<float> left(512), right(512);
        double at = 0;
        while (!stop) {
            AudioTimeStamp stamp{};
            stamp.mSampleTime = at;
            stamp.mFlags = kAudioTimeStampSampleTimeValid;
            AudioBufferList list{};
            list.mNumberBuffers = 2;
            list.mBuffers[0] = AudioBuffer{1, 512 * 4, left.data()};
            list.mBuffers[1] = AudioBuffer{1, 512 * 4, right.data()};
            AudioUnitRenderActionFlags flags = 0;
            AudioUnitRender(unit(), &flags, &stamp, 0, 512, &list);
            at += 512;
        }
    });
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(host.setSampleRate(i % 2 ? 48000.0 : 44100.0), noErr);
    stop = true;
    renderer.join();
    EXPECT_EQ(plugin().getSampleRate(), 48000.0f);
}

TEST_F(AuUnitTest, PresetsAndViewComponentList) {
    CFArrayRef presets = nullptr;
    uint32_t size = sizeof presets;
    ASSERT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0,
                                   &presets, &size),
              noErr);
    ASSERT_EQ(CFArrayGetCount(presets), 1);
    const CFIndex references = CFGetRetainCount(presets);
    EXPECT_GE(references, 2);  // the description's and ours
    CFRelease(presets);

    AUPreset chosen{0, CFSTR("Init 1")};
    EXPECT_EQ(AudioUnitSetProperty(unit(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &chosen, sizeof chosen),
              noErr);
    AUPreset present{};
    size = sizeof present;
    ASSERT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &present, &size),
              noErr);
    EXPECT_EQ(present.presetNumber, 0);
    CFRelease(present.presetName);
    AUPreset missing{5, CFSTR("none")};
    EXPECT_EQ(AudioUnitSetProperty(unit(), kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   &missing, sizeof missing),
              kAudioUnitErr_InvalidPropertyValue);

    ComponentDescription views[2] = {};
    size = sizeof views;
    ASSERT_EQ(AudioUnitGetProperty(unit(), kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                                   views, &size),
              noErr);
    EXPECT_EQ(size, sizeof(ComponentDescription));
    EXPECT_EQ(views[0].componentType, fourCC('a', 'u', 'v', 'w'));
    EXPECT_EQ(views[0].componentSubType, fourCC('F', 'r', 'F', 'n'));
    EXPECT_EQ(views[0].componentManufacturer, fourCC('T', 'a', 'r', 'A'));
    EXPECT_EQ(views[0].componentFlags | views[0].componentFlagsMask, 0u);

    double seconds = -1;
    size = sizeof seconds;
    AudioUnitGetProperty(unit(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
    EXPECT_EQ(seconds, 0.0);
}

TEST_F(AuUnitTest, MidiFromAnotherThreadArrivesWholeAndInOrder) {
    ASSERT_EQ(host.initialize(), noErr);
    constexpr int kMessages = 600;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            // Controller 20 carries a running count in both data bytes.
            while (MusicDeviceMIDIEvent(unit(), 0xB0, 20 + (i >> 7) % 8, i & 0x7F, i % 512) != noErr) {}
            if (i % 64 == 0) std::this_thread::yield();
        }
        sent = true;
    });
    double at = 0;
    for (;;) {
        // A render that starts after the last send delivers everything sent.
        const bool allSent = sent;
        renderPeaks(at, 256);
        at += 256;
        if (allSent) break;
    }
    sender.join();
    ASSERT_EQ(plugin().received.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i) {
        const VstMidiEvent& e = plugin().received[size_t(i)];
        ASSERT_EQ(e.midiData[1], 20 + (i >> 7) % 8) << i;
        ASSERT_EQ(e.midiData[2], i & 0x7F) << i;
        ASSERT_EQ(e.deltaFrames, i % 512) << i;
    }
}

// The order a host application drives a music device in, with slices above the default maximum.
TEST_F(AuUnitTest, HostDrivingSequenceWithLargeSlices) {
    AuHost::Transport transport;
    transport.callbacks = true;
    ASSERT_EQ(host.setTransport(transport), noErr);
    ASSERT_EQ(host.setSampleRate(48000.0), noErr);
    const uint32_t frames = 4096;
    ASSERT_EQ(host.setMaximumFrames(frames), noErr);
    ASSERT_EQ(host.initialize(), noErr);
    EXPECT_EQ(plugin().updateBlockSize(), 4096);
    fillSlots(*plugin().engine(), 8, 0.0f);
    MusicDeviceMIDIEvent(unit(), 0x90, 60, 100, 3000);
    std::pair<float, float> first = renderPeaks(0, frames);
    EXPECT_GT(first.first, 1e-3f);
    EXPECT_GT(first.second, 1e-3f);

    AudioUnitParameter p{unit(), 5, kAudioUnitScope_Global, 0};
    ASSERT_EQ(AUParameterSet(nullptr, nullptr, &p, 0.25f, 0), noErr);
    EXPECT_EQ(parameter(5), 0.25f);
    EXPECT_EQ(host.takeNotices().size(), 1u);
    CFPropertyListRef state = nullptr;
    uint32_t size = sizeof state;
    ASSERT_EQ(
        AudioUnitGetProperty(unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size),
        noErr);
    ASSERT_EQ(AudioUnitReset(unit(), kAudioUnitScope_Global, 0), noErr);
    EXPECT_EQ(AudioUnitUninitialize(unit()), noErr);
    host.close();

    std::string error;
    ASSERT_TRUE(host.open(&error)) << error;
    ASSERT_EQ(AudioUnitSetProperty(unit(), kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state,
                                   sizeof state),
              noErr);
    CFRelease(state);
    EXPECT_EQ(parameter(5), 0.25f);
}
