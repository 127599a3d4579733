#include "platform/os/Zenity.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

extern char** environ;

namespace zenity {

namespace {

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string dirs(path);
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = (to > from ? dirs.substr(from, to - from) : ".") + "/" + program;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

}  // namespace

bool available() {
    return hasDisplay() && onPath("zenity");
}

namespace {

// Starts zenity with its input on inputFd and its output on outputFd (-1: none, /dev/null).
pid_t spawn(const std::vector<std::string>& args, int inputFd, int outputFd) {
    std::vector<char*> argv;
    std::string program = "zenity";
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    // Its toolkit chatter stays out of the host's output.
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // The host's own descriptors stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// Its exit status, or -1 when it did not run.
int wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        // A host that ignores SIGCHLD has its children reaped for it: the dialog did run.
        if (errno == ECHILD) return 0;
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Child start(const std::vector<std::string>& args, bool withInput) {
    Child child;
    int pair[2] = {-1, -1};
    if (withInput && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return child;
    const pid_t pid = spawn(args, withInput ? pair[1] : -1, -1);
    if (withInput) close(pair[1]);
    if (pid < 0) {
        if (withInput) close(pair[0]);
        return child;
    }
    child.pid = pid;
    child.input = withInput ? pair[0] : -1;
    return child;
}

bool send(const Child& child, const std::string& text) {
    if (child.input < 0) return false;
    return ::send(child.input, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
           static_cast<ssize_t>(text.size());
}

void finish(Child& child) {
    if (child.input >= 0) close(child.input);
    child.input = -1;
    if (child.pid <= 0) return;
    // The end of its input closes the dialog; give it a moment, then end it.
    for (int i = 0; i < 20; ++i) {
        if (waitpid(child.pid, nullptr, WNOHANG) != 0) {
            child.pid = -1;
            return;
        }
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    child.pid = -1;
}

int run(const std::vector<std::string>& args) {
    const pid_t pid = spawn(args, -1, -1);
    return pid < 0 ? -1 : wait(pid);
}

int capture(const std::vector<std::string>& args, std::string& output) {
    output.clear();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawn(args, -1, fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    return wait(pid);
}

}  // namespace zenity
