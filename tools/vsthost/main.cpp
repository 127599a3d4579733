// vsthost: a command-line VST 2 host for any VST 2 shared object.
//   vsthost info PLUGIN.so
//   vsthost render PLUGIN.so OUT.wav [--midi FILE.mid] [--rate R] [--block N] [--seconds S]
//                  [--tempo BPM] [--preset FILE] [--require-sound]
//   vsthost chunk PLUGIN.so save|load FILE
//   vsthost stress PLUGIN.so [--seconds S] [--seed N] [--instances N] [--threads N]
//                  [--expect-fail CHECK,...] [--hang-seconds S]
// Exit status: 0 done, 1 failure (files, plug-in), 2 bad arguments, 3 silent output with --require-sound.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"
#include "tools/vsthost/Arguments.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/PluginHost.h"
#include "tools/vsthost/PresetFile.h"
#include "tools/vsthost/Renderer.h"
#include "tools/vsthost/Stress.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSilent = 3;

void usage() {
    std::fprintf(stderr,
                 "usage: vsthost info PLUGIN.so\n"
                 "       vsthost render PLUGIN.so OUT.wav [--midi FILE.mid] [--rate R] [--block N]\n"
                 "                      [--seconds S] [--tempo BPM] [--preset FILE] [--require-sound]\n"
                 "       vsthost chunk PLUGIN.so save FILE\n"
                 "       vsthost chunk PLUGIN.so load FILE\n"
                 "       vsthost stress PLUGIN.so [--seconds S] [--seed N] [--instances N] [--threads N]\n"
                 "                      [--expect-fail CHECK,...] [--hang-seconds S]\n");
}

int fail(const std::string& message, int status = kExitFailure) {
    std::fprintf(stderr, "vsthost: %s\n", message.c_str());
    return status;
}

bool fileExists(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

std::string fourChars(VstInt32 id) {
    char text[5];
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>((static_cast<uint32_t>(id) >> (24 - 8 * i)) & 0xFF);
    text[4] = 0;
    for (int i = 0; i < 4; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(id));
            return hex;
        }
    }
    return std::string("'") + text + "'";
}

const char* categoryName(VstIntPtr c) {
    static const char* const kNames[] = {"Unknown",     "Effect",          "Synth",       "Analysis",
                                         "Mastering",   "Spatializer",     "Room effect", "Surround effect",
                                         "Restoration", "Offline process", "Shell",       "Generator"};
    return c >= 0 && c < static_cast<VstIntPtr>(std::size(kNames)) ? kNames[c] : "?";
}

