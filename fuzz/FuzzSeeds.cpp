// Writes the seed corpus of every fuzz target, made from the test fixtures:
//   fuzz_seeds FOLDER   ->  FOLDER/<target>/<seed>
// The readers' seeds are valid files; the plug-in's are seeded choices for the stress host.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ByteBuilder.h"
#include "support/synth/InstrumentFixtures.h"
#include "support/synth/VoiceFixtures.h"
#include "synth/engine/SynthEngine.h"
#include "tools/vsthost/PresetFile.h"

namespace {

bool write(const std::string& folder, const std::string& target, const std::string& name,
           const std::vector<uint8_t>& bytes) {
    const std::string dir = folder + "/" + target;
    ::mkdir(folder.c_str(), 0777);
    ::mkdir(dir.c_str(), 0777);
    return writeFileBytes(dir + "/" + name, bytes);
}

// A ".fnn" body on its own: the noise part of a zone.
ByteBuilder noiseBody(const ZoneFields& z) {
    ByteBuilder b;
    b.int32(static_cast<int32_t>(z.noiseTimes.size()));
    for (size_t i = 0; i < z.noiseTimes.size(); ++i)
        b.float32(z.noiseTimes[i]).curve(z.noiseBands[i]);
    return b;
}

std::vector<uint8_t> smf(uint16_t format, const std::vector<std::vector<uint8_t>>& tracks) {
    std::vector<uint8_t> b = {'M',  'T',
                              'h',  'd',
                              0,    0,
                              0,    6,
                              0,    static_cast<uint8_t>(format),
                              0,    static_cast<uint8_t>(tracks.size()),
                              0x01, 0xE0};
    for (const auto& t : tracks) {
        const uint32_t n = static_cast<uint32_t>(t.size());
        b.insert(b.end(), {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                           static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string out = argv[1];
    bool ok = true;

    InstrumentFile instrument;
    ok &= write(out, "instrument", "factory-like", instrument.bytes().bytes());
    instrument.header.layers = 1;
    instrument.header.multisamples = 2;
    instrument.zones = {tidyZone(220.0f, 0), tidyZone(440.0f, 2)};
    ok &= write(out, "instrument", "one-layer", instrument.bytes().bytes());

    ok &= write(out, "voice", "two-layers", exampleVoiceBytes(2, 2).bytes());
    ok &= write(out, "voice", "one-layer", exampleVoiceBytes(3, 1).bytes());
    VoiceHeader old;
    old.version = 0x10001;
    ok &= write(out, "voice", "no-brightness", exampleVoiceBytes(1, 2, old).bytes());

    for (int v = 0; v < 3; ++v) {
        const ZoneFields zone = tidyZone(261.63f, v);
        ok &= write(out, "harmonics", "zone" + std::to_string(v), zone.bytes().bytes());
        ok &= write(out, "noise", "zone" + std::to_string(v), noiseBody(zone).bytes());
    }

    ok &= write(out, "midi", "format0",
                smf(0, {{0x00, 0x90, 60, 100, 0x83, 0x60, 64, 90,   0x83, 0x60, 0x80, 60,  0,
                         0x00, 0xB0, 1,  64,  0x00, 0xE0, 0,  0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    ok &= write(out, "midi", "format1-tempo",
                smf(1, {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x83, 0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42,
                         0x40, 0x00, 0xFF, 0x58, 0x04, 3,    2,    24,   8,    0x00, 0xFF, 0x2F, 0x00},
                        {0x00, 0xC0, 5,    0x00, 0x90, 60,   100,  0x81, 0x40, 60,  0,
                         0x00, 0xF0, 0x03, 0x7E, 0x01, 0xF7, 0x00, 0xFF, 0x2F, 0x00}}));

    ::mkdir((out + "/preset").c_str(), 0777);
    PresetFile preset;
    preset.pluginId = 0x46724669;
    preset.programName = "Seed";
    preset.count = 4;
    preset.values = {0.0f, 0.25f, 0.5f, 1.0f};
    std::string error;
    ok &= preset.write(out + "/preset/parameters", &error);
    preset.kind = PresetFile::Kind::ProgramChunk;
    preset.chunk = {1, 2, 3, 4, 5};
    ok &= preset.write(out + "/preset/program-chunk", &error);
    preset.kind = PresetFile::Kind::BankChunk;
    ok &= preset.write(out + "/preset/bank-chunk", &error);

    // Choices for the stress host: a few fixed streams, long enough for a few hundred steps.
    uint32_t state = 1;
    for (int seed = 0; seed < 4; ++seed) {
        std::vector<uint8_t> bytes(4096);
        for (uint8_t& b : bytes) {
            state = state * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(state >> 24);
        }
        bytes[0] = static_cast<uint8_t>(seed & 1);  // within the contract, or hostile
        ok &= write(out, "plugin", "choices" + std::to_string(seed), bytes);
    }
    return ok ? 0 : 1;
}
