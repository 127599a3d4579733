// fr7700demo: plays a short phrase through the synth with an instrument loaded.
//   fr7700demo [--instrument FILE.fni] [--out FILE.wav] [--bundle FR7700.so] [--rate R] [--block N]
//              [--require-sound]
// The plug-in is started in this process through its VST entry with vsthost's host callback; the
// instrument is read by the engine from a DataStream, as the editor reads it. Without --instrument
// the first instrument of the first category folder in the plug-in's factory library is played.
// Exit status: 0 done, 1 failure (instrument, plug-in, files), 2 bad arguments, 3 silent or broken
// output with --require-sound.

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/vst/AudioEffect.h"
#include "platform/vst/VstAbi.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/plugin/SynthPlugin.h"
#include "synth/engine/sound/DataStream.h"
#include "tools/vsthost/Arguments.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/PluginHost.h"
#include "tools/vsthost/Renderer.h"

// The bundle's entry, linked into this program.
extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

namespace fs = std::filesystem;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSilent = 3;
constexpr double kTempo = 120.0;
constexpr const char* kDefaultOut = "out/fr7700-demo.wav";

void usage() {
    std::fprintf(stderr,
                 "usage: fr7700demo [--instrument FILE.fni] [--out FILE.wav] [--bundle FR7700.so]\n"
                 "                  [--rate R] [--block N] [--require-sound]\n");
}

int fail(const std::string& message, int status = kExitFailure) {
    std::fprintf(stderr, "fr7700demo: %s\n", message.c_str());
    return status;
}

double decibels(double v) {
    return v > 0.0 ? 20.0 * std::log10(v) : -INFINITY;
}

// ---------------------------------------------------------------- the phrase

// One passage of the phrase: what it shows and when.
struct Passage {
    const char* name;
    double start;
    double end;
};

// Stages: chords with the instrument as it is (its own morph curves, filter, chorus, reverb); a chord
// under morph X/Y sweeps by hand; a legato line gliding between four notes; notes held by the
// sustain switch under a short motif, with delay and drive on; then the tails.
const Passage kPassages[] = {
    {"chords", 0.0, 4.0},
    {"morph sweep", 4.0, 8.0},
    {"glide", 8.0, 11.5},
    {"sustained", 11.5, 17.5},
};
constexpr double kLength = 17.5;

// The legato line: each key is pressed while the one before is still down, so the sounding note
// glides (PortamentoRate is not 0 there) instead of a new one starting.
struct GlideStep {
    int key;
    double on;
};
const GlideStep kGlide[] = {{60, 8.0}, {67, 8.8}, {72, 9.6}, {64, 10.4}};
constexpr double kGlideEnd = 11.2;
constexpr float kGlideSeconds = 0.3f;

std::vector<MidiFileEvent> demoPhrase() {
    std::vector<MidiFileEvent> events;
    auto add = [&](double t, uint8_t status, int key, int velocity) {
        MidiFileEvent e;
        e.seconds = t;
        e.data[0] = status;
        e.data[1] = static_cast<uint8_t>(key);
        e.data[2] = static_cast<uint8_t>(velocity);
        e.length = 3;
        events.push_back(e);
    };
    auto chord = [&](double on, double off, std::initializer_list<int> keys, int velocity) {
        for (int k : keys) {
            add(on, 0x90, k, velocity);
            add(off, 0x80, k, 64);
        }
    };
    chord(0.0, 1.9, {48, 55, 59, 62, 64}, 100);  // C maj9
    chord(2.0, 3.8, {45, 52, 55, 59, 60}, 90);   // A min9
    chord(4.0, 7.6, {41, 53, 57, 60, 64}, 100);  // F maj7, under the morph sweeps
    for (size_t i = 0; i < std::size(kGlide); ++i) {
        add(kGlide[i].on, 0x90, kGlide[i].key, 110);
        // Released just after the next key is down: legato.
        const double off = i + 1 < std::size(kGlide) ? kGlide[i + 1].on + 0.1 : kGlideEnd;
        add(off, 0x80, kGlide[i].key, 64);
    }
    // Keys let go after 0.4 s: the sustain switch holds these and the motif until 15 s.
    chord(11.6, 12.0, {36, 55, 67}, 100);
    const int motif[] = {72, 74, 76, 79};
    for (int i = 0; i < 4; ++i) {
        const double on = 12.2 + 0.5 * i;
        add(on, 0x90, motif[i], 95);
        add(on + 0.15, 0x80, motif[i], 64);
    }
    return events;
}

