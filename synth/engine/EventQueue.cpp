#include "synth/engine/EventQueue.h"

#include <cstring>

namespace {
constexpr int kLastHostParameter = SynthParameters::kNumHostParameters - 1;
}

EventQueue::EventQueue() {
    clear();
}

void EventQueue::clear() {
    count_ = 0;
    cursor_ = 0;
}

void EventQueue::rewind() {
    cursor_ = 0;
}

bool EventQueue::addMidi(int time, const uint8_t bytes[3]) {
    return insert(time, true, 0, 0.0f, false, bytes);
}

bool EventQueue::addParameter(int time, int parameter, float value, bool store) {
    static constexpr uint8_t kNoBytes[3] = {0, 0, 0};
    return insert(time, false, parameter, value, store, kNoBytes);
}

bool EventQueue::insert(int time, bool isMidi, int parameter, float value, bool store,
                        const uint8_t bytes[3]) {
    if (count_ >= kMaxEvents || parameter < 0 || parameter > kLastHostParameter) return false;
    // A host may stamp an event before the block; it happens at its start.
    if (time < 0) time = 0;
    // Behind every event of the same time, so equal times keep insertion order.
    int p = count_;
    for (int i = 0; i < count_; ++i) {
        if (time_[i] > time) {
            p = i;
            break;
        }
    }
    const size_t moved = static_cast<size_t>(count_ - p);
    if (moved > 0) {
        std::memmove(&time_[p + 1], &time_[p], moved * sizeof(time_[0]));
        std::memmove(&isMidi_[p + 1], &isMidi_[p], moved * sizeof(isMidi_[0]));
        std::memmove(&parameter_[p + 1], &parameter_[p], moved * sizeof(parameter_[0]));
        std::memmove(&value_[p + 1], &value_[p], moved * sizeof(value_[0]));
        std::memmove(&store_[p + 1], &store_[p], moved * sizeof(store_[0]));
        std::memmove(&midi_[p + 1], &midi_[p], moved * sizeof(midi_[0]));
    }
    time_[p] = time;
    isMidi_[p] = isMidi ? 1 : 0;
    parameter_[p] = parameter;
    value_[p] = value;
    store_[p] = store ? 1 : 0;
    midi_[p][0] = bytes[0];
    midi_[p][1] = bytes[1];
    midi_[p][2] = bytes[2];
    ++count_;
    return true;
}

bool EventQueue::isGlobalParameter(int parameter) {
    for (int g : kGlobalParameters) {
        if (g == parameter) return true;
    }
    return false;
}

bool EventQueue::isGlobalEvent(int i) const {
    if (i < 0 || i >= count_ || isMidi_[i]) return false;
    return isGlobalParameter(parameter_[i]);
}

int EventQueue::findNext(bool global) const {
    for (int i = cursor_; i < count_; ++i) {
        if (isGlobalEvent(i) == global) return i;
    }
    return -1;
}

int EventQueue::nextGlobalTime() const {
    const int i = findNext(true);
    return i < 0 ? -1 : time_[i];
}

int EventQueue::nextOtherTime() const {
    const int i = findNext(false);
    return i < 0 ? -1 : time_[i];
}

bool EventQueue::popGlobal(int& parameter, float& value, bool& store) {
    const int i = findNext(true);
    if (i < 0) {
        cursor_ = count_;
        return false;
    }
    parameter = parameter_[i];
    value = value_[i];
    store = store_[i] != 0;
    cursor_ = i + 1;
    return true;
}

bool EventQueue::popOther(bool& isMidi, int& parameter, float& value, bool& store, uint8_t bytes[3]) {
    const int i = findNext(false);
    if (i < 0) {
        cursor_ = count_;
        return false;
    }
    isMidi = isMidi_[i] != 0;
    parameter = parameter_[i];
    value = value_[i];
    store = store_[i] != 0;
    bytes[0] = midi_[i][0];
    bytes[1] = midi_[i][1];
    bytes[2] = midi_[i][2];
    cursor_ = i + 1;
    return true;
}
