#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "support/synth/ParameterDefaults.h"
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

}  // namespace

TEST(ParameterSpace, ValueToStepHoldsEveryValueInsideTheMenu) {
    struct Case {
        float value;
        int32_t n;
        int32_t step;
    } cases[] = {
        {1.0f, 3, 2},     {0.5f, 3, 1},   {0.0f, 8, 0},  {1.0f, 8, 7},  {0.999f, 3, 2},
        {1.0f / 3, 3, 1}, {0.125f, 8, 1}, {2.0f, 3, 2},  {1e30f, 8, 7}, {kInf, 8, 7},
        {-0.5f, 3, 0},    {-1e30f, 8, 0}, {-kInf, 3, 0}, {kNaN, 3, 0},  {0.7f, 1, 0},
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
        {0, "None"},
        {1, "Velocity"},
        {2, "Aftertouch"},
        {3, "Key Position"},
        {6, "Envelope"},
        {7, " "},
        {8, "0  Bank Select"},
        {9, "1  Modulation wheel"},
        {17, "9  Undefined"},
        {18, "10 Pan"},
        {15, "7  Channel Volume"},
        {24, "16 GP Controller #1"},
        {58, "50 GP #3"},
        {72, "64 Damper (Sustain)"},
        {82, "74 SC 5 (Brightness)"},
        {87, "79 SC 10"},
        {92, "84 Portamento"},
        {99, "91 Effects 1 Depth"},
        {104, "96 Data entry +1"},
        {107, "99 NRPN MSB"},
        {108, "100 NRPN LSB"},
        {109, "101 NRPN MSB"},
        {126, "118 Undefined"},
        {127, ""},
        {-1, ""},
        {100000, ""},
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
        {0, -1},
        {1, 30},
        {5, 153},
        {6, 154},
        {7, 34},
        {13, 41},
        {17, 47},
        {18, 48},
        {19, 126},
        {22, 140},
        {24, 57},
        {26, 56},
        {27, 18},
        {33, 66},
        {37, 72},
        {38, 157},
        {39, 159},
        {40, 158},
        {41, 160},
        {42, 161},
        {43, 162},
        {53, 172},
        // Outside the menu: none, never a stray index.
        {54, -1},
        {-1, -1},
        {INT32_MAX, -1},
        {INT32_MIN, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(SynthEngine::modTargetParameter(c.entry), c.parameter);
    }
}

TEST_F(ParameterSpaceTest, DefaultsAfterConstruction) {
    const auto& cases = kParameterDefaults;
    static_assert(std::size(cases) == SynthEngine::kNumHostParameters);
    for (const ParameterDefault& c : cases) {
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
    EXPECT_EQ(engine_->baseValuePtr(SynthEngine::Volume)->load(), 0.3f);

    // Matrix menus hold entry numbers; editor-action indices are stored too.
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

TEST_F(ParameterSpaceTest, ValuesAreHeldToTheParameterRange) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int index;
        float value, held;
    };
    const Case cases[] = {
        {"InRange", SynthEngine::Volume, 0.37f, 0.37f},
        {"AboveOne", SynthEngine::Volume, 1.7f, 1.0f},
        {"BelowZero", SynthEngine::Volume, -0.5f, 0.0f},
        {"NotANumber", SynthEngine::Volume, kNaN, 0.0f},
        {"Infinite", SynthEngine::Brightness, kInf, 1.0f},
        {"Huge", SynthEngine::NoiseAmount, 1e30f, 1.0f},
        {"SourceEntry", SynthEngine::ModSource1, 9.0f, 9.0f},
        {"SourcePastMenu", SynthEngine::ModSource1, 130.0f, 130.0f},
        {"SourceHuge", SynthEngine::ModSource1, 1e30f, 130.0f},
        {"SourceNaN", SynthEngine::ModSource1, kNaN, 0.0f},
        {"TargetHuge", SynthEngine::ModTarget1, 1e30f, 53.0f},
        {"TargetNegative", SynthEngine::ModTarget1, -kInf, 0.0f},
        {"ActionMenuEntry", 237, 5.0f, 5.0f},
        {"ActionInfinite", 237, -kInf, -std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_->setParameter(c.index, c.value, true);
        EXPECT_EQ(engine_->getParameter(c.index, false), c.held);
        EXPECT_EQ(engine_->getParameter(c.index, true), c.held);
        engine_->postParameter(c.index, c.value);
        EXPECT_EQ(engine_->getParameter(c.index, false), c.held);
    }
    // Values read back from files: what is no number becomes the default.
    EXPECT_EQ(SynthParameters::fromStored(SynthEngine::Release, kNaN), 1.0f);
    EXPECT_EQ(SynthParameters::fromStored(SynthEngine::ChorusDepth, -kInf), 0.9f);
    EXPECT_EQ(SynthParameters::fromStored(SynthEngine::Volume, 3.0f), 1.0f);
    EXPECT_EQ(SynthParameters::fromStored(SynthEngine::Volume, 0.25f), 0.25f);
}