// Host automation: a parameter moved from one value to another over a time span (at once when the
// span is empty), sent through the effect's setParameter before the block it falls into.
struct Move {
    int32_t index;
    double start;
    double end;
    float from;
    float to;
};

std::vector<Move> demoMoves() {
    using E = SynthEngine;
    auto set = [](int32_t index, double t, float v) { return Move{index, t, t, v, v}; };
    auto ramp = [](int32_t index, double t0, double t1, float a, float b) {
        return Move{index, t0, t1, a, b};
    };
    return {
        // Chords: the instrument's chorus and reverb; delay and drive off.
        set(E::ChorusOn, 0.0, 1.0f),
        set(E::ReverbOn, 0.0, 1.0f),
        set(E::DelayOn, 0.0, 0.0f),
        set(E::DistortionOn, 0.0, 0.0f),
        set(E::PortamentoRate, 0.0, 0.0f),
        // Morph sweep: the positions follow the host, not the instrument's curves.
        set(E::EnvelopeMorphOn, 4.0, 0.0f),
        ramp(E::MorphHarmX, 4.0, 5.8, 0.0f, 1.0f),
        ramp(E::MorphNoiseX, 4.0, 5.8, 0.0f, 1.0f),
        ramp(E::MorphHarmY, 5.8, 7.4, 0.0f, 1.0f),
        ramp(E::MorphNoiseY, 5.8, 7.4, 0.0f, 1.0f),
        // Glide: legato notes glide for kGlideSeconds; chorus off so the line stands clear.
        set(E::ChorusOn, 7.9, 0.0f),
        set(E::PortamentoRate, 7.9, kGlideSeconds),
        ramp(E::MorphHarmX, 7.9, 11.0, 0.2f, 0.8f),
        set(E::PortamentoRate, 11.4, 0.0f),
        // Sustained notes: sustain switch, dotted-eighth / quarter delay, drive, chorus back on.
        set(E::SustainOn, 11.5, 1.0f),
        set(E::DelayOn, 11.5, 1.0f),
        set(E::DelayMix, 11.5, 0.8f),
        set(E::DelaySyncL, 11.5, 0.875f),
        set(E::DelaySyncR, 11.5, 0.825f),
        set(E::DistortionOn, 11.5, 1.0f),
        set(E::Distortion, 11.5, 0.35f),
        set(E::ChorusOn, 11.5, 1.0f),
        ramp(E::MorphHarmY, 11.5, 15.0, 1.0f, 0.3f),
        set(E::SustainOn, 15.0, 0.0f),
    };
}

// Sends the moves due before a block, each value once. Moves of one parameter are listed in time
// order, so a later one takes over from an earlier one that has ended.
class Automation {
public:
    Automation(AEffect* effect, std::vector<Move> moves, double rate)
        : effect_(effect), moves_(std::move(moves)), rate_(rate), sent_(moves_.size(), NAN) {}

    void beforeBlock(int64_t firstFrame, int frames) {
        const double t0 = static_cast<double>(firstFrame) / rate_;
        const double t1 = static_cast<double>(firstFrame + frames) / rate_;
        for (size_t i = 0; i < moves_.size(); ++i) {
            const Move& m = moves_[i];
            if (m.start >= t1) continue;
            float v = m.to;
            if (m.end > m.start) {
                const double u = std::clamp(((t0 + t1) * 0.5 - m.start) / (m.end - m.start), 0.0, 1.0);
                v = static_cast<float>(m.from + (m.to - m.from) * u);
            }
            if (sent_[i] == v) continue;
            effect_->setParameter(effect_, m.index, v);
            sent_[i] = v;
        }
    }

private:
    AEffect* effect_;
    std::vector<Move> moves_;
    double rate_;
    std::vector<float> sent_;
};

