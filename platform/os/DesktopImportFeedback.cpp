#include <cstdio>

#include "platform/os/ImportFeedback.h"
#include "platform/os/Zenity.h"

namespace {

// A zenity progress dialog fed through its input.
class ZenityProgress : public ProgressDisplay {
public:
    explicit ZenityProgress(zenity::Child child) : child_(child) {}
    ~ZenityProgress() override { zenity::finish(child_); }
    void setValue(int percent) override { zenity::send(child_, std::to_string(percent) + "\n"); }

private:
    zenity::Child child_;
};

// Without a desktop: one line on standard error, rewritten as the value changes.
class StderrProgress : public ProgressDisplay {
public:
    explicit StderrProgress(std::string title) : title_(std::move(title)) {}
    ~StderrProgress() override {
        if (last_ >= 0) std::fputc('\n', stderr);
    }
    void setValue(int percent) override {
        if (percent == last_) return;
        last_ = percent;
        std::fprintf(stderr, "\r%s: %3d%%", title_.c_str(), percent);
        std::fflush(stderr);
    }

private:
    std::string title_;
    int last_ = -1;
};

class DesktopImportFeedback : public ImportFeedback {
public:
    std::unique_ptr<ProgressDisplay> openProgress(const std::string& title,
                                                  const std::string& message) override {
        if (zenity::available()) {
            zenity::Child child = zenity::start({"--progress", "--no-cancel", "--auto-close",
                                                 "--title=" + title, "--text=" + message, "--percentage=0"},
                                                true);
            if (child.pid > 0) return std::make_unique<ZenityProgress>(child);
        }
        return std::make_unique<StderrProgress>(title);
    }

    void showAlert(const std::string& message) override {
        if (zenity::available() && zenity::run({"--info", "--no-markup", "--text=" + message}) >= 0) return;
        std::fprintf(stderr, "%s", message.c_str());
        if (message.empty() || message.back() != '\n') std::fputc('\n', stderr);
    }
};

}  // namespace

ImportFeedback& desktopImportFeedback() {
    static DesktopImportFeedback feedback;
    return feedback;
}
