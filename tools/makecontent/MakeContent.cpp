// makecontent: writes the demo content library of both editions into a folder, or points one
// edition's content folder preference at a folder (scripts give it a configuration folder of its own
// through XDG_CONFIG_HOME, so the user's preferences stay untouched).
//   makecontent FOLDER
//   makecontent --content-path EDITION FOLDER

#include <cstdio>
#include <cstring>
#include <string>

#include "loopplayer/editions/Edition.h"
#include "platform/os/Preferences.h"
#include "tools/makecontent/ContentWriter.h"

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--content-path") == 0) {
        for (const Edition* e : {&zandorEdition(), &quellinEdition()}) {
            if (std::strcmp(argv[2], e->product) != 0) continue;
            std::string folder = argv[3];
            if (folder.empty() || folder.back() != '/') folder += '/';
            COSPreferences preferences(e->bundleIdentifier);
            if (preferences.setString("ContentPath", folder.c_str())) return 0;
            std::fprintf(stderr, "makecontent: could not write %s\n", preferences.filePath().c_str());
            return 1;
        }
        std::fprintf(stderr, "makecontent: no edition named %s\n", argv[2]);
        return 2;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: makecontent FOLDER\n       makecontent --content-path EDITION FOLDER\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = writeContentLibrary(demoContentLibrary());
    for (const Edition* e : {&zandorEdition(), &quellinEdition()}) {
        const std::string path = std::string(argv[1]) + "/" + e->contentFileName;
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (f != nullptr && std::fclose(f) != 0) return 1;
        if (!ok) {
            std::fprintf(stderr, "makecontent: could not write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