// ---------------------------------------------------------------- checks of the output

// Fundamental by the cumulative mean normalised difference (a small YIN) over one window; 0 when
// the window holds no clear period.
double estimatePitch(const std::vector<float>& x, size_t begin, size_t length, double rate) {
    const size_t minLag = static_cast<size_t>(rate / 1200.0);
    const size_t maxLag = static_cast<size_t>(rate / 60.0);
    if (begin + length + maxLag > x.size() || length < maxLag) return 0.0;
    std::vector<double> d(maxLag + 1, 0.0);
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        double sum = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double diff = static_cast<double>(x[begin + i]) - x[begin + i + lag];
            sum += diff * diff;
        }
        d[lag] = sum;
    }
    double running = 0.0;
    std::vector<double> cmnd(maxLag + 1, 1.0);
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        running += d[lag];
        cmnd[lag] = running > 0.0 ? d[lag] * lag / running : 1.0;
    }
    size_t best = 0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        if (cmnd[lag] < 0.2) {
            while (lag + 1 <= maxLag && cmnd[lag + 1] < cmnd[lag])
                ++lag;
            best = lag;
            break;
        }
    }
    if (best == 0 || best >= maxLag) return 0.0;
    // Parabolic interpolation around the dip.
    const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
    const double shift = (a - 2.0 * b + c) != 0.0 ? 0.5 * (a - c) / (a - 2.0 * b + c) : 0.0;
    return rate / (static_cast<double>(best) + shift);
}

struct Recording {
    std::vector<float> left;
    std::vector<float> right;
};

void printPassages(const Recording& rec, double rate) {
    std::printf("passages (rms left / right, side below mid):\n");
    for (const Passage& p : kPassages) {
        const size_t a = std::min(rec.left.size(), static_cast<size_t>(p.start * rate));
        const size_t b = std::min(rec.left.size(), static_cast<size_t>(p.end * rate));
        double l = 0.0, r = 0.0, mid = 0.0, side = 0.0;
        for (size_t i = a; i < b; ++i) {
            const double x = rec.left[i], y = rec.right[i];
            l += x * x;
            r += y * y;
            mid += 0.25 * (x + y) * (x + y);
            side += 0.25 * (x - y) * (x - y);
        }
        const double n = b > a ? static_cast<double>(b - a) : 1.0;
        std::printf("  %-12s %5.1f-%4.1f s  %6.1f / %6.1f dBFS  %5.1f dB\n", p.name, p.start, p.end,
                    decibels(std::sqrt(l / n)), decibels(std::sqrt(r / n)),
                    mid > 0.0 && side > 0.0 ? 10.0 * std::log10(mid / side) : INFINITY);
    }
}

