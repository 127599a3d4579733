#pragma once
// One input or output element: its stream format and its own buffers, one per channel
// (non-interleaved). Buffers are allocated off the audio thread for a channel capacity and the
// unit's maximum frames per slice; a render only points the buffer list into them.

#include <vector>

#include "platform/au/AUTypes.h"

class AUIOElement {
public:
    AUIOElement(uint32_t channelCapacity, const AudioStreamBasicDescription& format);

    const AudioStreamBasicDescription& GetStreamFormat() const { return format_; }
    // Grows the channel capacity when the format carries more channels (never on the audio thread).
    void SetStreamFormat(const AudioStreamBasicDescription& format);
    void Allocate(uint32_t maxFrames);
    uint32_t MaxFrames() const { return maxFrames_; }
    uint32_t ChannelCapacity() const { return capacity_; }

    // Points the list at the own buffers for frames (at most MaxFrames) and returns it.
    AudioBufferList& PrepareBuffer(uint32_t frames);
    AudioBufferList& GetBufferList() { return list_; }
    // Channel i of the own buffers, i < ChannelCapacity(); channels beyond the format's count are
    // scratch whose content nobody reads.
    float* ChannelData(uint32_t channel) { return storage_.data() + size_t(channel) * maxFrames_; }
    void Zero(uint32_t frames);

    // The connection feeding an input element (none: source null).
    AudioUnitConnection connection{};

private:
    AudioStreamBasicDescription format_;
    uint32_t capacity_;
    uint32_t maxFrames_ = 0;
    std::vector<float> storage_;
    AudioBufferList list_{};
};
