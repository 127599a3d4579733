#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/au/AudioUnitCalls.h"
#include "platform/au/EventLoop.h"
#include "platform/au/MusicDeviceBase.h"

namespace {

// A unit whose calls throw what the test asks for.
class ThrowingUnit : public MusicDeviceBase {
public:
    enum Throw { kNothing, kStatus, kOutOfMemory, kOther };
    static inline Throw next = kNothing;
    static inline int handled = 0;
    static inline uint8_t lastStatus = 0, lastChannel = 0, lastData1 = 0;

    explicit ThrowingUnit(ComponentInstance instance) : MusicDeviceBase(instance, 0, 1) {}
    OSStatus Render(AudioUnitRenderActionFlags&, const AudioTimeStamp&, uint32_t) override { return noErr; }
    OSStatus Reset(AudioUnitScope, AudioUnitElement) override {
        switch (next) {
            case kStatus:
                throw OSStatus(-10863);
            case kOutOfMemory:
                throw std::bad_alloc();
            case kOther:
                throw std::runtime_error("other");
            default:
                return noErr;
        }
    }
    OSStatus HandleMidiEvent(uint8_t status, uint8_t channel, uint8_t data1, uint8_t, uint32_t) override {
        ++handled;
        lastStatus = status, lastChannel = channel, lastData1 = data1;
        return noErr;
    }
};

OSStatus throwingEntry(ComponentParameters* params, void* storage) {
    return ComponentEntryPoint<ThrowingUnit>::Dispatch(params, storage);
}

}  // namespace

TEST(ComponentEntry, ExceptionsBecomeStatusCodes) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenComponentInstance(throwingEntry, ComponentDescription{}, nullptr, &unit), noErr);
    const struct {
        ThrowingUnit::Throw what;
        OSStatus status;
    } cases[] = {{ThrowingUnit::kNothing, noErr},
                 {ThrowingUnit::kStatus, -10863},
                 {ThrowingUnit::kOutOfMemory, -108},
                 {ThrowingUnit::kOther, -1}};
    for (const auto& c : cases) {
        ThrowingUnit::next = c.what;
        EXPECT_EQ(AudioUnitReset(unit, kAudioUnitScope_Global, 0), c.status);
    }
    ThrowingUnit::next = ThrowingUnit::kNothing;
    EXPECT_EQ(CallComponent(unit, ComponentCall(int16_t(0x7777))), badComponentSelector);
    for (int16_t selector : {int16_t(kAudioUnitRenderSelect), int16_t(kMusicDeviceMIDIEventSelect),
                             int16_t(kComponentCloseSelect)})
        EXPECT_EQ(CallComponent(unit, ComponentCall(kComponentCanDoSelect, selector)), 1) << selector;
    for (int16_t selector : {int16_t(8), int16_t(0x7777), int16_t(kAudioUnitCarbonViewCreateSelect)})
        EXPECT_EQ(CallComponent(unit, ComponentCall(kComponentCanDoSelect, selector)), 0) << selector;
    EXPECT_EQ(CloseComponent(unit), noErr);
    EXPECT_EQ(CallComponent(nullptr, ComponentCall(kAudioUnitInitializeSelect)), kAudio_ParamError);
}

TEST(ComponentEntry, MidiIsSplitIntoStatusAndChannel) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenComponentInstance(throwingEntry, ComponentDescription{}, nullptr, &unit), noErr);
    ThrowingUnit::handled = 0;
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0xB5, 0xFF, 3, 0), noErr);
    EXPECT_EQ(ThrowingUnit::lastStatus, 0xB0);
    EXPECT_EQ(ThrowingUnit::lastChannel, 5);
    EXPECT_EQ(ThrowingUnit::lastData1, 0x7F);  // data bytes keep 7 bits
    EXPECT_EQ(MusicDeviceMIDIEvent(unit, 0x3C, 1, 1, 0), kAudio_ParamError);
    EXPECT_EQ(ThrowingUnit::handled, 1);
    CloseComponent(unit);
}

TEST(ComponentEntry, PropertyListenersHearChanges) {
    AudioUnit unit = nullptr;
    ASSERT_EQ(OpenComponentInstance(throwingEntry, ComponentDescription{}, nullptr, &unit), noErr);
    static int heard = 0;
    heard = 0;
    auto listener = [](void*, AudioUnit, AudioUnitPropertyID id, AudioUnitScope, AudioUnitElement) {
        if (id == kAudioUnitProperty_MaximumFramesPerSlice) ++heard;
    };
    ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAudioUnitProperty_MaximumFramesPerSlice, listener, nullptr),
              noErr);
    const uint32_t frames = 4096;
    ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                   &frames, sizeof frames),
              noErr);
    EXPECT_EQ(heard, 1);
    ASSERT_EQ(AudioUnitInitialize(unit), noErr);
    const uint32_t more = 8192;
    EXPECT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                   &more, sizeof more),
              kAudioUnitErr_Initialized);
    AudioUnitRemovePropertyListenerWithUserData(unit, kAudioUnitProperty_MaximumFramesPerSlice, listener,
                                                nullptr);
    AudioUnitUninitialize(unit);
    AudioUnitSetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &more,
                         sizeof more);
    EXPECT_EQ(heard, 1);
    uint32_t small = 0;
    uint32_t size = 2;  // too small for the answer
    EXPECT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                   &small, &size),
              kAudio_ParamError);
    CloseComponent(unit);
}

TEST(EventLoop, TimersFireInTimeOrderAndMayRemoveThemselves) {
    EventLoop loop;
    struct Log {
        std::vector<std::pair<char, double>> fired;
        EventLoop* loop;
        int countdown = 2;
    } log{{}, &loop};
    auto a = [](EventLoopTimerRef, void* data) {
        auto* l = static_cast<Log*>(data);
        l->fired.push_back({'a', l->loop->now()});
    };
    auto b = [](EventLoopTimerRef timer, void* data) {
        auto* l = static_cast<Log*>(data);
        l->fired.push_back({'b', l->loop->now()});
        if (--l->countdown == 0) RemoveEventLoopTimer(timer);
    };
    EventLoopTimerRef ta = nullptr, tb = nullptr;
    ASSERT_EQ(InstallEventLoopTimer(&loop, 0.0, 0.25, a, &log, &ta), 0);
    ASSERT_EQ(InstallEventLoopTimer(&loop, 0.1, 0.1, b, &log, &tb), 0);
    loop.run(0.5);
    const std::vector<std::pair<char, double>> expected = {
        {'a', 0.0}, {'b', 0.1}, {'b', 0.2}, {'a', 0.25}, {'a', 0.5}};
    EXPECT_EQ(log.fired, expected);
    EXPECT_EQ(loop.timerCount(), 1u);
    ASSERT_EQ(SetEventLoopTimerNextFireTime(ta, kEventDurationForever), 0);
    loop.run(10.0);
    EXPECT_EQ(log.fired.size(), expected.size());
}
