// OS: the content library file and putting its samples on keys.

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "loopplayer/engine/OS.h"
#include "platform/os/Dialogs.h"

namespace {

// The file's name in upper case for the messages ("Zandor-DEMO.KPX").
std::string shoutedName(const char* fileName) {
    std::string name = fileName;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        for (size_t i = dot + 1; i < name.size(); ++i)
            name[i] = static_cast<char>(std::toupper(name[i]));
    }
    return name;
}

bool compareCategory(const CONTENT_CATEGORY* a, const CONTENT_CATEGORY* b) {
    const std::string_view x = contentName(a->name);
    const std::string_view y = contentName(b->name);
    const int c = strncasecmp(x.data(), y.data(), std::min(x.size(), y.size()));
    return c != 0 ? c < 0 : x.size() < y.size();
}

}  // namespace

std::string OS::contentFilePath() const {
    return ContentFile::findInFolder(contentPath_, edition_.contentFileName);
}

int OS::loadSampleInfos(int slot) {
    if (slot != 0) return 1;
    if (content_.loaded()) return 0;
    const std::string path = contentFilePath();
    ContentFile file;
    if (path.empty() || !file.openFile(path)) return 1;
    return content_.read(file) ? 0 : 1;
}

int OS::loadAllSampleInfos() {
    if (contentGaveUp_) return 0;
    gate_.disableProcess();
    int loaded = 0;
    // Each failed attempt asks for the folder again, until the file is found or the user cancels.
    for (;;) {
        if (loadSampleInfos(0) == 0) {
            contentLoaded_ = true;
            ++loaded;
            break;
        }
        const std::string shouted = shoutedName(edition_.contentFileName);
        const std::string title = std::string(edition_.product) + " critical error";
        showMessageBox_OK(title.c_str(), "Couldn't locate %s-file!\nPlease locate the file manually.",
                          shouted.c_str());
        fileRequester_->setFileSelectorInitPath("");
        const std::string dialogTitle = "Locate " + shouted + "-file";
        std::string chosen;
        const int count =
            fileRequester_->showFileSelector(chosen, dialogTitle.c_str(), "*.kpx|KPX|", false, false);
        if (count <= 0 || chosen.empty()) {
            contentGaveUp_ = true;
            break;
        }
        // Only the folder counts: the file is always opened under its own name.
        const size_t cut = chosen.find_last_of("/:\\");
        contentPath_ = cut == std::string::npos ? std::string() : chosen.substr(0, cut + 1);
    }
    gate_.enableProcess();
    return loaded;
}

void OS::selectContentAlphabeticly() {
    std::vector<std::pair<const CONTENT_CATEGORY*, int>> found;
    for (int c = 0; c < ContentIndex::kMaxCategories; ++c) {
        if (const CONTENT_CATEGORY* cat = content_.category(c)) found.emplace_back(cat, c);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return compareCategory(a.first, b.first); });
    selectContent(found.empty() ? 0 : found.front().second, 0);
}

void OS::releaseKey(int key) {
    const RAM_SAMPLEPROPERTIES& record = currentProgram_->keys[key];
    if (record.category != 255) unuseSample(record);
}

void OS::selectContent(int category, int subCategory) {
    gate_.disableProcess();
    for (int key = 0; key < kLoopBrowseKeys; ++key) {
        releaseKey(key);
        initKey(key, -1, -1, -1);
    }
    // A category or subcategory the index does not hold only empties the browse keys.
    if (const CONTENT_SUBCATEGORY* sub = content_.subCategory(category, subCategory)) {
        browseCategory_ = category;
        browseSubCategory_ = subCategory;
        for (int i = 0; i < static_cast<int>(sub->sampleCount) && i < kLoopBrowseKeys; ++i) {
            // A sample that cannot be played leaves its key empty.
            if (content_.usableSample(category, subCategory, i) == nullptr) continue;
            initKey(i, category, subCategory, i);
            useSample(currentProgram_->keys[i]);
        }
    } else if (content_.category(category) != nullptr) {
        browseCategory_ = category;
        browseSubCategory_ = subCategory;
    }
    gate_.enableProcess();
}

