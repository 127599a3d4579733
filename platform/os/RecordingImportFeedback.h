#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/os/ImportFeedback.h"

// Records what an import would show, in order: "open <title>|<message>", "value <n>",
// "close", "alert <message>". Thread-safe.
class RecordingImportFeedback : public ImportFeedback {
public:
    std::unique_ptr<ProgressDisplay> openProgress(const std::string& title,
                                                  const std::string& message) override;
    void showAlert(const std::string& message) override;

    std::vector<std::string> events() const;
    // The values shown, in order.
    std::vector<int> values() const;
    void record(const std::string& event);

private:
    mutable std::mutex lock_;
    std::vector<std::string> events_;
};
