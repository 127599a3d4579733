// FR7700 against a peer VST 2 instrument, as an outside host sees them: the same chord held for
// ten seconds in 512-frame blocks, only the process calls timed, the two plug-ins taking turns
// round by round in one run. rtf = audio seconds per CPU second of the calls; "ratio" is FR7700's
// over the peer's, from the medians of the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst/AudioEffect.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/plugin/SynthPlugin.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/SyntheticSound.h"
#include "tools/vsthost/PluginHost.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback audioMaster);

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr double kSeconds = 10.0;
constexpr int kRounds = 9;
const int kChord[] = {48, 52, 55, 59, 60, 64, 67, 71};

// One loaded instrument with its buffers and a MIDI list of up to 16 events.
// CPU time of this thread: the machine may be shared, and only the calls' own work counts.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

class Player {
public:
    bool start(PluginHost::EntryProc entry, const std::string& path, std::string* error) {
        const bool loaded = entry != nullptr ? host_.loadEntry(entry, path, error) : host_.load(path, error);
        if (!loaded) return false;
        AEffect* e = host_.effect();
        if (e->processReplacing == nullptr) {
            *error = "no processReplacing";
            return false;
        }
        host_.setup(kRate, kBlock);
        host_.resume();
        inputs_.assign(std::max(e->numInputs, 1), std::vector<float>(kBlock, 0.0f));
        outputs_.assign(std::max(e->numOutputs, 2), std::vector<float>(kBlock, 0.0f));
        for (auto& c : inputs_)
            in_.push_back(c.data());
        for (auto& c : outputs_)
            out_.push_back(c.data());
        return true;
    }
    PluginHost& host() { return host_; }

    void send(const std::vector<std::array<unsigned char, 3>>& messages) {
        struct List {
            VstInt32 numEvents;
            VstIntPtr reserved;
            VstEvent* events[16];
        } list{};
        VstMidiEvent midi[16] = {};
        int count = 0;
        for (const auto& m : messages) {
            if (count == 16) break;
            midi[count].type = kVstMidiType;
            midi[count].byteSize = sizeof(VstMidiEvent);
            for (int b = 0; b < 3; ++b)
                midi[count].midiData[b] = static_cast<char>(m[b]);
            list.events[count] = reinterpret_cast<VstEvent*>(&midi[count]);
            ++count;
        }
        list.numEvents = count;
        host_.dispatch(effProcessEvents, 0, 0, &list);
    }

    float peak() const { return peak_; }

    // CPU seconds spent in the process calls for length seconds of audio.
    double play(double length) {
        AEffect* e = host_.effect();
        const int blocks = static_cast<int>(length * kRate / kBlock);
        double spent = 0.0;
        host_.setProcessing(true);
        for (int b = 0; b < blocks; ++b) {
            const double t0 = threadSeconds();
            e->processReplacing(e, in_.data(), out_.data(), kBlock);
            spent += threadSeconds() - t0;
            for (int i = 0; i < kBlock; ++i)
                peak_ = std::max(peak_, std::abs(out_[0][i]));
        }
        host_.setProcessing(false);
        return spent;
    }

    // One round: the chord from silence, held, then let go and its tail played out untimed.
    double round(const int* keys, int count) {
        std::vector<std::array<unsigned char, 3>> on, off;
        for (int i = 0; i < count; ++i) {
            on.push_back({0x90, static_cast<unsigned char>(keys[i]), 100});
            off.push_back({0x80, static_cast<unsigned char>(keys[i]), 64});
        }
        send(on);
        const double spent = play(kSeconds);
        send(off);
        send({{0xB0, 123, 0}});
        play(3.0);
        return spent;
    }

private:
    PluginHost host_;
    std::vector<std::vector<float>> inputs_, outputs_;
    std::vector<float*> in_, out_;
    float peak_ = 0.0f;
};

std::string peerPath() {
    for (const char* dir : {"/usr/lib/vst", "/usr/lib/x86_64-linux-gnu/vst"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("amsynth", 0) == 0 && entry.path().extension() == ".so")
                return entry.path().string();
        }
    }
    return {};
}