std::string flagNames(VstInt32 flags) {
    struct Flag {
        VstInt32 bit;
        const char* name;
    };
    static const Flag kFlags[] = {{effFlagsHasEditor, "HasEditor"},
                                  {effFlagsHasClip, "HasClip"},
                                  {effFlagsHasVu, "HasVu"},
                                  {effFlagsCanMono, "CanMono"},
                                  {effFlagsCanReplacing, "CanReplacing"},
                                  {effFlagsProgramChunks, "ProgramChunks"},
                                  {effFlagsIsSynth, "IsSynth"},
                                  {effFlagsNoSoundInStop, "NoSoundInStop"},
                                  {effFlagsExtIsAsync, "ExtIsAsync"},
                                  {effFlagsExtHasBuffer, "ExtHasBuffer"},
                                  {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    std::string out;
    for (const Flag& f : kFlags) {
        if (flags & f.bit) out += std::string(out.empty() ? "" : " ") + f.name;
    }
    return out.empty() ? "none" : out;
}

bool loadPlugin(PluginHost& host, const std::string& path, std::string* error) {
    if (!fileExists(path)) {
        *error = "no such plug-in file: " + path;
        return false;
    }
    return host.load(path, error);
}

int cmdInfo(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        usage();
        return kExitUsage;
    }
    PluginHost host;
    std::string error;
    if (!loadPlugin(host, args[0], &error)) return fail(error);
    host.setup(44100.0, 512);
    AEffect* e = host.effect();

    std::printf("plug-in:        %s\n", args[0].c_str());
    std::printf("effect name:    %s\n", host.text(effGetEffectName).c_str());
    std::printf("vendor:         %s\n", host.text(effGetVendorString).c_str());
    std::printf("product:        %s\n", host.text(effGetProductString).c_str());
    std::printf("vendor version: %ld\n", static_cast<long>(host.dispatch(effGetVendorVersion)));
    std::printf("VST version:    %ld\n", static_cast<long>(host.dispatch(effGetVstVersion)));
    const VstIntPtr category = host.dispatch(effGetPlugCategory);
    std::printf("category:       %s (%ld)\n", categoryName(category), static_cast<long>(category));
    std::printf("unique id:      %s\n", fourChars(e->uniqueID).c_str());
    std::printf("version:        %d\n", e->version);
    std::printf("inputs:         %d\n", e->numInputs);
    std::printf("outputs:        %d\n", e->numOutputs);
    std::printf("parameters:     %d\n", e->numParams);
    std::printf("programs:       %d\n", e->numPrograms);
    std::printf("initial delay:  %d\n", e->initialDelay);
    std::printf("flags:          0x%X %s\n", static_cast<unsigned>(e->flags), flagNames(e->flags).c_str());

    std::printf("\nparameters (index, name, display, label):\n");
    for (VstInt32 i = 0; i < e->numParams; ++i) {
        std::printf("  %4d  %-24s  %-12s  %s\n", i, host.text(effGetParamName, i).c_str(),
                    host.text(effGetParamDisplay, i).c_str(), host.text(effGetParamLabel, i).c_str());
    }

    std::printf("\nprograms (index, name):\n");
    const VstIntPtr current = host.dispatch(effGetProgram);
    for (VstInt32 i = 0; i < e->numPrograms; ++i) {
        VstIntPtr ok = 0;
        std::string name = host.text(effGetProgramNameIndexed, i, -1, &ok);
        if (ok == 0) {
            // Older plug-ins only name the current program.
            host.dispatch(effSetProgram, 0, i);
            name = host.text(effGetProgramName);
        }
        std::printf("  %4d  %s\n", i, name.empty() ? "(no name)" : name.c_str());
    }
    if (e->numPrograms > 0) host.dispatch(effSetProgram, 0, current);

    std::printf("\noutputs (index, label, flags):\n");
    for (VstInt32 i = 0; i < e->numOutputs; ++i) {
        VstPinProperties pin{};
        if (host.dispatch(effGetOutputProperties, i, 0, &pin) == 0) {
            std::printf("  %4d  (no properties)\n", i);
            continue;
        }
        pin.label[sizeof pin.label - 1] = 0;
        std::string flags;
        if (pin.flags & kVstPinIsActive) flags += " active";
        if (pin.flags & kVstPinIsStereo) flags += " stereo";
        if (pin.flags & kVstPinUseSpeaker) flags += " speaker";
        std::printf("  %4d  %-16s  0x%X%s\n", i, pin.label, static_cast<unsigned>(pin.flags), flags.c_str());
    }
    host.unload();
    return 0;
}

struct Options {
    std::string midi;
    std::string preset;
    double rate = 44100.0;
    int block = 512;
    double seconds = -1.0;
    double tempo = 120.0;
    bool requireSound = false;
};

bool parseRenderOptions(const std::vector<std::string>& args, size_t first, Options* o, std::string* error) {
    for (size_t i = first; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--require-sound") {
            o->requireSound = true;
            continue;
        }
        if (a != "--midi" && a != "--preset" && a != "--rate" && a != "--block" && a != "--seconds" &&
            a != "--tempo") {
            *error = "unknown option " + a;
            return false;
        }
        if (i + 1 >= args.size()) {
            *error = a + " needs a value";
            return false;
        }
        const std::string& v = args[++i];
        double number = 0.0;
        if (a == "--midi") {
            o->midi = v;
        } else if (a == "--preset") {
            o->preset = v;
        } else if (a == "--rate") {
            if (!parseNumber(v, 8000.0, 384000.0, &number)) {
                *error = "--rate must be a number from 8000 to 384000";
                return false;
            }
            o->rate = number;
        } else if (a == "--block") {
            if (!parseNumber(v, 1.0, 65536.0, &number) || number != std::floor(number)) {
                *error = "--block must be a whole number from 1 to 65536";
                return false;
            }
            o->block = static_cast<int>(number);
        } else if (a == "--seconds") {
            if (!parseNumber(v, 0.001, 3600.0, &number)) {
                *error = "--seconds must be a number from 0.001 to 3600";
                return false;
            }
            o->seconds = number;
        } else {
            if (!parseNumber(v, 1.0, 999.0, &number)) {
                *error = "--tempo must be a number from 1 to 999";
                return false;
            }
            o->tempo = number;
        }
    }
    return true;
}

