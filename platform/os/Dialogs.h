#pragma once

#include <deque>
#include <string>
#include <vector>

// File requester and message box behind one interface. The back end is process-wide: tests install a
// scripted one; otherwise a desktop back end runs zenity when a display and zenity exist, and without
// them writes the message to standard error and answers every file request with "cancel", so a host
// never blocks on a dialog it cannot show.
//
// Threads: user-interface side only; a desktop dialog blocks its caller until the user answers.

// One file type of a file dialog.
struct FileType {
    std::string name;      // as shown
    std::string macType;   // "." followed by the extension, or "*"
    std::string dosType;   // the extension, or "*"
    std::string unixType;  // the extension, or "*"
};

// "name|ext|name|ext|" pairs; a missing or empty filter gives one type "all" matching everything.
std::vector<FileType> parseFileTypes(const char* filter);

struct FileRequest {
    std::string title;
    std::vector<FileType> types;
    std::string initialFolder;  // empty: the back end's own choice
    bool save = false;
    bool multiple = false;
};

class DialogBackend {
public:
    virtual ~DialogBackend() = default;
    // Modal note with one "OK" button; returns when it is dismissed.
    virtual void showMessage(const std::string& title, const std::string& text) = 0;
    // The chosen paths (POSIX, absolute); empty when cancelled.
    virtual std::vector<std::string> chooseFiles(const FileRequest& request) = 0;
};

// Answers from a script and records what was asked. An empty script answers "cancel".
class ScriptedDialogs : public DialogBackend {
public:
    struct Message {
        std::string title, text;
    };

    void showMessage(const std::string& title, const std::string& text) override;
    std::vector<std::string> chooseFiles(const FileRequest& request) override;

    std::deque<std::vector<std::string>> answers;  // one entry per file request; {} = cancel
    std::vector<Message> messages;
    std::vector<FileRequest> requests;
};

// zenity when a display and zenity exist, else standard error and "cancel".
class DesktopDialogs : public DialogBackend {
public:
    void showMessage(const std::string& title, const std::string& text) override;
    std::vector<std::string> chooseFiles(const FileRequest& request) override;
    static bool canShowDialogs();
};

// The installed back end (the desktop one unless a test installed another).
DialogBackend& dialogBackend();
// Installs backend for the whole process; null goes back to the desktop back end. The caller keeps
// ownership and uninstalls it before destroying it.
void setDialogBackend(DialogBackend* backend);

// Formats into at most 1024 bytes (longer messages are cut) and shows the note with "OK".
void showMessageBox_OK(const char* title, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Open and save dialogs that remember the folder of the last choice.
class CFileRequester {
public:
    explicit CFileRequester(void* effect = nullptr) : effect_(effect) {}

    // The folder the next dialog starts in; null clears it.
    void setFileSelectorInitPath(const char* path) { initPath_ = path != nullptr ? path : ""; }
    const std::string& initPath() const { return initPath_; }

    // Runs the dialog. out = the chosen path (several: each followed by a zero byte, then one more);
    // answers the number of files chosen, 0 when cancelled. A choice makes the folder of the (first)
    // path the next start folder; a cancel keeps it. title null: "Load" or "Save".
    int showFileSelector(std::string& out, const char* title, const char* filter, bool save, bool multiple);

private:
    std::string initPath_;
    void* effect_;
};
