#pragma once

#include <memory>

#include "platform/os/ImportFeedback.h"

// The progress window of one import: "Import Audio Sample" with the text "Analysing sample,
// please wait..." and a bar from 0 to 100 that always shows a value from 5 to 95. It opens
// showing 5 and closes with the object. Progress never waits for the user.
//
// Threads: the import's thread only.
class CImportProgressWindow {
public:
    struct Rect {
        int top, left, bottom, right;
    };

    // feedback null: the desktop back end.
    explicit CImportProgressWindow(ImportFeedback* feedback = nullptr);
    ~CImportProgressWindow();
    CImportProgressWindow(const CImportProgressWindow&) = delete;
    CImportProgressWindow& operator=(const CImportProgressWindow&) = delete;

    // Clamped to 5 .. 95 and cut to an integer.
    void setProgress(float percent);
    int value() const { return value_; }
    Rect barBounds() const { return barBounds_; }

private:
    Rect barBounds_{60, 10, 76, 290};
    std::unique_ptr<ProgressDisplay> bar_;
    int value_ = 0;
};
