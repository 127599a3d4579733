#pragma once

#include "platform/os/ImportFeedback.h"

// A note alert with one OK button; the message is cut to 255 characters. showAlert returns
// when the user has dismissed it.
class CAlert {
public:
    // feedback null: the desktop back end.
    explicit CAlert(ImportFeedback* feedback = nullptr) : feedback_(feedback) {}
    void showAlert(const char* message);

private:
    ImportFeedback* feedback_;
};
