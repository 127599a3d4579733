#pragma once
// The usual VST 2 preset files, big-endian: a bank chunk ('CcnK' ... 'FBCh'), a program chunk
// ('FPCh') or a program of parameter values ('FxCk'). Reading checks every size against the file.

#include <cstdint>
#include <string>
#include <vector>

struct PresetFile {
    enum class Kind { BankChunk, ProgramChunk, Parameters };

    Kind kind = Kind::Parameters;
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    int32_t count = 0;           // programs for a bank, parameters for a program
    std::string programName;     // programs only, at most 27 characters
    std::vector<uint8_t> chunk;  // chunk kinds
    std::vector<float> values;   // Parameters

    bool write(const std::string& path, std::string* error) const;
    bool read(const std::string& path, std::string* error);
    // read on bytes already loaded; path only names them in messages.
    bool parse(const std::vector<uint8_t>& bytes, const std::string& path, std::string* error);
    static const char* kindName(Kind kind);
};
