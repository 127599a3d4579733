#include "tools/vsthost/PresetFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/vst/VstAbi.h"

namespace {

constexpr size_t kMaxPresetBytes = 256u << 20;
constexpr size_t kProgramNameBytes = 28;

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

struct In {
    const std::vector<uint8_t>& bytes;
    size_t pos = 0;
    bool get32(uint32_t& v) {
        if (bytes.size() - pos < 4) return false;
        v = static_cast<uint32_t>(bytes[pos]) << 24 | static_cast<uint32_t>(bytes[pos + 1]) << 16 |
            static_cast<uint32_t>(bytes[pos + 2]) << 8 | bytes[pos + 3];
        pos += 4;
        return true;
    }
    bool skip(size_t n) {
        if (bytes.size() - pos < n) return false;
        pos += n;
        return true;
    }
};

}  // namespace

const char* PresetFile::kindName(Kind kind) {
    switch (kind) {
        case Kind::BankChunk:
            return "bank chunk";
        case Kind::ProgramChunk:
            return "program chunk";
        case Kind::Parameters:
            return "parameter values";
    }
    return "?";
}

bool PresetFile::write(const std::string& path, std::string* error) const {
    std::vector<uint8_t> body;
    const bool bank = kind == Kind::BankChunk;
    put32(body, static_cast<uint32_t>(bank                         ? vstFourCC('F', 'B', 'C', 'h')
                                      : kind == Kind::ProgramChunk ? vstFourCC('F', 'P', 'C', 'h')
                                                                   : vstFourCC('F', 'x', 'C', 'k')));
    put32(body, bank ? 2 : 1);
    put32(body, static_cast<uint32_t>(pluginId));
    put32(body, static_cast<uint32_t>(pluginVersion));
    put32(body, static_cast<uint32_t>(count));
    if (bank) {
        put32(body, 0);  // current program
        body.insert(body.end(), 124, 0);
    } else {
        char name[kProgramNameBytes] = {};
        std::strncpy(name, programName.c_str(), kProgramNameBytes - 1);
        body.insert(body.end(), name, name + kProgramNameBytes);
    }
    if (kind == Kind::Parameters) {
        for (float v : values) {
            uint32_t bits = 0;
            std::memcpy(&bits, &v, 4);
            put32(body, bits);
        }
    } else {
        put32(body, static_cast<uint32_t>(chunk.size()));
        body.insert(body.end(), chunk.begin(), chunk.end());
    }
    std::vector<uint8_t> file;
    put32(file, static_cast<uint32_t>(vstFourCC('C', 'c', 'n', 'K')));
    put32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());

    // Write beside the target, then rename over it, so a failed save keeps the old file.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out ||
            !out.write(reinterpret_cast<const char*>(file.data()),
                       static_cast<std::streamsize>(file.size())) ||
            !out.flush()) {
            *error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + temporary + " to " + path;
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool PresetFile::read(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxPresetBytes) {
        *error = path + " is too large or unreadable";
        return false;
    }
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        *error = "cannot read " + path;
        return false;
    }
    return parse(bytes, path, error);
}

bool PresetFile::parse(const std::vector<uint8_t>& bytes, const std::string& path, std::string* error) {
    In r{bytes};
    uint32_t magic = 0, byteSize = 0, fxMagic = 0, version = 0, id = 0, fxVersion = 0, n = 0;
    if (!r.get32(magic) || magic != static_cast<uint32_t>(vstFourCC('C', 'c', 'n', 'K')) ||
        !r.get32(byteSize) || !r.get32(fxMagic) || !r.get32(version) || !r.get32(id) || !r.get32(fxVersion) ||
        !r.get32(n)) {
        *error = path + " is not a VST preset file (no 'CcnK' header)";
        return false;
    }
    if (byteSize > bytes.size() - 8) {
        *error = path + " is shorter than its header says";
        return false;
    }
    pluginId = static_cast<int32_t>(id);
    pluginVersion = static_cast<int32_t>(fxVersion);
    count = static_cast<int32_t>(n);
    programName.clear();
    chunk.clear();
    values.clear();
    const auto truncated = [&] {
        *error = path + " is truncated";
        return false;
    };
    if (fxMagic == static_cast<uint32_t>(vstFourCC('F', 'B', 'C', 'h'))) {
        kind = Kind::BankChunk;
        if (!r.skip(128)) return truncated();
    } else if (fxMagic == static_cast<uint32_t>(vstFourCC('F', 'P', 'C', 'h')) ||
               fxMagic == static_cast<uint32_t>(vstFourCC('F', 'x', 'C', 'k'))) {
        kind = fxMagic == static_cast<uint32_t>(vstFourCC('F', 'x', 'C', 'k')) ? Kind::Parameters
                                                                               : Kind::ProgramChunk;
        if (bytes.size() - r.pos < kProgramNameBytes) return truncated();
        const char* name = reinterpret_cast<const char*>(bytes.data() + r.pos);
        programName.assign(name, strnlen(name, kProgramNameBytes - 1));
        r.skip(kProgramNameBytes);
    } else {
        *error = path + ": preset kind not supported (only 'FBCh', 'FPCh' and 'FxCk')";
        return false;
    }
    if (kind == Kind::Parameters) {
        if (n > (bytes.size() - r.pos) / 4) return truncated();
        values.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t bits = 0;
            r.get32(bits);
            std::memcpy(&values[i], &bits, 4);
        }
    } else {
        uint32_t chunkSize = 0;
        if (!r.get32(chunkSize) || chunkSize > bytes.size() - r.pos) return truncated();
        chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(r.pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(r.pos + chunkSize));
    }
    return true;
}
