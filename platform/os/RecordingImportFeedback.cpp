#include "platform/os/RecordingImportFeedback.h"

namespace {

class RecordingProgress : public ProgressDisplay {
public:
    explicit RecordingProgress(RecordingImportFeedback& log) : log_(log) {}
    ~RecordingProgress() override { log_.record("close"); }
    void setValue(int percent) override { log_.record("value " + std::to_string(percent)); }

private:
    RecordingImportFeedback& log_;
};

}  // namespace

std::unique_ptr<ProgressDisplay> RecordingImportFeedback::openProgress(const std::string& title,
                                                                       const std::string& message) {
    record("open " + title + "|" + message);
    return std::make_unique<RecordingProgress>(*this);
}

void RecordingImportFeedback::showAlert(const std::string& message) {
    record("alert " + message);
}

void RecordingImportFeedback::record(const std::string& event) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back(event);
}

std::vector<std::string> RecordingImportFeedback::events() const {
    std::lock_guard<std::mutex> guard(lock_);
    return events_;
}

std::vector<int> RecordingImportFeedback::values() const {
    std::vector<int> out;
    for (const std::string& e : events())
        if (e.rfind("value ", 0) == 0) out.push_back(std::stoi(e.substr(6)));
    return out;
}
