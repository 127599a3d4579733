#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "synth/engine/SynthEngine.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::string parameterName(int32_t index, size_t size = 64) {
    char text[80];
    std::memset(text, 'x', sizeof(text));
    SynthEngine::getParameterName(index, text, size);
    EXPECT_LT(std::strlen(text), size);
    return text;
}

std::string sourceName(int32_t entry) {
    char text[64];
    std::memset(text, 'x', sizeof(text));
    SynthEngine::getModSourceName(entry, text, sizeof(text));
    return text;
}

class ParameterSpaceTest : public ::testing::Test {
protected:
    std::unique_ptr<SynthEngine> engine_ = std::make_unique<SynthEngine>();
};

} // namespace

TEST(ParameterSpace, ValueToStepHoldsEveryValueInsideTheMenu) {
    struct Case {
        float value;
        int32_t n;
        int32_t step;
    } cases[] = {
        {1.0f, 3, 2},   {0.5f, 3, 1},     {0.0f, 8, 0},     {1.0f, 8, 7},       {0.999f, 3, 2},
        {1.0f / 3, 3, 1}, {0.125f, 8, 1},  {2.0f, 3, 2},    {1e30f, 8, 7},      {kInf, 8, 7},
        {-0.5f, 3, 0},  {-1e30f, 8, 0},   {-kInf, 3, 0},    {kNaN, 3, 0},       {0.7f, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " of " << c.n);
        EXPECT_EQ(SynthEngine::valueToStep(c.value, c.n), c.step);
    }
    EXPECT_FLOAT_EQ(SynthEngine::stepToValue(3, 8), 0.375f);
    EXPECT_FLOAT_EQ(SynthEngine::stepToValue(2, 3), 2.0f / 3.0f);
}

TEST(ParameterSpace, ClampToIntSaturatesAndSendsNaNToTheLowest) {
    EXPECT_EQ(SynthEngine::clampToInt(kNaN, 0, 53), 0);
    EXPECT_EQ(SynthEngine::clampToInt(kNaN, -1, 53), -1);
    EXPECT_EQ(SynthEngine::clampToInt(1e300, 0, 53), 53);
    EXPECT_EQ(SynthEngine::clampToInt(-1e300, 0, 53), 0);
    EXPECT_EQ(SynthEngine::clampToInt(17.9, 0, 53), 17);
    EXPECT_EQ(SynthEngine::clampToInt(-3.7, -10, 10), -3);
    EXPECT_EQ(SynthEngine::clampToInt(3e9, INT32_MIN, INT32_MAX), INT32_MAX);
}

TEST(ParameterSpace, NamesOutsideTheHostRangeAreNumbered) {
    EXPECT_EQ(parameterName(0), "MasterDetune");
    EXPECT_EQ(parameterName(161), "Sustain On");
    EXPECT_EQ(parameterName(162), " ");
    EXPECT_EQ(parameterName(172), " ");
    EXPECT_EQ(parameterName(173), "Param 173");
    EXPECT_EQ(parameterName(254), "Param 254");
    EXPECT_EQ(parameterName(-1), "Param -1");
    EXPECT_EQ(parameterName(INT32_MIN), "Param -2147483648");
    // A short field gets a cut, terminated name.
    EXPECT_EQ(parameterName(128, 8), "VoiceHa");
    EXPECT_EQ(parameterName(173, 4), "Par");
}