// Loads a preset file into the plug-in: a chunk when it keeps chunks, else parameter values.
int loadPreset(PluginHost& host, const std::string& path) {
    AEffect* e = host.effect();
    const bool chunks = (e->flags & effFlagsProgramChunks) != 0;
    std::string error;
    PresetFile preset;
    if (!preset.read(path, &error)) return fail(error);
    if (preset.pluginId != e->uniqueID) {
        return fail(path + " belongs to plug-in " + fourChars(preset.pluginId) + ", not " +
                    fourChars(e->uniqueID));
    }
    if (preset.kind == PresetFile::Kind::Parameters) {
        if (chunks) std::printf("note: the plug-in keeps chunks; loading parameter values instead\n");
        if (preset.count != e->numParams) {
            std::printf("note: the file holds %d values, the plug-in has %d parameters\n", preset.count,
                        e->numParams);
        }
        if (e->setParameter == nullptr) return fail("the plug-in has no setParameter function");
        const VstInt32 n = std::min<VstInt32>(static_cast<VstInt32>(preset.values.size()), e->numParams);
        for (VstInt32 i = 0; i < n; ++i)
            e->setParameter(e, i, preset.values[i]);
        if (!preset.programName.empty()) {
            char name[kVstMaxProgNameLen] = {};
            std::strncpy(name, preset.programName.c_str(), sizeof name - 1);
            host.dispatch(effSetProgramName, 0, 0, name);
        }
        int differ = 0;
        for (VstInt32 i = 0; i < n; ++i) {
            if (e->getParameter != nullptr && e->getParameter(e, i) != preset.values[i]) ++differ;
        }
        std::printf("loaded %d parameter values from %s (%d read back differently)\n", n, path.c_str(),
                    differ);
        return 0;
    }
    if (!chunks)
        return fail("the plug-in has no chunks (programs are not chunks); " + path + " holds a chunk");
    if (preset.chunk.empty()) return fail(path + " holds an empty chunk");
    // Zero bytes past the end: some plug-ins read their text chunks as C strings.
    const size_t size = preset.chunk.size();
    preset.chunk.resize(size + 16, 0);
    const VstIntPtr answer = host.dispatch(effSetChunk, preset.kind == PresetFile::Kind::ProgramChunk ? 1 : 0,
                                           static_cast<VstIntPtr>(size), preset.chunk.data());
    preset.chunk.resize(size);
    std::printf("loaded %s of %zu bytes from %s (plug-in answered %ld)\n", PresetFile::kindName(preset.kind),
                preset.chunk.size(), path.c_str(), static_cast<long>(answer));
    return 0;
}

int cmdRender(const std::vector<std::string>& args) {
    if (args.size() < 2) {
        usage();
        return kExitUsage;
    }
    Options options;
    std::string error;
    if (!parseRenderOptions(args, 2, &options, &error)) {
        std::fprintf(stderr, "vsthost: %s\n", error.c_str());
        usage();
        return kExitUsage;
    }
    MidiFile song;
    if (!options.midi.empty()) {
        if (!fileExists(options.midi)) return fail("no such MIDI file: " + options.midi);
        if (!song.load(options.midi)) return fail(options.midi + ": " + song.error());
    } else {
        song.setEvents(Renderer::builtInPhrase(), options.tempo);
    }

    PluginHost host;
    if (!loadPlugin(host, args[0], &error)) return fail(error);
    if (!options.preset.empty()) {
        if (!fileExists(options.preset)) return fail("no such preset file: " + options.preset);
        host.setup(options.rate, options.block);
        if (const int status = loadPreset(host, options.preset); status != 0) return status;
    }
    host.setTempo(options.tempo);
    if (!options.midi.empty()) {
        host.setTempoMap(&song);
        host.setTimeSignature(song.timeSigNumerator(), song.timeSigDenominator());
    }
    Renderer renderer(host);
    Renderer::Settings settings;
    settings.rate = options.rate;
    settings.block = options.block;
    settings.seconds = options.seconds;
    const bool rendered = renderer.render(song, args[1], settings, &error);
    host.unload();
    if (!rendered) return fail(error);

    renderer.printSummary(args[1]);
    if (options.requireSound && renderer.silent()) {
        std::fprintf(stderr, "vsthost: the output is silent (peak below -120 dBFS on every channel)\n");
        return kExitSilent;
    }
    return 0;
}

