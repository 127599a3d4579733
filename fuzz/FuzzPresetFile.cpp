// The development host's VST 2 preset file reader (banks, program chunks, parameter programs).

#include <vector>

#include "fuzz/FuzzInput.h"
#include "tools/vsthost/PresetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PresetFile preset;
    std::string error;
    if (!preset.parse(std::vector<uint8_t>(data, data + size), "input", &error)) {
        if (error.empty()) finding("a refused preset gives no reason");
        return 0;
    }
    if (preset.kind == PresetFile::Kind::Parameters &&
        preset.values.size() != static_cast<size_t>(preset.count))
        finding("a parameter program holds another number of values than it says");
    if (preset.programName.size() > 27) finding("a program name longer than its field");
    return 0;
}
