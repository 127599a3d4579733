#pragma once
// The main event loop's timers. A host owns one loop and runs it on its user-interface thread with a
// virtual clock: run(seconds) fires every timer that falls due in that span, in time order. Units
// reach the host's loop through their component instance (AUBase::MainEventLoop).
//
// Threads: the user-interface thread only; timer callbacks run inside run().

#include <memory>
#include <vector>

struct EventLoopTimer;
typedef EventLoopTimer* EventLoopTimerRef;
typedef void (*EventLoopTimerProcPtr)(EventLoopTimerRef timer, void* userData);
typedef EventLoopTimerProcPtr EventLoopTimerUPP;
typedef double EventTimerInterval;

constexpr EventTimerInterval kEventDurationSecond = 1.0;
constexpr EventTimerInterval kEventDurationForever = -1.0;

class EventLoop {
public:
    EventLoop();
    ~EventLoop();

    EventLoopTimerRef install(EventTimerInterval delay, EventTimerInterval interval,
                              EventLoopTimerProcPtr proc, void* userData);
    // False for a timer this loop does not hold.
    bool remove(EventLoopTimerRef timer);
    // Next firing delay seconds from now; kEventDurationForever stops it.
    bool setNextFire(EventLoopTimerRef timer, EventTimerInterval delay);
    void run(EventTimerInterval seconds);
    EventTimerInterval now() const { return now_; }
    size_t timerCount() const { return timers_.size(); }

private:
    EventLoopTimer* find(EventLoopTimerRef timer) const;

    EventTimerInterval now_ = 0.0;
    std::vector<std::unique_ptr<EventLoopTimer>> timers_;
};
typedef EventLoop* EventLoopRef;

// The Carbon calls over a loop. GetMainEventLoop is this process's own loop, for code that runs
// without a host; it only fires when someone runs it.
EventLoopRef GetMainEventLoop();
int32_t InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval delay, EventTimerInterval interval,
                              EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer);
int32_t RemoveEventLoopTimer(EventLoopTimerRef timer);
int32_t SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval delay);
inline EventLoopTimerUPP NewEventLoopTimerUPP(EventLoopTimerProcPtr proc) {
    return proc;
}
inline void DisposeEventLoopTimerUPP(EventLoopTimerUPP) {}
