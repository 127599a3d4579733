// snapshot: draws a view tree offscreen, optionally plays scripted input, writes a PNG.
//   snapshot [--resources FOLDER] [--script FILE] SCENE OUT.png
//   snapshot --list

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tools/snapshot/InputScript.h"
#include "tools/snapshot/Scenes.h"

namespace {
int usage() {
    fprintf(stderr,
            "usage: snapshot [--resources FOLDER] [--script FILE] SCENE OUT.png\n       snapshot --list\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    const char* resources = nullptr;
    const char* scriptPath = nullptr;
    const char* sceneName = nullptr;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--list") == 0) {
            for (const Scene* s = scenes(); s->name != nullptr; ++s)
                printf("%s: %s\n", s->name, s->description);
            return 0;
        } else if (strcmp(argv[i], "--resources") == 0 && i + 1 < argc) {
            resources = argv[++i];
        } else if (strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
            scriptPath = argv[++i];
        } else if (sceneName == nullptr) {
            sceneName = argv[i];
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            return usage();
        }
    }
    if (sceneName == nullptr || out == nullptr) return usage();
    const Scene* scene = findScene(sceneName);
    if (scene == nullptr) {
        fprintf(stderr, "snapshot: no scene \"%s\" (see --list)\n", sceneName);
        return 2;
    }
    if (resources != nullptr) CBitmap::setResourceFolder(resources);
    std::string script;
    if (scriptPath != nullptr) {
        std::ifstream file(scriptPath);
        if (!file) {
            fprintf(stderr, "snapshot: cannot read %s\n", scriptPath);
            return 1;
        }
        std::stringstream text;
        text << file.rdbuf();
        script = text.str();
    }
    CFrame* frame = scene->build();
    frame->idle();
    std::string error;
    bool played = playInputScript(frame, script, error);
    if (!played) fprintf(stderr, "snapshot: %s\n", error.c_str());
    bool written = played && frame->writePng(out);
    if (played && !written) fprintf(stderr, "snapshot: cannot write %s\n", out);
    delete frame;
    return written ? 0 : 1;
}
