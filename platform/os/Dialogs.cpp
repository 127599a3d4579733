#include "platform/os/Dialogs.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "platform/os/Zenity.h"

namespace {

std::atomic<DialogBackend*> gBackend{nullptr};

bool isFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A glob that matches the extension in any case: "kpx" -> "*.[kK][pP][xX]".
std::string anyCaseGlob(const std::string& extension) {
    if (extension == "*") return "*";
    std::string glob = "*.";
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            glob += '[';
            glob += static_cast<char>(std::tolower(c));
            glob += static_cast<char>(std::toupper(c));
            glob += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            glob += '?';
        } else {
            glob += static_cast<char>(c);
        }
    }
    return glob;
}

}  // namespace

std::vector<FileType> parseFileTypes(const char* filter) {
    std::vector<FileType> types;
    if (filter != nullptr) {
        const std::string text = filter;
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t bar1 = text.find('|', pos);
            if (bar1 == std::string::npos) break;
            const size_t bar2 = text.find('|', bar1 + 1);
            if (bar2 == std::string::npos) break;
            const std::string name = text.substr(pos, bar1 - pos);
            const std::string ext = text.substr(bar1 + 1, bar2 - bar1 - 1);
            types.push_back({name, "." + ext, ext, ext});
            pos = bar2 + 1;
        }
    }
    if (types.empty()) types.push_back({"all", "*", "*", "*"});
    return types;
}

void ScriptedDialogs::showMessage(const std::string& title, const std::string& text) {
    messages.push_back({title, text});
}

std::vector<std::string> ScriptedDialogs::chooseFiles(const FileRequest& request) {
    requests.push_back(request);
    if (answers.empty()) return {};
    std::vector<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
}

bool DesktopDialogs::canShowDialogs() {
    return zenity::available();
}

void DesktopDialogs::showMessage(const std::string& title, const std::string& text) {
    if (canShowDialogs() && zenity::run({"--info", "--no-markup", "--title=" + title, "--text=" + text}) >= 0)
        return;
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
}

std::vector<std::string> DesktopDialogs::chooseFiles(const FileRequest& request) {
    if (!canShowDialogs()) {
        std::fprintf(stderr, "%s: no dialog can be shown here; cancelled\n", request.title.c_str());
        return {};
    }
    std::vector<std::string> args{"--file-selection", "--title=" + request.title, "--separator=\n"};
    if (request.save) args.push_back("--save");
    if (request.multiple && !request.save) args.push_back("--multiple");
    if (!request.initialFolder.empty()) args.push_back("--filename=" + request.initialFolder + "/");
    for (const FileType& t : request.types)
        args.push_back("--file-filter=" + t.name + " | " + anyCaseGlob(t.unixType));
    std::string output;
    if (zenity::capture(args, output) != 0) return {};
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) paths.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

DialogBackend& dialogBackend() {
    static DesktopDialogs desktop;
    DialogBackend* installed = gBackend.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : desktop;
}

void setDialogBackend(DialogBackend* backend) {
    gBackend.store(backend, std::memory_order_release);
}

void showMessageBox_OK(const char* title, const char* format, ...) {
    if (format == nullptr) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dialogBackend().showMessage(title != nullptr ? title : "", text);
}

int CFileRequester::showFileSelector(std::string& out, const char* title, const char* filter, bool save,
                                     bool multiple) {
    out.clear();
    FileRequest request;
    request.save = save && !multiple;
    request.multiple = multiple;
    request.title = title != nullptr ? title : (request.save ? "Save" : "Load");
    request.types = parseFileTypes(filter);
    if (isFolder(initPath_)) request.initialFolder = initPath_;

    const std::vector<std::string> paths = dialogBackend().chooseFiles(request);
    if (paths.empty()) return 0;
    if (paths.size() == 1) {
        out = paths[0];
    } else {
        for (const std::string& p : paths) {
            out += p;
            out += '\0';
        }
        out += '\0';
    }
    const std::string& first = paths[0];
    const size_t cut = first.find_last_of("/:\\");
    initPath_ = cut == std::string::npos ? std::string() : first.substr(0, cut);
    return static_cast<int>(paths.size());
}