int cmdChunk(const std::vector<std::string>& args) {
    if (args.size() != 3 || (args[1] != "save" && args[1] != "load")) {
        usage();
        return kExitUsage;
    }
    const bool save = args[1] == "save";
    const std::string& path = args[2];
    if (!save && !fileExists(path)) return fail("no such file: " + path);

    PluginHost host;
    std::string error;
    if (!loadPlugin(host, args[0], &error)) return fail(error);
    host.setup(44100.0, 512);
    AEffect* e = host.effect();
    const bool chunks = (e->flags & effFlagsProgramChunks) != 0;

    if (save) {
        PresetFile preset;
        preset.pluginId = e->uniqueID;
        preset.pluginVersion = e->version;
        if (chunks) {
            void* data = nullptr;
            const VstIntPtr size = host.dispatch(effGetChunk, 0, 0, &data);
            if (size <= 0 || data == nullptr)
                return fail("the plug-in declares chunks but gave none (0 bytes); nothing saved");
            if (size > (256 << 20)) return fail("the plug-in's chunk is implausibly large");
            preset.kind = PresetFile::Kind::BankChunk;
            preset.count = e->numPrograms;
            const auto* bytes = static_cast<const uint8_t*>(data);
            preset.chunk.assign(bytes, bytes + size);
        } else {
            if (e->numParams <= 0) return fail("the plug-in has no chunk and no parameters; nothing saved");
            if (e->getParameter == nullptr) return fail("the plug-in has no getParameter function");
            std::printf("the plug-in has no chunk (programs are not chunks); saving its parameter values\n");
            preset.kind = PresetFile::Kind::Parameters;
            preset.count = e->numParams;
            preset.programName = host.text(effGetProgramName);
            for (VstInt32 i = 0; i < e->numParams; ++i)
                preset.values.push_back(e->getParameter(e, i));
        }
        if (!preset.write(path, &error)) return fail(error);
        std::printf(
            "saved %s to %s (%zu bytes of data)\n", PresetFile::kindName(preset.kind), path.c_str(),
            preset.kind == PresetFile::Kind::Parameters ? preset.values.size() * 4 : preset.chunk.size());
        return 0;
    }

    return loadPreset(host, path);
}

}  // namespace

// Checks named in --expect-fail report their failures but do not fail the run.
bool parseChecks(const std::string& list, std::vector<Check>* checks, std::string* error) {
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        Check check;
        if (!checkByName(name, &check)) {
            *error = "no check named \"" + name + "\"; the checks are:";
            for (int i = 0; i < static_cast<int>(Check::kCount); ++i)
                *error += std::string(" ") + checkName(static_cast<Check>(i));
            return false;
        }
        checks->push_back(check);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

int cmdStress(const std::vector<std::string>& args) {
    if (args.empty()) {
        usage();
        return kExitUsage;
    }
    StressOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (i + 1 >= args.size()) return fail("missing value after " + a, kExitUsage);
        const std::string& v = args[++i];
        double number = 0.0;
        std::string error;
        if (a == "--seconds" && parseNumber(v, 0.01, 86400.0, &number)) {
            options.seconds = number;
        } else if (a == "--seed" && parseNumber(v, 0.0, 9007199254740992.0, &number) &&
                   number == std::floor(number)) {
            options.seed = static_cast<uint64_t>(number);
        } else if (a == "--instances" && parseNumber(v, 1.0, 16.0, &number) && number == std::floor(number)) {
            options.instances = static_cast<int>(number);
        } else if (a == "--threads" && parseNumber(v, 0.0, 16.0, &number) && number == std::floor(number)) {
            options.automationThreads = static_cast<int>(number);
        } else if (a == "--hang-seconds" && parseNumber(v, 1.0, 3600.0, &number)) {
            options.hangSeconds = number;
        } else if (a == "--expect-fail") {
            if (!parseChecks(v, &options.expected, &error)) return fail(error, kExitUsage);
        } else {
            usage();
            return fail("bad option or value: " + a + " " + v, kExitUsage);
        }
    }
    if (!fileExists(args[0])) return fail("no such plug-in: " + args[0]);
    return runStress(args[0], options, stdout);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return kExitUsage;
    }
    const std::string command = argv[1];
    std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info") return cmdInfo(args);
    if (command == "render") return cmdRender(args);
    if (command == "chunk") return cmdChunk(args);
    if (command == "stress") return cmdStress(args);
    if (command == "-h" || command == "--help" || command == "help") {
        usage();
        return 0;
    }
    std::fprintf(stderr, "vsthost: unknown command %s\n", command.c_str());
    usage();
    return kExitUsage;
}
