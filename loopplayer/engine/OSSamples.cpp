// OS: the 48 shared, use-counted sample slots.
//
// Reading and fitting run on the user-interface side with the gate open, into a block no voice can
// reach; the gate is closed only while a slot's fields change, so process never sees half a slot.

#include <cstring>

#include "loopplayer/engine/OS.h"
#include "loopplayer/engine/content/SampleFit.h"

RAM_SAMPLE* OS::getRamSample(const RAM_SAMPLEPROPERTIES& record) {
    for (RAM_SAMPLE& slot : samples_) {
        if (slot.useCount > 0 && sameProperties(slot.properties, record)) return &slot;
    }
    return nullptr;
}

RAM_SAMPLE* OS::useSample(const RAM_SAMPLEPROPERTIES& record) {
    if (record.category == 255 || record.subCategory == 255 || record.sample == 255) return nullptr;
    // A record naming what the index does not hold takes no slot (chunks and program files may).
    if (!keyRecordInIndex(record)) return nullptr;
    RAM_SAMPLE* slot = getRamSample(record);
    if (slot == nullptr) {
        for (RAM_SAMPLE& s : samples_) {
            if (s.useCount == 0) {
                slot = &s;
                break;
            }
        }
        if (slot == nullptr) return nullptr;
        // A free slot is never compared by process, so its record may change with the gate open.
        slot->properties = record;
        loadSampleData(slot);
    }
    gate_.disableProcess();
    ++slot->useCount;
    gate_.enableProcess();
    return slot;
}

void OS::unuseSample(const RAM_SAMPLEPROPERTIES& record) {
    if (record.category == 255) return;
    RAM_SAMPLE* slot = getRamSample(record);
    if (slot == nullptr) return;
    int16_t* freed = nullptr;
    gate_.disableProcess();
    if (--slot->useCount <= 0) {
        slot->useCount = 0;
        for (OS_VOICE& v : voices_) {
            if (v.state != OS_VOICE::kIdle && v.sample != nullptr && v.sample->data == slot->data)
                stopVoice(&v);
        }
        freed = slot->data;
        slot->data = nullptr;
    }
    gate_.enableProcess();
    freeSampleData(freed);
}

void OS::loadSampleData(RAM_SAMPLE* slot) {
    const RAM_SAMPLEPROPERTIES& p = slot->properties;
    const SAMPLE_INFO* info = content_.usableSample(p.category, p.subCategory, p.sample);
    if (info == nullptr) return;
    ContentFile file;
    const std::string path = contentFilePath();
    if (path.empty() || !file.openFile(path)) return;

    showCursor(1);
    RAM_SAMPLE loaded = *slot;
    static_assert(sizeof loaded.info == offsetof(SAMPLE_INFO, offset));
    std::memcpy(&loaded.info, info, sizeof loaded.info);
    loaded.data = allocateSampleData(info->frames, sampleChannels(loaded.info));
    // The stored guard words are used as read.
    if (loaded.data != nullptr && content_.readFrames(file, *info, loaded.data - 1)) {
        applySpeedPitch(&loaded);
    } else {
        freeSampleData(loaded.data);
        loaded.data = nullptr;
    }
    file.close();

    gate_.disableProcess();
    int16_t* old = slot->data;
    for (OS_VOICE& v : voices_) {
        if (v.state != OS_VOICE::kIdle && v.sample == slot) stopVoice(&v);
    }
    slot->info = loaded.info;
    slot->data = loaded.data;
    gate_.enableProcess();
    freeSampleData(old);
    showCursor(0);
}

void OS::applySpeedPitch(RAM_SAMPLE* slot) {
    ::applySpeedPitch(*slot);
}
