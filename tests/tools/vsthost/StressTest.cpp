// The stress host's checks against a small plug-in of our own that carries one fault at a time.

#include "tools/vsthost/Stress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "tools/vsthost/PluginHost.h"

namespace {

enum class Fault {
    None,
    NanAfterHostileValue,
    NanAfterAbsurdRate,
    KeepsNan,
    LeavesRightUnwritten,
    NanAlways,
    ChunkDrifts,
    NameUnterminated
};

// A two-output instrument of four parameters that renders a quiet constant.
struct FakePlugin {
    AEffect effect{};
    Fault fault = Fault::None;
    float params[4] = {};
    float rate = 44100.0f;
    bool damaged = false;
    std::vector<char> chunk = std::vector<char>(16, 'c');

    static FakePlugin* of(AEffect* e) { return static_cast<FakePlugin*>(e->object); }

    static VstIntPtr dispatch(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                              float opt) {
        FakePlugin& p = *of(e);
        switch (opcode) {
            case effSetSampleRate:
                p.rate = opt;
                return 0;
            case effMainsChanged:
                if (value == 1 && p.fault != Fault::KeepsNan) p.damaged = false;
                return 0;
            case effGetParamName:
                if (!ptr) return 0;
                if (p.fault == Fault::NameUnterminated)
                    std::memset(ptr, 'x', 300);
                else
                    std::strcpy(static_cast<char*>(ptr), "Level");
                return 0;
            case effGetChunk:
                if (!ptr) return 0;
                *static_cast<void**>(ptr) = p.chunk.data();
                return static_cast<VstIntPtr>(p.chunk.size());
            case effSetChunk:
                if (ptr && value > 0) {
                    p.chunk.assign(static_cast<char*>(ptr), static_cast<char*>(ptr) + value);
                    if (p.fault == Fault::ChunkDrifts) p.chunk[0] = static_cast<char>(p.chunk[0] + 1);
                }
                return 1;
            default:
                return 0;
        }
    }
    static void setParameter(AEffect* e, VstInt32 index, float v) {
        FakePlugin& p = *of(e);
        if (index < 0 || index >= 4) return;
        p.params[index] = v;
        if (!(v >= 0.0f && v <= 1.0f) &&
            (p.fault == Fault::NanAfterHostileValue || p.fault == Fault::KeepsNan))
            p.damaged = true;
    }
    static float getParameter(AEffect* e, VstInt32 index) {
        return index >= 0 && index < 4 ? of(e)->params[index] : 0;
    }
    static void render(AEffect* e, float**, float** out, VstInt32 frames) {
        FakePlugin& p = *of(e);
        const bool absurd = !(p.rate >= 8000.0f && p.rate <= 384000.0f);
        float v = 0.01f;
        if (p.damaged || p.fault == Fault::NanAlways || (absurd && p.fault == Fault::NanAfterAbsurdRate))
            v = std::numeric_limits<float>::quiet_NaN();
        for (int i = 0; i < frames; ++i) {
            out[0][i] = v;
            if (p.fault != Fault::LeavesRightUnwritten) out[1][i] = v;
        }
    }
};

FakePlugin* gNext = nullptr;

AEffect* fakeEntry(audioMasterCallback) {
    FakePlugin& p = *gNext;
    p.effect.magic = kEffectMagic;
    p.effect.dispatcher = &FakePlugin::dispatch;
    p.effect.setParameter = &FakePlugin::setParameter;
    p.effect.getParameter = &FakePlugin::getParameter;
    p.effect.processReplacing = &FakePlugin::render;
    p.effect.numParams = 4;
    p.effect.numOutputs = 2;
    p.effect.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
    p.effect.object = &p;
    return &p.effect;
}

// A single-threaded run of alternating contract and hostile stretches.
void run(Fault fault, StressReport& report) {
    FakePlugin plugin;
    plugin.fault = fault;
    gNext = &plugin;
    PluginHost host;
    std::string error;
    ASSERT_TRUE(host.loadEntry(&fakeEntry, ".", &error)) << error;
    {
        StressInstance instance(host, report, 0, 256);
        SeededChoices choices(7);
        instance.start(choices);
        using Stretch = StressInstance::Stretch;
        const Stretch stretches[] = {Stretch::Contract,    Stretch::HostileValues, Stretch::Contract,
                                     Stretch::AbsurdRates, Stretch::Contract,      Stretch::Both,
                                     Stretch::Contract,    Stretch::AbsurdRates};
        for (Stretch stretch : stretches) {
            instance.setStretch(stretch, choices);
            for (int i = 0; i < 400; ++i) {
                instance.step(choices);
                if (i % 10 == 0) instance.automate(choices);
            }
        }
        instance.setStretch(StressInstance::Stretch::Contract, choices);
    }
    host.unload();
}

TEST(Stress, EachFaultFailsItsOwnCheck) {
    using C = Check;
    struct Case {
        const char* name;
        Fault fault;
        std::vector<Check> fail, pass;
    };
    const std::vector<Check> all = {C::NonFinite,           C::Unwritten,
                                    C::NonFiniteAfterValue, C::UnwrittenAfterValue,
                                    C::NonFiniteAfterRate,  C::UnwrittenAfterRate,
                                    C::LastingDamage,       C::ChunkRoundTrip,
                                    C::TextOverrun,         C::Hang};
    const Case cases[] = {
        {"Sound", Fault::None, {}, all},
        {"NanAfterHostileValue",
         Fault::NanAfterHostileValue,
         {C::NonFiniteAfterValue},
         {C::NonFinite, C::Unwritten, C::LastingDamage, C::ChunkRoundTrip, C::TextOverrun}},
        {"NanAfterAbsurdRate",
         Fault::NanAfterAbsurdRate,
         {C::NonFiniteAfterRate},
         {C::NonFinite, C::LastingDamage}},
        // Within the contract it is sound until a hostile value breaks it for good.
        {"NanPastTheHeal", Fault::KeepsNan, {C::NonFiniteAfterValue, C::LastingDamage}, {C::NonFinite}},
        {"RightUnwritten",
         Fault::LeavesRightUnwritten,
         {C::Unwritten},
         {C::NonFinite, C::NonFiniteAfterValue}},
        {"NanWithinTheContract", Fault::NanAlways, {C::NonFinite}, {C::ChunkRoundTrip, C::TextOverrun}},
        {"ChunkDrifts",
         Fault::ChunkDrifts,
         {C::ChunkRoundTrip},
         {C::NonFinite, C::LastingDamage, C::TextOverrun}},
        {"NameUnterminated", Fault::NameUnterminated, {C::TextOverrun}, {C::NonFinite, C::ChunkRoundTrip}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StressReport report;
        run(c.fault, report);
        EXPECT_GT(report.counter(StressReport::Blocks), 100u);
        EXPECT_GT(report.counter(StressReport::HostileParameterSets), 10u);
        EXPECT_GT(report.counter(StressReport::AbsurdRates), 0u);
        std::vector<Check> failed;
        for (Check check : all) {
            if (report.failures(check) > 0) failed.push_back(check);
        }
        for (Check check : c.fail)
            EXPECT_GT(report.failures(check), 0u) << checkName(check);
        for (Check check : c.pass)
            EXPECT_EQ(report.failures(check), 0u) << checkName(check);
        // The run passes exactly when every failed check was expected.
        std::FILE* sink = std::tmpfile();
        EXPECT_TRUE(report.print(sink, failed));
        EXPECT_EQ(report.print(sink, {}), failed.empty());
        std::fclose(sink);
    }
}

}  // namespace
