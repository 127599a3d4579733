// Host-facing calls whose effects reach past the plug-in: the caller's floating-point state after
// process, and the editor's refresh requests.

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>

#include "LoopTestSupport.h"
#include "platform/vst/AEffEditor.h"

namespace {

using HostCalls = LoopTest;

// Results that differ with the rounding mode and with flushing of denormals.
struct FloatProbe {
    float third;
    float tiny;
    bool operator==(const FloatProbe& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

FloatProbe probe() {
    volatile float one = 1.0f, three = 3.0f, small = 1e-38f, thousand = 1000.0f;
    return {one / three, small / thousand};
}

TEST_F(HostCalls, CallersArithmeticIsUnchangedByARenderedProcessCall) {
    auto os = makePlugin();
    LoopOutputs out(64);
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(std::fesetround(mode), 0);
        const FloatProbe before = probe();
        os->process(nullptr, out.pointers, 64);
        const FloatProbe after = probe();
        std::fesetround(FE_TONEAREST);
        EXPECT_TRUE(before == after) << before.third << " " << after.third << " " << after.tiny;
        EXPECT_NE(after.tiny, 0.0f);  // denormals are not flushed outside process
    }
}

class CountingEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    void postUpdate() override { ++updates; }
    void setParameter(VstInt32 index, float value) override { ++parameters; }
    int updates = 0;
    int parameters = 0;
};

TEST_F(HostCalls, EverySetParameterAsksTheEditorToRefresh) {
    auto os = makePlugin();
    auto* editor = new CountingEditor(os.get());
    os->setEditor(editor);  // owned by the plug-in from here
    const float before = os->getParameter(3);
    os->setParameter(3, 0.25f);
    os->setParameter(kLoopParams, 0.5f);
    EXPECT_EQ(editor->updates, 2);
    EXPECT_EQ(os->getParameter(3), 0.25f);
    EXPECT_NE(before, 0.25f);
    EXPECT_EQ(os->getParameter(kLoopParams), 0.0f);
}

TEST_F(HostCalls, CanDoWithoutTextAnswersNo) {
    auto os = makePlugin();
    EXPECT_EQ(os->canDo(nullptr), -1);
}

// Without its content (the locate dialog cancelled) a program the host hands over must come back
// unchanged, however often the host resumes.
TEST_F(HostCalls, ResumeWithoutContentKeepsTheChunksKeys) {
    auto os = makePlugin();
    void* data = nullptr;
    std::vector<uint8_t> chunk(OS::kChunkSize);
    std::memcpy(chunk.data(), (os->getChunk(&data), data), chunk.size());
    const uint8_t record[3] = {1, 0, 2};
    for (int key : {0, 23, 30})
        std::memcpy(chunk.data() + 2912 + 24 * key, record, 3);
    const float volume = 0.3f;
    std::memcpy(chunk.data() + 32 + 4 * loopParamIndex(0, kParamVolume), &volume, 4);
    ASSERT_EQ(os->setChunk(chunk.data(), OS::kChunkSize), OS::kChunkSize);
    ASSERT_TRUE(os->contentGaveUp());
    for (int i = 0; i < 2; ++i) {
        os->suspend();
        os->resume();
    }
    ASSERT_EQ(os->getChunk(&data), OS::kChunkSize);
    EXPECT_EQ(std::memcmp(data, chunk.data(), chunk.size()), 0);
    EXPECT_EQ(os->getRamSample(os->program().keys[0]), nullptr);
}

}  // namespace