void OS::newPreset() {
    gate_.disableProcess();
    for (int key = kLoopBrowseKeys; key < kLoopKeys; ++key) {
        releaseKey(key);
        initKey(key, -1, -1, -1);
    }
    gate_.enableProcess();
}

void OS::initKey(int key, int category, int subCategory, int sample) {
    const bool clearing = category == -1;
    const SAMPLE_INFO* info = clearing ? nullptr : content_.usableSample(category, subCategory, sample);
    const bool outOfRange =
        key < 0 || key >= kLoopKeys ||
        (!clearing && (category < 0 || category >= ContentIndex::kMaxCategories || subCategory < 0 ||
                       subCategory >= ContentIndex::kMaxSubCategories || sample < 0 ||
                       sample >= ContentIndex::kMaxSamples));
    if (outOfRange)
        showMessageBox_OK("error", "index: %d, Category: %d, SubCategory: %d, Sample: %d", key, category,
                          subCategory, sample);
    // Nothing is written for such a call, nor for a sample the index does not hold.
    if (outOfRange || (!clearing && info == nullptr)) return;
    if (clearing) gate_.disableProcess();
    for (OS_VOICE& v : voices_) {
        if (v.held && v.key == key) stopVoice(&v);
    }
    RAM_SAMPLEPROPERTIES& record = currentProgram_->keys[key];
    std::memset(&record, 0, sizeof record);
    record.category = clearing ? 255 : static_cast<uint8_t>(category);
    record.subCategory = clearing ? 255 : static_cast<uint8_t>(subCategory);
    record.sample = clearing ? 255 : static_cast<uint8_t>(sample);
    record.tempo = clearing ? 120.0f : info->tempo;
    record.mode = 1;
    static constexpr float kDefaults[kLoopKeyParams - 1] = {0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f,
                                                            0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 5.0f / 7.0f};
    for (int p = 0; p < kLoopKeyParams - 1; ++p)
        storeParameter(loopParamIndex(key, p), kDefaults[p]);
    if (clearing) gate_.enableProcess();
}

void OS::initKey(int target, int source) {
    if (target < 0 || target >= kLoopKeys || source < 0 || source >= kLoopKeys) return;
    gate_.disableProcess();
    const RAM_SAMPLEPROPERTIES& old = currentProgram_->keys[target];
    if (old.category != 255) {
        if (const RAM_SAMPLE* slot = getRamSample(old)) {
            for (OS_VOICE& v : voices_) {
                if (v.state != OS_VOICE::kIdle && v.sample != nullptr && v.sample->data == slot->data)
                    stopVoice(&v);
            }
        }
    }
    currentProgram_->keys[target] = currentProgram_->keys[source];
    for (int p = 0; p < kLoopKeyParams; ++p)
        storeParameter(loopParamIndex(target, p), loadParameter(loopParamIndex(source, p)));
    gate_.enableProcess();
}

bool OS::keyChanged(unsigned char note, float velocity) {
    const float v = velocity > 0.0f ? std::min(velocity, 1.0f) : 0.0f;  // NaN counts as 0
    EH_EVENT e{0, v == 0.0f ? kEhNoteOff : kEhNoteOn, 0, note, 0, -1, static_cast<int32_t>(127.0f * v), v};
    return uiNotes_.push(e);
}

void OS::stopVoice(OS_VOICE* voice) {
    voice->stop();
}

void OS::stopAllVoices() {
    for (OS_VOICE& v : voices_)
        stopVoice(&v);
}

bool OS::keyRecordInIndex(const RAM_SAMPLEPROPERTIES& record) const {
    return content_.usableSample(record.category, record.subCategory, record.sample) != nullptr;
}