// The glide's notes, each measured once it has arrived; true when every one is within a semitone.
bool printGlide(const Recording& rec, double rate) {
    const size_t window = static_cast<size_t>(0.05 * rate);
    std::vector<float> mono(rec.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (rec.left[i] + rec.right[i]);
    bool close = true;
    std::printf("glide pitch (expected -> measured):");
    for (size_t i = 0; i < std::size(kGlide); ++i) {
        const double expected = 440.0 * std::exp2((kGlide[i].key - 69) / 12.0);
        // Past the glide, before the next key.
        const double t = kGlide[i].on + kGlideSeconds + 0.2;
        const double f = estimatePitch(mono, static_cast<size_t>(t * rate), window, rate);
        std::printf("  %.1f -> %.1f Hz", expected, f);
        if (!(f > 0.0) || std::fabs(12.0 * std::log2(f / expected)) > 1.0) close = false;
    }
    std::printf("%s\n", close ? "" : "  (off pitch)");
    std::printf("glide track (Hz, every 0.1 s from %.1f s):", kGlide[0].on);
    for (double t = kGlide[0].on; t < kGlideEnd; t += 0.1) {
        if (std::fmod(t - kGlide[0].on + 1e-9, 0.8) < 0.05) std::printf("\n ");
        std::printf(" %5.0f", estimatePitch(mono, static_cast<size_t>(t * rate), window, rate));
    }
    std::printf("\n");
    return close;
}

// ---------------------------------------------------------------- set-up

struct Options {
    std::string instrument;
    std::string out = kDefaultOut;
    std::string bundle;
    double rate = 44100.0;
    int block = 512;
    bool requireSound = false;
};

bool parseOptions(int argc, char** argv, Options* o, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--require-sound") {
            o->requireSound = true;
            continue;
        }
        if (a != "--instrument" && a != "--out" && a != "--bundle" && a != "--rate" && a != "--block") {
            *error = "unknown option " + a;
            return false;
        }
        if (i + 1 >= argc) {
            *error = a + " needs a value";
            return false;
        }
        const std::string v = argv[++i];
        double number = 0.0;
        if (a == "--instrument") {
            o->instrument = v;
        } else if (a == "--out") {
            o->out = v;
        } else if (a == "--bundle") {
            o->bundle = v;
        } else if (a == "--rate") {
            if (!parseNumber(v, 8000.0, 384000.0, &number)) {
                *error = "--rate must be a number from 8000 to 384000";
                return false;
            }
            o->rate = number;
        } else {
            if (!parseNumber(v, 1.0, 65536.0, &number) || number != std::floor(number)) {
                *error = "--block must be a whole number from 1 to 65536";
                return false;
            }
            o->block = static_cast<int>(number);
        }
        if (v.empty()) {
            *error = a + " needs a value";
            return false;
        }
    }
    return true;
}

// The built bundle, from this program's place in the build tree.
std::string defaultBundle() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (self.parent_path() / FR7700_BUNDLE_FROM_TOOL).lexically_normal().string();
}

