// OS: the 48 shared, use-counted sample slots.

#include <cstring>
#include <new>

#include "loopplayer/engine/OS.h"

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
        slot->properties = record;
    }
    if (slot->useCount == 0) loadSampleData(slot);
    ++slot->useCount;
    return slot;
}

void OS::unuseSample(const RAM_SAMPLEPROPERTIES& record) {
    if (record.category == 255) return;
    RAM_SAMPLE* slot = getRamSample(record);
    if (slot == nullptr) return;
    if (--slot->useCount > 0) return;
    slot->useCount = 0;
    gate_.disableProcess();
    for (VoicePlaceholder& v : voices_) {
        if (v.state != VoicePlaceholder::kIdle && v.sample != nullptr && v.sample->data == slot->data)
            stopVoice(&v);
    }
    if (slot->data != nullptr) delete[](slot->data - 1);
    slot->data = nullptr;
    gate_.enableProcess();
}

void OS::loadSampleData(RAM_SAMPLE* slot) {
    const RAM_SAMPLEPROPERTIES& p = slot->properties;
    const SAMPLE_INFO* info = content_.usableSample(p.category, p.subCategory, p.sample);
    if (info == nullptr) return;
    ContentFile file;
    const std::string path = contentFilePath();
    if (path.empty() || !file.openFile(path)) return;

    gate_.disableProcess();
    showCursor(1);
    static_assert(sizeof slot->info == offsetof(SAMPLE_INFO, offset));
    std::memcpy(&slot->info, info, sizeof slot->info);
    const size_t words = ContentIndex::blockWords(*info);
    int16_t* block = new (std::nothrow) int16_t[words];
    if (block != nullptr && content_.readFrames(file, *info, block)) {
        // The stored guard words are used as read.
        slot->data = block + 1;
        applySpeedPitch(slot);
    } else {
        delete[] block;
        slot->data = nullptr;
    }
    showCursor(0);
    gate_.enableProcess();
}

void OS::applySpeedPitch(RAM_SAMPLE* slot) {
    // TODO: fit the data to the record's tempo and pitch with the sample fit's applySpeedPitch
    // (content/SampleFit); until then every slot keeps its data as read.
}