TEST(ParameterSpace, ModulationSourceNames) {
    struct Case {
        int32_t entry;
        const char* name;
    } cases[] = {
        {0, "None"},           {1, "Velocity"},
        {2, "Aftertouch"},     {3, "Key Position"},
        {6, "Envelope"},       {7, " "},
        {8, "0  Bank Select"}, {9, "1  Modulation wheel"},
        {17, "9  Undefined"},  {18, "10 Pan"},
        {15, "7  Channel Volume"}, {24, "16 GP Controller #1"},
        {58, "50 GP #3"},      {72, "64 Damper (Sustain)"},
        {82, "74 SC 5 (Brightness)"}, {87, "79 SC 10"},
        {92, "84 Portamento"}, {99, "91 Effects 1 Depth"},
        {104, "96 Data entry +1"}, {107, "99 NRPN MSB"},
        {108, "100 NRPN LSB"}, {109, "101 NRPN MSB"},
        {126, "118 Undefined"}, {127, ""},
        {-1, ""},              {100000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(sourceName(c.entry), c.name);
    }
    // Every entry has a name that fits a host field.
    for (int32_t e = 0; e < SynthEngine::kNumModSources; ++e) {
        const std::string name = sourceName(e);
        EXPECT_FALSE(name.empty()) << e;
        EXPECT_LE(name.size(), SynthEngine::kMaxTextLength) << e;
    }
}

TEST(ParameterSpace, ModulationTargets) {
    struct Case {
        int32_t entry;
        int32_t parameter;
    } cases[] = {
        {0, -1},  {1, 30},  {5, 153}, {6, 154}, {7, 34},  {13, 41},  {17, 47},  {18, 48},
        {19, 126}, {22, 140}, {24, 57}, {26, 56}, {27, 18}, {33, 66}, {37, 72}, {38, 157},
        {39, 159}, {40, 158}, {41, 160}, {42, 161}, {43, 162}, {53, 172},
        // Outside the menu: none, never a stray index.
        {54, -1}, {-1, -1}, {INT32_MAX, -1}, {INT32_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(SynthEngine::modTargetParameter(c.entry), c.parameter);
    }
}

TEST_F(ParameterSpaceTest, DefaultsAfterConstruction) {
    struct Case {
        int32_t index;
        const char* name;
        float value;
        const char* display;
    } cases[] = {
    {0, "MasterDetune", 0.5f, "50"},
    {1, "LowHighButtonA", 0.0f, "0"},
    {2, "LowHighButtonB", 0.0f, "0"},
    {3, "LowHighButtonC", 0.0f, "0"},
    {4, "LowHighButtonD", 0.0f, "0"},
    {5, "SoftLoudButtonA", 0.0f, "0"},
    {6, "SoftLoudButtonB", 0.0f, "0"},
    {7, "SoftLoudButtonC", 0.0f, "0"},
    {8, "SoftLoudButtonD", 0.0f, "0"},
    {9, "SoloButtonA", 0.0f, "0"},
    {10, "SoloButtonB", 0.0f, "0"},
    {11, "SoloButtonC", 0.0f, "0"},
    {12, "SoloButtonD", 0.0f, "0"},
    {13, "HarmonizeAOn", 0.0f, "0"},
    {14, "HarmonizeBOn", 0.0f, "0"},
    {15, "HarmonizeCOn", 0.0f, "0"},
    {16, "HarmonizeDOn", 0.0f, "0"},
    {17, "VelocitySens", 0.0f, "0"},
    {18, "ChorusMix", 0.5f, "50"},
    {19, "MorphModeSelector", 0.0f, "0"},
    {20, "PitchbendRange", 0.0f, "0"},
    {21, "VoiceDetuneA", 0.5f, "50"},
    {22, "VoiceDetuneB", 0.5f, "50"},
    {23, "VoiceDetuneC", 0.5f, "50"},
    {24, "VoiceDetuneD", 0.5f, "50"},
    {25, "Unused1", 0.0f, "0"},
    {26, "Unused2", 0.0f, "0"},
    {27, "Unused3", 0.0f, "0"},
    {28, "Unused4", 0.0f, "0"},
    {29, "DoMorphing", 1.0f, "100"},
    {30, "MorphHarmX", 0.5f, "50"},
    {31, "MorphHarmY", 0.5f, "50"},
    {32, "MorphNoiseX", 0.5f, "50"},
    {33, "MorphNoiseY", 0.5f, "50"},
    {34, "Brightness", 0.5f, "50"},
    {35, "HarmAmount", 0.5f, "50"},
    {36, "NoiseAmount", 0.5f, "50"},
    {37, "LfoRate", 0.5f, "50"},
    {38, "LfoVibrato", 0.5f, "50"},
    {39, "LfoTremolo", 0.5f, "50"},
    {40, "PortamentoOn", 0.0f, "0"},
    {41, "PortamentoRate", 0.0f, "0"},
    {42, "Unused27", 0.0f, "0"},
    {43, "Attack", 0.0f, "0"},
    {44, "Unused28", 0.0f, "0"},
    {45, "Stretch", 0.0f, "0"},
    {46, "Release", 1.0f, "100"},
    {47, "Volume", 0.5f, "50"},
    {48, "StereoWidth", 1.0f, "100"},
    {49, "FormantFilterOn", 0.0f, "0"},
    {50, "DistortionOn", 0.0f, "0"},
    {51, "Distortion", 0.0f, "0"},
    {52, "Tube", 0.02f, "2"},
    {53, "Compress", 0.3f, "30"},
    {54, "FilterOn", 0.0f, "0"},
    {55, "FilterMode", 1.0f, "100"},
    {56, "FilterEnv", 0.1f, "10"},
    {57, "FilterCutoff", 0.8f, "80"},
    {58, "FilterRes", 0.03f, "3"},
    {59, "ChorusOn", 0.0f, "0"},
    {60, "ChorusDelay", 0.04f, "4"},
    {61, "ChorusDepth", 0.9f, "90"},
    {62, "ChorusRate", 0.2f, "20"},
    {63, "DelayOn", 0.0f, "0"},
    {64, "DelayMix", 1.0f, "100"},
    {65, "DelayFeedback", 0.4f, "40"},
    {66, "DelaySyncL", 1.0f, "100"},
    {67, "DelaySyncR", 0.5f, "50"},
    {68, "ReverbOn", 0.0f, "0"},
    {69, "ReverbMix", 1.0f, "100"},
    {70, "ReverbSize", 0.5f, "50"},
    {71, "Unused5", 0.0f, "0"},
    {72, "ReverbDecay", 0.5f, "50"},
    {73, "LfoOn", 0.0f, "0"},
    {74, "Unused29", 0.0f, "0"},
    {75, "ModSource1", 0.0f, "0"},
    {76, "ModSource2", 0.0f, "0"},
    {77, "ModSource3", 0.0f, "0"},
    {78, "ModSource4", 0.0f, "0"},
    {79, "ModSource5", 0.0f, "0"},
    {80, "ModSource6", 0.0f, "0"},
    {81, "ModSource7", 0.0f, "0"},
    {82, "ModSource8", 0.0f, "0"},
    {83, "ModSource9", 0.0f, "0"},
    {84, "ModSource10", 0.0f, "0"},
    {85, "ModTarget1", 0.0f, "0"},
    {86, "ModTarget2", 0.0f, "0"},
    {87, "ModTarget3", 0.0f, "0"},
    {88, "ModTarget4", 0.0f, "0"},
    {89, "ModTarget5", 0.0f, "0"},
    {90, "ModTarget6", 0.0f, "0"},
    {91, "ModTarget7", 0.0f, "0"},
    {92, "ModTarget8", 0.0f, "0"},
    {93, "ModTarget9", 0.0f, "0"},
    {94, "ModTarget10", 0.0f, "0"},
    {95, "ModMin1", 0.0f, "0"},
    {96, "ModMin2", 0.0f, "0"},
    {97, "ModMin3", 0.0f, "0"},
    {98, "ModMin4", 0.0f, "0"},
    {99, "ModMin5", 0.0f, "0"},
    {100, "ModMin6", 0.0f, "0"},
    {101, "ModMin7", 0.0f, "0"},
    {102, "ModMin8", 0.0f, "0"},
    {103, "ModMin9", 0.0f, "0"},
    {104, "ModMin10", 0.0f, "0"},
    {105, "ModMax1", 1.0f, "100"},
    {106, "ModMax2", 1.0f, "100"},
    {107, "ModMax3", 1.0f, "100"},
    {108, "ModMax4", 1.0f, "100"},
    {109, "ModMax5", 1.0f, "100"},
    {110, "ModMax6", 1.0f, "100"},
    {111, "ModMax7", 1.0f, "100"},
    {112, "ModMax8", 1.0f, "100"},
    {113, "ModMax9", 1.0f, "100"},
    {114, "ModMax10", 1.0f, "100"},
    {115, "NumMultisamplesA", 0.0f, "0"},
    {116, "NumMultisamplesB", 0.0f, "0"},
    {117, "NumMultisamplesC", 0.0f, "0"},
    {118, "NumMultisamplesD", 0.0f, "0"},
    {119, "MultisampleA", 0.0f, "0"},
    {120, "MultisampleB", 0.0f, "0"},
    {121, "MultisampleC", 0.0f, "0"},
    {122, "MultisampleD", 0.0f, "0"},
    {123, "EnvelopeMorphOn", 0.0f, "0"},
    {124, "LfoShape", 0.0f, "0"},
    {125, "LfoCutoff", 0.0f, "0"},
    {126, "FormantFreq", 0.0f, "0"},
    {127, "Unused24", 0.0f, "0"},
    {128, "VoiceHarmonicVolumeA", 0.5f, "50"},
    {129, "VoiceHarmonicVolumeB", 0.5f, "50"},
    {130, "VoiceHarmonicVolumeC", 0.5f, "50"},
    {131, "VoiceHarmonicVolumeD", 0.5f, "50"},
    {132, "VoiceNoiseVolumeA", 0.5f, "50"},
    {133, "VoiceNoiseVolumeB", 0.5f, "50"},
    {134, "VoiceNoiseVolumeC", 0.5f, "50"},
    {135, "VoiceNoiseVolumeD", 0.5f, "50"},
    {136, "EnvelopeModeA", 0.0f, "0"},
    {137, "EnvelopeModeB", 0.0f, "0"},
    {138, "EnvelopeModeC", 0.0f, "0"},
    {139, "EnvelopeModeD", 0.0f, "0"},
    {140, "MBass", 0.0f, "0"},
    {141, "NumHarmonicsA", 0.0f, "0"},
    {142, "NumHarmonicsB", 0.0f, "0"},
    {143, "NumHarmonicsC", 0.0f, "0"},
    {144, "NumHarmonicsD", 0.0f, "0"},
    {145, "GlobalLoopStartTime", 0.0f, "0"},
    {146, "GlobalLoopEndTime", 0.0f, "0"},
    {147, "GlobalLoopOn", 0.0f, "0"},
    {148, "GlobalSyncOn", 0.0f, "0"},
    {149, "LoopSync1", 0.0f, "0"},
    {150, "LoopSync2", 0.0f, "0"},
    {151, "LoopSync3", 0.0f, "0"},
    {152, "LoopSync4", 0.0f, "0"},
    {153, "MorphAmpX", 0.0f, "0"},
    {154, "MorphAmpY", 0.0f, "0"},
    {155, "Lfo1On", 0.0f, "0"},
    {156, "Lfo2On", 0.0f, "0"},
    {157, "Lfo1Shape", 0.0f, "0"},
    {158, "Lfo2Shape", 0.0f, "0"},
    {159, "Lfo1Rate", 0.0f, "0"},
    {160, "Lfo2Rate", 0.0f, "0"},
    {161, "Sustain On", 0.0f, "0"},
    {162, " ", 0.0f, "0"},
    {163, " ", 0.0f, "0"},
    {164, " ", 0.0f, "0"},
    {165, " ", 0.0f, "0"},
    {166, " ", 0.0f, "0"},
    {167, " ", 0.0f, "0"},
    {168, " ", 0.0f, "0"},
    {169, " ", 0.0f, "0"},
    {170, " ", 0.0f, "0"},
    {171, " ", 0.0f, "0"},
    {172, " ", 0.0f, "0"},
    };
    static_assert(std::size(cases) == SynthEngine::kNumHostParameters);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(parameterName(c.index), c.name);
        EXPECT_EQ(SynthEngine::defaultValue(c.index), c.value);
        EXPECT_EQ(engine_->getParameter(c.index, false), c.value);
        EXPECT_EQ(engine_->getParameter(c.index, true), c.value);
        EXPECT_FALSE(engine_->isParameterChanged(c.index));
    }
    for (int32_t i = SynthEngine::kFirstGuiAction; i < SynthEngine::kNumParameters; ++i)
        EXPECT_EQ(engine_->getParameter(i, false), 0.0f) << i;
    EXPECT_EQ(engine_->getParameter(SynthEngine::LoopSync1, false), 0.0f)
        << "one note at a time until an instrument sets the polyphony";
}

TEST_F(ParameterSpaceTest, StoreFlagDecidesWhetherTheBaseFollows) {
    engine_->setParameter(SynthEngine::Volume, 0.8f, false);
    EXPECT_EQ(engine_->getParameter(SynthEngine::Volume, false), 0.8f);
    EXPECT_EQ(engine_->getParameter(SynthEngine::Volume, true), 0.5f);
    engine_->setParameter(SynthEngine::Volume, 0.3f, true);
    EXPECT_EQ(engine_->getParameter(SynthEngine::Volume, true), 0.3f);
    EXPECT_EQ(*engine_->baseValuePtr(SynthEngine::Volume), 0.3f);

    // Values are stored unclamped; editor-action indices are stored too.
    engine_->setParameter(SynthEngine::ModSource1, 9.0f, true);
    EXPECT_EQ(engine_->getParameter(SynthEngine::ModSource1, false), 9.0f);
    engine_->setParameter(200, 0.25f, true);
    EXPECT_EQ(engine_->getParameter(200, false), 0.25f);
    EXPECT_EQ(engine_->getParameter(200, true), 0.25f);

    // The slot's own value stands behind 25..28, whichever array is asked.
    engine_->setParameter(SynthEngine::Unused2, 0.75f, false);
    EXPECT_EQ(engine_->getParameter(SynthEngine::Unused2, true), 0.75f);
    EXPECT_EQ(engine_->getParameter(SynthEngine::Unused2, false), 0.75f);
}

TEST_F(ParameterSpaceTest, IndicesOutsideTheSpaceAreIgnored) {
    for (int32_t index : {-1, 255, 300, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(index);
        engine_->setParameter(index, 0.9f, true);
        engine_->markParameterChanged(index);
        EXPECT_EQ(engine_->getParameter(index, false), 0.0f);
        EXPECT_EQ(engine_->getParameter(index, true), 0.0f);
        EXPECT_EQ(engine_->baseValuePtr(index), nullptr);
        EXPECT_FALSE(engine_->isParameterChanged(index));
    }
    for (int32_t i = 0; i < SynthEngine::kNumParameters; ++i)
        EXPECT_FALSE(engine_->isParameterChanged(i)) << i;

    engine_->markParameterChanged(254);
    engine_->markParameterChanged(0);
    EXPECT_TRUE(engine_->isParameterChanged(254));
    engine_->clearChangedFlags();
    EXPECT_FALSE(engine_->isParameterChanged(254));
    EXPECT_FALSE(engine_->isParameterChanged(0));
}

TEST_F(ParameterSpaceTest, NaNAndHugeValuesConvertToTheLowestOrHighestEntry) {
    engine_->setParameter(SynthEngine::Lfo1Shape, kNaN, true);
    EXPECT_EQ(SynthEngine::valueToStep(engine_->getParameter(SynthEngine::Lfo1Shape, false), 3), 0);
    engine_->setParameter(SynthEngine::ModTarget1, 1e30f, true);
    EXPECT_EQ(SynthEngine::modTargetParameter(SynthEngine::clampToInt(
                  engine_->getParameter(SynthEngine::ModTarget1, false), 0, INT32_MAX)),
              -1);
    engine_->setParameter(SynthEngine::ModTarget1, kNaN, true);
    EXPECT_EQ(SynthEngine::modTargetParameter(SynthEngine::clampToInt(
                  engine_->getParameter(SynthEngine::ModTarget1, false), 0, INT32_MAX)),
              -1);
}
