#include <gtest/gtest.h>

#include <string>

#include "synth/auadapter/AuUnitFixture.h"
#include "synth/engine/SynthEngine.h"

namespace {

std::string text(void (CVST2AUPlugin::*format)(float, char*, VstInt32), CVST2AUPlugin& unit, float value) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    (unit.*format)(value, buffer, kVstMaxParamStrLen);
    return buffer;
}

}  // namespace

TEST_F(AuUnitTest, NumberTextsHaveTheirFixedLayouts) {
    CVST2AUPlugin& u = plugin();
    struct Case {
        const char* name;
        void (CVST2AUPlugin::*format)(float, char*, VstInt32);
        float value;
        const char* expected;
    };
    const Case cases[] = {
        {"OneAndAHalf", &CVST2AUPlugin::float2string, 1.5f, "1.500000"},
        {"Negative", &CVST2AUPlugin::float2string, -2.25f, "-2.25000"},
        {"Zero", &CVST2AUPlugin::float2string, 0.0f, "0.000000"},
        {"Twelve", &CVST2AUPlugin::float2string, 12.5f, "12.50000"},
        {"Thousand", &CVST2AUPlugin::float2string, 1000.0f, "1000.000"},
        {"TooManyDigits", &CVST2AUPlugin::float2string, 123456789.0f, "3456792."},
        {"NotANumber", &CVST2AUPlugin::float2string, std::nanf(""), "0.000000"},
        {"UnityGain", &CVST2AUPlugin::dB2string, 1.0f, "0.000000"},
        {"Silence", &CVST2AUPlugin::dB2string, 0.0f, "   -\xB0   "},
        {"NoSamples", &CVST2AUPlugin::Hz2string, 0.0f, "0.000000"},
        {"HundredSamplesAt44k", &CVST2AUPlugin::Hz2string, 100.0f, "441.0000"},
        {"SecondInMs", &CVST2AUPlugin::ms2string, 44100.0f, "1000.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.format, u, c.value), c.expected);
    }
    char buffer[16];
    u.long2string(100000000, buffer);
    EXPECT_STREQ(buffer, " Huge!  ");
    u.long2string(42, buffer);
    EXPECT_STREQ(buffer, "     42");
    u.long2string(-12345678, buffer);
    EXPECT_EQ(std::strlen(buffer), 8u);  // held to the field
}

TEST_F(AuUnitTest, HostIdentityAndCapabilities) {
    CVST2AUPlugin& u = plugin();
    struct Case {
        const char* text;
        VstInt32 answer;
    };
    const Case cases[] = {{"supplyIdle", 1}, {"sendVstEvents", 1}, {"sizeWindow", 0},      {"SUPPLYIDLE", 0},
                          {"unknown", 0},    {"<end>", 0},         {"sendVstTimeInfo", 1}, {"offline", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string t = c.text;
        EXPECT_EQ(u.canHostDo(t.data()), c.answer);
    }
    char vendor[64], product[64];
    EXPECT_TRUE(u.getHostVendorString(vendor));
    EXPECT_TRUE(u.getHostProductString(product));
    EXPECT_STREQ(vendor, "Emagic");
    EXPECT_STREQ(product, "VST2AU");
    EXPECT_EQ(u.getMasterVersion(), 10);
    EXPECT_EQ(u.getNumAutomatableParameters(), 2147483647);
    EXPECT_EQ(u.getParameterQuantization(), 127);
    EXPECT_EQ(u.getHostLanguage(), 1);
    EXPECT_EQ(u.updateBlockSize(), 1024);
    EXPECT_EQ(u.getDirectory(), nullptr);
    EXPECT_FALSE(u.isInputConnected(0));
    EXPECT_TRUE(u.isOutputConnected(1));
}

TEST_F(AuUnitTest, TimeInfoFollowsTheRenderAndTheHostCallbacks) {
    CVST2AUPlugin& u = plugin();
    EXPECT_EQ(u.getTimeInfo(0), nullptr);  // before the first render
    ASSERT_EQ(host.initialize(), noErr);
    renderPeaks(1024, 256);
    VstTimeInfo* t = u.getTimeInfo(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->samplePos, 1024.0);
    EXPECT_EQ(t->sampleRate, 44100.0);
    EXPECT_EQ(t->flags, kVstNanosValid);  // no host callbacks

    AuHost::Transport transport;
    transport.callbacks = true;
    transport.tempo = 96.0;
    transport.timeSigNumerator = 6.0f;
    transport.timeSigDenominator = 8;
    ASSERT_EQ(host.setTransport(transport), noErr);
    t = u.getTimeInfo(0);
    EXPECT_EQ(t->tempo, 96.0);
    EXPECT_EQ(t->timeSigNumerator, 6);
    EXPECT_EQ(t->timeSigDenominator, 8);
    EXPECT_EQ(t->flags, kVstNanosValid | kVstTempoValid | kVstTimeSigValid | kVstBarsValid);

    // A numerator beyond any integer counts as 0.
    transport.timeSigNumerator = 1e20f;
    host.setTransport(transport);
    EXPECT_EQ(u.getTimeInfo(0)->timeSigNumerator, 0);

    // A failing tempo callback keeps the earlier tempo in the record, without its flag.
    transport.failTempo = true;
    host.setTransport(transport);
    t = u.getTimeInfo(0);
    EXPECT_EQ(t->tempo, 96.0);
    EXPECT_EQ(t->flags & kVstTempoValid, 0);
}

TEST_F(AuUnitTest, SmpteTypesMapToVstFrameRates) {
    ASSERT_EQ(host.initialize(), noErr);
    const uint32_t types[] = {0, 1, 2, 3, 4, 5, 9};
    const VstInt32 rates[] = {0, 1, 5, 3, 2, 4, 4};  // an unknown type leaves the field
    float left[64], right[64];
    for (size_t i = 0; i < std::size(types); ++i) {
        AudioTimeStamp stamp{};
        stamp.mSampleTime = 64.0 * i;
        stamp.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampSMPTETimeValid;
        stamp.mSMPTETime.mType = types[i];
        stamp.mSMPTETime.mCounter = 77;
        AudioBufferList list{};
        list.mNumberBuffers = 2;
        list.mBuffers[0] = AudioBuffer{1, sizeof left, left};
        list.mBuffers[1] = AudioBuffer{1, sizeof right, right};
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(AudioUnitRender(unit(), &flags, &stamp, 0, 64, &list), noErr);
        const VstTimeInfo* t = plugin().getTimeInfo(0);
        EXPECT_EQ(t->smpteFrameRate, rates[i]) << types[i];
        EXPECT_EQ(t->smpteOffset, 77);
        EXPECT_EQ(t->flags, kVstSmpteValid);
    }
}

TEST_F(AuUnitTest, TempoZeroWithoutHostCallbacksReachesTheEngineAs120) {
    ASSERT_EQ(host.initialize(), noErr);
    renderPeaks(0, 256);
    for (int i = 0; i < 30; ++i)
        MusicDeviceMIDIEvent(unit(), 0x90, 60, 0, 0);
    EXPECT_EQ(plugin().getTimeInfo(0)->tempo, 0.0);
    EXPECT_EQ(plugin().engine()->tempoDelay().tempo(), 120.0f);
}

TEST_F(AuUnitTest, AutomationSetsThePluginAndTellsTheListenersOnce) {
    host.takeNotices();
    plugin().setParameterAutomated(5, 0.3f);
    EXPECT_EQ(plugin().getParameter(5), 0.3f);
    EXPECT_EQ(parameter(5), 0.3f);
    const auto notices = host.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].id, 5u);
    EXPECT_EQ(notices[0].value, 0.3f);
    // Editor action indices are refused by the unit and tell nobody.
    plugin().setParameterAutomated(200, 1.0f);
    EXPECT_TRUE(host.takeNotices().empty());
    // Without a view, edit gestures go nowhere.
    EXPECT_TRUE(plugin().beginEdit(5));
    EXPECT_TRUE(plugin().endEdit(5));
}

TEST_F(AuUnitTest, IdleRunsOnlyOnceThePluginAskedForIt) {
    struct IdleCounter {};
    ASSERT_EQ(host.initialize(), noErr);
    host.mainLoop().run(1.0);
    EXPECT_TRUE(plugin().needIdle());
    host.mainLoop().run(1.0);  // fxIdle of the synth does nothing; the timer keeps its period
    EXPECT_EQ(host.mainLoop().timerCount(), 1u);
}
