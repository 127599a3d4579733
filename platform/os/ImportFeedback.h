#pragma once

#include <memory>
#include <string>

// What a sample import shows its user: a progress window with a bar from 0 to 100 and a note
// alert. The back ends: DesktopImportFeedback (a desktop dialog, else standard error) and
// RecordingImportFeedback (for tests).
//
// Threads: called on the thread that runs the import; several imports may run at once, each
// with its own progress display.

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    // Shows the value at once and returns at once: it never waits for the user or a redraw.
    virtual void setValue(int percent) = 0;
};

class ImportFeedback {
public:
    virtual ~ImportFeedback() = default;
    // A shown progress window; null when it cannot be made (the import goes on without it).
    virtual std::unique_ptr<ProgressDisplay> openProgress(const std::string& title,
                                                          const std::string& message) = 0;
    // Returns when the user has dismissed the alert.
    virtual void showAlert(const std::string& message) = 0;
};

// The process's desktop back end.
ImportFeedback& desktopImportFeedback();