// The plug-in finds its support folder from its bundle among the objects loaded in the process. A
// host has the bundle loaded; so does this program, though it runs the plug-in's code linked in.
void* loadBundle(const std::string& path) {
    if (path.empty()) return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

std::string dlErrorText() {
    const char* why = dlerror();
    return why != nullptr ? why : "no such file";
}

std::vector<fs::path> sortedEntries(const fs::path& folder, bool folders, const char* extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const bool isFolder = it->is_directory(ec);
        if (folders != isFolder) continue;
        if (extension != nullptr && it->path().filename().string().find(extension) == std::string::npos)
            continue;
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The first file of the first category, as the editor picks it (folders listed by name here).
bool firstFactoryInstrument(const std::string& supportFolder, std::string* path, std::string* error) {
    const fs::path library = fs::path(supportFolder) / "FennorayData" / "Instruments-Factory";
    const std::vector<fs::path> categories = sortedEntries(library, true, nullptr);
    if (categories.empty()) {
        *error = "no instrument category folder in " + library.string() +
                 " (build the project, or name an instrument with --instrument)";
        return false;
    }
    const std::vector<fs::path> files = sortedEntries(categories.front(), false, ".fni");
    if (files.empty()) {
        *error = "no .fni instrument in " + categories.front().string();
        return false;
    }
    *path = files.front().string();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "fr7700demo: %s\n", error.c_str());
        usage();
        return kExitUsage;
    }
    const bool bundleGiven = !options.bundle.empty();
    if (!bundleGiven) options.bundle = defaultBundle();
    void* bundle = loadBundle(options.bundle);
    if (bundle == nullptr) {
        const std::string why = "cannot load the bundle " + options.bundle + ": " + dlErrorText();
        if (bundleGiven) return fail(why);
        std::fprintf(stderr, "fr7700demo: note: %s; the plug-in will not find its support folder\n",
                     why.c_str());
    }

    PluginHost host;
    host.setTempo(kTempo);
    const std::string bundleDir = fs::path(options.bundle).parent_path().string();
    if (!host.loadEntry(&VSTPluginMain, bundleDir, &error)) return fail(error);
    AEffect* effect = host.effect();
    if (effect->uniqueID != SynthPlugin::kUniqueId || effect->object == nullptr) {
        return fail("the entry did not start the synth plug-in");
    }
    auto* plugin = static_cast<SynthPlugin*>(static_cast<AudioEffect*>(effect->object));
    SynthEngine* engine = plugin->engine();
    // The rate reaches the plug-in before the instrument, as in a host that opens the editor later.
    host.setup(options.rate, options.block);
    engine->seedNoise(7700);
    std::printf("plug-in:        %s by %s, started in-process (%d parameters)\n",
                host.text(effGetEffectName).c_str(), host.text(effGetVendorString).c_str(),
                effect->numParams);
    std::printf("support folder: %s\n", engine->supportFolder());

    if (options.instrument.empty() &&
        !firstFactoryInstrument(engine->supportFolder(), &options.instrument, &error)) {
        return fail(error);
    }
    DataStream stream;
    if (!stream.openRead(options.instrument.c_str())) {
        return fail("cannot read the instrument " + options.instrument +
                    ": no such file, or it is empty or too large");
    }
    const bool loaded = engine->readInstrument(stream);
    stream.close();
    if (!loaded)
        return fail(options.instrument + " is not a readable instrument file (damaged or of another kind)");
    std::printf("instrument:     \"%s\" from %s\n", engine->instrumentName(), options.instrument.c_str());
    std::printf("phrase:        ");
    for (const Passage& p : kPassages)
        std::printf(" %s %.1f-%.1f s;", p.name, p.start, p.end);
    std::printf(" %d Hz, block %d\n", static_cast<int>(options.rate), options.block);

    std::error_code ec;
    const fs::path outFolder = fs::path(options.out).parent_path();
    if (!outFolder.empty()) fs::create_directories(outFolder, ec);

    MidiFile song;
    song.setEvents(demoPhrase(), kTempo);
    Automation automation(effect, demoMoves(), options.rate);
    Recording recording;
    const size_t totalFrames = static_cast<size_t>(std::llround(kLength * options.rate));
    recording.left.reserve(totalFrames);
    recording.right.reserve(totalFrames);

    Renderer renderer(host);
    renderer.setBeforeBlock([&](int64_t first, int frames) { automation.beforeBlock(first, frames); });
    renderer.setAfterBlock([&](int64_t, int frames, const float* const* outputs) {
        recording.left.insert(recording.left.end(), outputs[0], outputs[0] + frames);
        recording.right.insert(recording.right.end(), outputs[1], outputs[1] + frames);
    });
    Renderer::Settings settings;
    settings.rate = options.rate;
    settings.block = options.block;
    settings.seconds = kLength;
    const bool rendered = renderer.render(song, options.out, settings, &error);
    host.unload();
    if (bundle != nullptr) {
#if !defined(__SANITIZE_ADDRESS__)
        dlclose(bundle);
#endif
    }
    if (!rendered) return fail(error);

    renderer.printSummary(options.out);
    const Renderer::Result& r = renderer.result();
    int64_t nans = 0;
    for (int64_t n : r.nanSamples)
        nans += n;
    std::printf("NaN samples:    %lld\n", static_cast<long long>(nans));
    printPassages(recording, options.rate);
    printGlide(recording, options.rate);

    if (options.requireSound && (renderer.silent() || nans > 0)) {
        std::fprintf(stderr, "fr7700demo: the output is %s\n",
                     nans > 0 ? "broken (NaN samples)" : "silent (peak below -120 dBFS on every channel)");
        return kExitSilent;
    }
    return 0;
}
