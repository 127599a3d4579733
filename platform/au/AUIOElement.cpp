#include "platform/au/AUIOElement.h"

#include <algorithm>
#include <cstring>

AUIOElement::AUIOElement(uint32_t channelCapacity, const AudioStreamBasicDescription& format)
    : format_(format), capacity_(std::max<uint32_t>(channelCapacity, format.mChannelsPerFrame)) {}

void AUIOElement::SetStreamFormat(const AudioStreamBasicDescription& format) {
    format_ = format;
    if (format.mChannelsPerFrame > capacity_) {
        capacity_ = format.mChannelsPerFrame;
        const uint32_t frames = maxFrames_;
        maxFrames_ = 0;
        Allocate(frames);
    }
}

void AUIOElement::Allocate(uint32_t maxFrames) {
    if (maxFrames == maxFrames_ && storage_.size() == size_t(capacity_) * maxFrames) return;
    maxFrames_ = maxFrames;
    storage_.assign(size_t(capacity_) * maxFrames_, 0.0f);
}

AudioBufferList& AUIOElement::PrepareBuffer(uint32_t frames) {
    frames = std::min(frames, maxFrames_);
    list_.mNumberBuffers = std::min(format_.mChannelsPerFrame, AudioBufferList::kMax);
    for (uint32_t i = 0; i < list_.mNumberBuffers; ++i)
        list_.mBuffers[i] = AudioBuffer{1, frames * uint32_t(sizeof(float)), ChannelData(i)};
    return list_;
}

void AUIOElement::Zero(uint32_t frames) {
    for (uint32_t i = 0; i < capacity_; ++i)
        std::fill_n(ChannelData(i), std::min(frames, maxFrames_), 0.0f);
}
