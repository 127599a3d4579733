#include "platform/au/EventLoop.h"

#include <limits>

struct EventLoopTimer {
    EventLoop* loop;
    EventTimerInterval next;
    EventTimerInterval interval;
    EventLoopTimerProcPtr proc;
    void* userData;
};

namespace {
constexpr EventTimerInterval kNever = std::numeric_limits<double>::infinity();
}

EventLoop::EventLoop() = default;
EventLoop::~EventLoop() = default;

EventLoopTimerRef EventLoop::install(EventTimerInterval delay, EventTimerInterval interval,
                                     EventLoopTimerProcPtr proc, void* userData) {
    const EventTimerInterval first = delay < 0 ? kNever : now_ + delay;
    timers_.push_back(
        std::make_unique<EventLoopTimer>(EventLoopTimer{this, first, interval, proc, userData}));
    return timers_.back().get();
}

EventLoopTimer* EventLoop::find(EventLoopTimerRef timer) const {
    for (const auto& t : timers_)
        if (t.get() == timer) return t.get();
    return nullptr;
}

bool EventLoop::remove(EventLoopTimerRef timer) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->get() != timer) continue;
        timers_.erase(it);
        return true;
    }
    return false;
}

bool EventLoop::setNextFire(EventLoopTimerRef timer, EventTimerInterval delay) {
    EventLoopTimer* t = find(timer);
    if (!t) return false;
    t->next = delay < 0 ? kNever : now_ + delay;
    return true;
}

void EventLoop::run(EventTimerInterval seconds) {
    const EventTimerInterval end = now_ + (seconds > 0 ? seconds : 0);
    for (;;) {
        EventLoopTimer* due = nullptr;
        for (const auto& t : timers_)
            if (t->next <= end && (!due || t->next < due->next)) due = t.get();
        if (!due) break;
        now_ = due->next;
        due->next = due->interval > 0 ? now_ + due->interval : kNever;
        // The callback may remove this or any timer, or install new ones.
        due->proc(due, due->userData);
    }
    now_ = end;
}

EventLoopRef GetMainEventLoop() {
    static EventLoop loop;
    return &loop;
}

int32_t InstallEventLoopTimer(EventLoopRef loop, EventTimerInterval delay, EventTimerInterval interval,
                              EventLoopTimerUPP proc, void* userData, EventLoopTimerRef* outTimer) {
    if (!loop || !proc || !outTimer) return -50;
    *outTimer = loop->install(delay, interval, proc, userData);
    return 0;
}

int32_t RemoveEventLoopTimer(EventLoopTimerRef timer) {
    return timer && timer->loop->remove(timer) ? 0 : -50;
}

int32_t SetEventLoopTimerNextFireTime(EventLoopTimerRef timer, EventTimerInterval delay) {
    return timer && timer->loop->setNextFire(timer, delay) ? 0 : -50;
}