// The first instrument of the first category of the factory library, as the demo plays it.
std::string factoryInstrument() {
    std::vector<fs::path> categories, files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(FACTORY_LIBRARY, ec))
        if (e.is_directory()) categories.push_back(e.path());
    if (categories.empty()) return {};
    std::sort(categories.begin(), categories.end());
    for (const auto& e : fs::directory_iterator(categories.front(), ec))
        if (e.path().extension() == ".fni") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files.empty() ? std::string() : files.front().string();
}

SynthEngine* engineOf(Player& player) {
    auto* effect = static_cast<AudioEffect*>(player.host().effect()->object);
    return static_cast<SynthPlugin*>(effect)->engine();
}

bool startSynth(Player& player, std::string* error) {
    if (!player.start(&VSTPluginMain, fs::path(FR7700_BINARY).parent_path().string(), error)) return false;
    engineOf(player)->seedNoise(7700);
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Takes turns between the two players for kRounds rounds and reports both real-time factors; the
// peer always plays the 8-note chord.
void compare(benchmark::State& state, Player& ours, const int* keys, int count, Player& peer) {
    std::vector<double> rtfOurs, rtfPeer;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            rtfOurs.push_back(kSeconds / ours.round(keys, count));
            rtfPeer.push_back(kSeconds / peer.round(kChord, 8));
        }
    }
    if (!(ours.peak() > 0.0f) || !(peer.peak() > 0.0f)) {
        state.SkipWithError("a player stayed silent");
        return;
    }
    const double a = median(rtfOurs), b = median(rtfPeer);
    state.counters["rtf_fr7700"] = a;
    state.counters["rtf_peer"] = b;
    state.counters["ratio"] = a / b;
}

// The 8-note chord with the factory instrument.
void BM_PeerChord(benchmark::State& state) {
    const std::string peerSo = peerPath(), instrument = factoryInstrument();
    Player ours, peer;
    std::string error;
    if (peerSo.empty() || instrument.empty()) {
        state.SkipWithError(peerSo.empty() ? "no peer instrument installed" : "no factory instrument built");
        return;
    }
    if (!startSynth(ours, &error) || !peer.start(nullptr, peerSo, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    DataStream stream;
    if (!stream.openRead(instrument.c_str()) || !engineOf(ours)->readInstrument(stream)) {
        state.SkipWithError("the factory instrument does not load");
        return;
    }
    stream.close();
    compare(state, ours, kChord, 8, peer);
}
BENCHMARK(BM_PeerChord)->Iterations(1)->Unit(benchmark::kMillisecond);

// Full polyphony (12 notes of 64 partials on four full slots with noise) against the peer's chord.
void BM_PeerFullPolyphony(benchmark::State& state) {
    const std::string peerSo = peerPath();
    Player ours, peer;
    std::string error;
    if (peerSo.empty()) {
        state.SkipWithError("no peer instrument installed");
        return;
    }
    if (!startSynth(ours, &error) || !peer.start(nullptr, peerSo, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    SynthEngine* engine = engineOf(ours);
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        for (int s = 0; s < SynthEngine::kNumSlots; ++s) {
            SyntheticSound sound;
            sound.partials = 64;
            sound.slope = 0.8f + 0.1f * static_cast<float>(s);
            sound.noiseLevel = 0.05f;
            sound.sustainTime = 3600.0f;
            sound.fillVoice(*engine->getVoiceSlot(s), 1);
        }
    }
    engine->setParameter(SynthEngine::LoopSync1, 1.0f, true);  // 12 notes
    engine->setParameter(SynthEngine::LoopSync2, 1.0f, true);  // 64 partials per note
    static const int twelve[] = {40, 43, 46, 49, 52, 55, 58, 61, 64, 67, 70, 73};
    compare(state, ours, twelve, 12, peer);
}
BENCHMARK(BM_PeerFullPolyphony)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
