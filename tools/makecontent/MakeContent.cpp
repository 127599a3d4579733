// makecontent: writes the demo content library of both editions into a folder, or sets one
// preference of a domain (so scripts point an edition at a content folder through its own store).
//   makecontent FOLDER
//   makecontent --preference DOMAIN KEY VALUE

#include <cstdio>
#include <cstring>
#include <string>

#include "loopplayer/editions/Edition.h"
#include "platform/os/Preferences.h"
#include "tools/makecontent/ContentWriter.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--preference") == 0) {
        COSPreferences preferences(argv[2]);
        if (preferences.setString(argv[3], argv[4])) return 0;
        std::fprintf(stderr, "makecontent: could not write %s\n", preferences.filePath().c_str());
        return 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: makecontent FOLDER\n       makecontent --preference DOMAIN KEY VALUE\n");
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
