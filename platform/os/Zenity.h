#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Runs the desktop's dialog tool, zenity, as a child process with an argument vector (no
// shell, so message texts never become commands). Used by the desktop back ends of the dialogs.
namespace zenity {

// A display is set and zenity is on the PATH.
bool available();

struct Child {
    pid_t pid = -1;
    int input = -1;  // the child's standard input, when asked for; writes never raise SIGPIPE
};

// args excludes the program name. Returns a child with pid -1 when it cannot start.
Child start(const std::vector<std::string>& args, bool withInput);
// Sends text to the child's input without waiting; false when it would block or is closed.
bool send(const Child& child, const std::string& text);
// Closes the input and reaps the child, ending it when it lingers.
void finish(Child& child);
// Starts the child and waits for it to exit; its exit status, or -1 when it did not run.
int run(const std::vector<std::string>& args);
// As run, collecting what it writes to its standard output (a file dialog's answer).
int capture(const std::vector<std::string>& args, std::string& output);

}  // namespace zenity
