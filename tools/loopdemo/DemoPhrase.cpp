#include "tools/loopdemo/DemoPhrase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "loopplayer/engine/OsProgram.h"
#include "loopplayer/engine/content/ContentIndex.h"
#include "tools/vsthost/MidiFile.h"
#include "tools/vsthost/PluginHost.h"
#include "tools/vsthost/PresetFile.h"
#include "tools/vsthost/Renderer.h"

namespace {

constexpr double kTempo = 140.0;
constexpr double kBeat = 60.0 / kTempo;
constexpr double kRate = 44100.0;

struct DemoKey {
    int key;
    const char* category;
    const char* subCategory;
    const char* sample;
    float tempo;  // 0: the sample's own
    int semitones;
    int mode;
    int pair;
    bool reverse;
    bool filter;
    const char* what;
};

constexpr DemoKey kKeys[] = {
    {0, "drums", "Loops", "Wide 120", 140.0f, 0, 3, 0, false, false, "drum loop fitted from 120 to 140 bpm"},
    {2, "Bass", "Loops", "Saw Riff 90", 140.0f, 0, 1, 1, false, true,
     "bass loop fitted from 90 bpm, filtered"},
    {4, "Bass", "One Shots", "Sine C2", 0.0f, 7, 1, 2, false, false, "sine C2 pitched up 7 semitones"},
    {5, "drums", "One Shots", "Snare", 0.0f, 0, 1, 3, true, false, "snare reversed"},
};

bool findSample(const ContentIndex& index, const DemoKey& k, int found[3], float* ownTempo) {
    for (int c = 0; c < ContentIndex::kMaxCategories; ++c) {
        const CONTENT_CATEGORY* cat = index.category(c);
        if (!cat || contentName(cat->name) != k.category) continue;
        for (int s = 0; s < ContentIndex::kMaxSubCategories; ++s) {
            const CONTENT_SUBCATEGORY* sub = index.subCategory(c, s);
            if (!sub || contentName(sub->name) != k.subCategory) continue;
            for (int n = 0; n < ContentIndex::kMaxSamples; ++n) {
                const SAMPLE_INFO* info = index.usableSample(c, s, n);
                if (!info || contentName(info->name) != k.sample) continue;
                found[0] = c;
                found[1] = s;
                found[2] = n;
                *ownTempo = info->tempo;
                return true;
            }
        }
    }
    return false;
}

void addNote(std::vector<MidiFileEvent>& events, double beat, double beats, int note) {
    for (int on = 1; on >= 0; --on) {
        MidiFileEvent e;
        e.seconds = (on ? beat : beat + beats) * kBeat;
        e.data[0] = on ? 0x90 : 0x80;
        e.data[1] = static_cast<uint8_t>(note);
        e.data[2] = on ? 120 : 0;
        e.length = 3;
        events.push_back(e);
    }
}

double decibels(double v) {
    return v > 0.0 ? 20.0 * std::log10(v) : -INFINITY;
}

// Onsets: the 1 ms peak envelope rising past half its maximum after falling below a third of it.
std::vector<double> onsets(const std::vector<float>& x) {
    const size_t window = static_cast<size_t>(kRate / 1000);
    std::vector<float> env;
    for (size_t at = 0; at + window <= x.size(); at += window) {
        float p = 0.0f;
        for (size_t i = at; i < at + window; ++i)
            p = std::max(p, std::abs(x[i]));
        env.push_back(p);
    }
    const float top = env.empty() ? 0.0f : *std::max_element(env.begin(), env.end());
    std::vector<double> found;
    bool armed = true;
    for (size_t i = 0; i < env.size(); ++i) {
        const double t = static_cast<double>(i) / 1000.0;
        if (armed && env[i] > 0.5f * top && (found.empty() || t - found.back() > 0.15)) {
            found.push_back(t);
            armed = false;
        } else if (env[i] < top / 3.0f) {
            armed = true;
        }
    }
    return found;
}

// Frequency from the upward zero crossings between two times.
double frequency(const std::vector<float>& x, double from, double to) {
    const size_t a = static_cast<size_t>(from * kRate),
                 b = std::min(x.size(), static_cast<size_t>(to * kRate));
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = a + 1; i < b; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / static_cast<double>(x[i - 1] - x[i]);
            if (first < 0.0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
}

double rms(const std::vector<float>& x, double from, double to) {
    const size_t a = static_cast<size_t>(from * kRate),
                 b = std::min(x.size(), static_cast<size_t>(to * kRate));
    double sum = 0.0;
    for (size_t i = a; i < b; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

}  // namespace

int playDemoPhrase(PluginHost& host, const ContentIndex& index, const std::string& outPath,
                   std::FILE* report) {
    void* data = nullptr;
    if (host.dispatch(effGetChunk, 0, 0, &data) != sizeof(OS_PROGRAM) || data == nullptr) {
        std::fprintf(stderr, "loopdemo: the plug-in gave no program chunk\n");
        return 1;
    }
    // The chunk is little-endian, as this machine is.
    OS_PROGRAM program;
    std::memcpy(&program, data, sizeof program);
    std::snprintf(program.name, sizeof program.name, "Demo phrase");
    for (const DemoKey& k : kKeys) {
        int found[3];
        float ownTempo = 0.0f;
        if (!findSample(index, k, found, &ownTempo)) {
            std::fprintf(stderr, "loopdemo: the library has no %s / %s / %s\n", k.category, k.subCategory,
                         k.sample);
            return 1;
        }
        RAM_SAMPLEPROPERTIES& r = program.keys[k.key];
        std::memset(&r, 0, sizeof r);
        r.category = static_cast<uint8_t>(found[0]);
        r.subCategory = static_cast<uint8_t>(found[1]);
        r.sample = static_cast<uint8_t>(found[2]);
        r.tempo = k.tempo > 0.0f ? k.tempo : ownTempo;
        r.semitones = k.semitones;
        r.mode = k.mode;
        float* p = &program.parameters[loopParamIndex(k.key, 0)];
        p[kParamStart] = 0.0f;
        p[kParamEnd] = 1.0f;
        p[kParamVolume] = 0.8f;
        p[kParamRelease] = 0.05f;
        p[kParamReverse] = k.reverse ? 1.0f : 0.0f;
        p[kParamFilterOn] = k.filter ? 1.0f : 0.0f;
        p[kParamFilterType] = 0.0f;   // low pass
        p[kParamFilterSlope] = 1.0f;  // 24 dB
        p[kParamCutoff] = 0.45f;
        p[kParamResonance] = 0.7f;
        p[kParamOutput] = static_cast<float>(k.pair);
    }
    host.dispatch(effSetChunk, 0, sizeof program, &program);

    // Four bars: the drum loop throughout, the bass from bar 2, the pitched key in bar 3, a
    // reversed snare before each bar line.
    std::vector<MidiFileEvent> events;
    addNote(events, 0, 16, 36 + kKeys[0].key);
    addNote(events, 4, 12, 36 + kKeys[1].key);
    for (double beat : {8.0, 9.5, 11.0})
        addNote(events, beat, 1.0, 36 + kKeys[2].key);
    for (double beat : {3.0, 7.0, 11.0, 15.0})
        addNote(events, beat, 0.7, 36 + kKeys[3].key);
    MidiFile song;
    song.setEvents(events, kTempo);

    // The program and the phrase beside the recording, for other hosts to play the same.
    const std::string base = outPath.size() > 4 && outPath.compare(outPath.size() - 4, 4, ".wav") == 0
                                 ? outPath.substr(0, outPath.size() - 4)
                                 : outPath;
    PresetFile preset;
    preset.kind = PresetFile::Kind::BankChunk;
    preset.pluginId = host.effect()->uniqueID;
    preset.pluginVersion = host.effect()->version;
    preset.count = host.effect()->numPrograms;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&program);
    preset.chunk.assign(bytes, bytes + sizeof program);
    std::string error;
    if (!preset.write(base + ".fxb", &error) || !writeMidiFile(base + ".mid", events, kTempo)) {
        std::fprintf(stderr, "loopdemo: cannot write %s.fxb and %s.mid %s\n", base.c_str(), base.c_str(),
                     error.c_str());
        return 1;
    }

    std::vector<std::vector<float>> kept(8);
    Renderer renderer(host);
    renderer.setAfterBlock([&](int64_t, int frames, const float* const* outputs) {
        for (int c = 0; c < 8; ++c)
            kept[c].insert(kept[c].end(), outputs[c], outputs[c] + frames);
    });
    Renderer::Settings settings;
    settings.rate = kRate;
    settings.progress = false;
    if (!renderer.render(song, outPath, settings, &error)) {
        std::fprintf(stderr, "loopdemo: %s\n", error.c_str());
        return 1;
    }
    const Renderer::Result& r = renderer.result();
    if (r.channels != 8) {
        std::fprintf(stderr, "loopdemo: the plug-in rendered %d outputs, not 8\n", r.channels);
        return 1;
    }
    std::fprintf(report, "wrote %s: %.2f s, 8 outputs, phrase at %.0f bpm (program %s.fxb, phrase %s.mid)\n",
                 outPath.c_str(), static_cast<double>(r.frames) / r.sampleRate, kTempo, base.c_str(),
                 base.c_str());
    int status = 0;
    for (const DemoKey& k : kKeys) {
        const int a = 2 * k.pair, b = a + 1;
        std::fprintf(report, "  outputs %d+%d (note %d, %s): peak %.1f / %.1f dBFS, rms %.1f / %.1f dBFS\n",
                     a + 1, b + 1, 36 + k.key, k.what, decibels(r.peak[a]), decibels(r.peak[b]),
                     decibels(r.rms[a]), decibels(r.rms[b]));
        for (int c : {a, b}) {
            if (r.nanSamples[c] > 0 || !std::isfinite(r.peak[c])) {
                std::fprintf(stderr, "loopdemo: output %d is not finite\n", c + 1);
                status = 1;
            } else if (r.peak[c] < Renderer::kSilencePeak) {
                std::fprintf(stderr, "loopdemo: output %d is silent\n", c + 1);
                if (status == 0) status = 3;
            }
        }
    }

    // The fitted drum loop alone on outputs 1+2: its beats should fall on the phrase's grid.
    const std::vector<double> beats = onsets(kept[0]);
    if (beats.size() >= 3) {
        std::vector<double> gaps;
        for (size_t i = 1; i < beats.size(); ++i)
            gaps.push_back(beats[i] - beats[i - 1]);
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        const double gap = gaps[gaps.size() / 2];
        std::fprintf(report,
                     "  fitted drum loop: %zu onsets, median spacing %.1f ms = %.1f bpm (phrase %.0f)\n",
                     beats.size(), gap * 1000.0, 60.0 / gap, kTempo);
    }
    const double pitched = frequency(kept[2 * kKeys[2].pair], 8 * kBeat + 0.05, 9 * kBeat);
    std::fprintf(report, "  pitched key: %.1f Hz (C2 up 7 semitones: %.1f Hz)\n", pitched,
                 65.41 * std::pow(2.0, 7.0 / 12.0));
    // A decaying snare played backwards swells: its second half is the louder one.
    const std::vector<float>& snare = kept[2 * kKeys[3].pair];
    const double at = 3 * kBeat, half = 0.3 / 2;
    std::fprintf(report, "  reversed snare: first half %.1f dB, second half %.1f dB\n",
                 decibels(rms(snare, at, at + half)), decibels(rms(snare, at + half, at + 2 * half)));
    return status;
}
