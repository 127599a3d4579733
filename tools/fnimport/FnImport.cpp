// fnimport: analyses an audio file into a voice file with one zone, without dialogs.
//   fnimport FILE.wav|FILE.aif [--out VOICE.fnv] [--note N | --f0 HZ] [--play OUT.wav] [--picture OUT.png]
// The steps are the import's: load (WAVE and AIFF only), trim silence, normalise, cut to 12 s,
// fundamental from --note or --f0, else the file's root note, the file name's note name or the
// estimate; then the analysis into a zone record read by a one-layer slot. --play renders the
// voice through the engine at the note nearest the fundamental into a WAV file; --picture draws
// the spectrograms of the conditioned input and of that rendering side by side.
// Exit status: 0 done, 1 refused or unreadable input or a failed write, 2 bad arguments.

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/ImportFeedback.h"
#include "synth/analysis/CImportProgressWindow.h"
#include "synth/analysis/CSampleBuffer.h"
#include "synth/analysis/ImportFundamental.h"
#include "synth/analysis/SampleImport.h"
#include "synth/engine/SynthEngine.h"
#include "synth/engine/sound/DataStream.h"
#include "synth/engine/sound/Voice.h"
#include "tools/fnimport/SpectrogramPicture.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr float kTrimThreshold = 0.0015f;
constexpr float kMaxSeconds = 12.0f;
// The base pitch a zone reader gives a stored 0: used when the sample names no pitch.
constexpr float kFallbackPitch = 261.63f;
constexpr float kRenderRate = 44100.0f;
constexpr float kReleaseSeconds = 1.0f;

void usage() {
    std::fprintf(stderr,
                 "usage: fnimport FILE.wav|FILE.aif [--out VOICE.fnv] [--note N | --f0 HZ] [--play OUT.wav]\n"
                 "                [--picture OUT.png]\n");
}

int fail(const std::string& message, int status = kExitFailure) {
    std::fprintf(stderr, "fnimport: %s\n", message.c_str());
    return status;
}

// A progress bar on standard error, redrawn in place on a terminal.
class TerminalProgress : public ProgressDisplay {
public:
    explicit TerminalProgress(std::string title) : title_(std::move(title)), tty_(isatty(STDERR_FILENO)) {}
    ~TerminalProgress() override {
        if (tty_) std::fputc('\n', stderr);
    }
    void setValue(int percent) override {
        // Off a terminal, a line per tenth is enough.
        if (percent == last_ || (!tty_ && percent / 10 == last_ / 10)) return;
        last_ = percent;
        constexpr int kWidth = 40;
        const int filled = std::clamp(percent, 0, 100) * kWidth / 100;
        std::fprintf(stderr, "%s%s [%.*s%*s] %3d%%%s", tty_ ? "\r" : "", title_.c_str(), filled,
                     "########################################", kWidth - filled, "", percent,
                     tty_ ? "" : "\n");
        std::fflush(stderr);
    }

private:
    std::string title_;
    bool tty_;
    int last_ = -100;
};

class TerminalFeedback : public ImportFeedback {
public:
    std::unique_ptr<ProgressDisplay> openProgress(const std::string& title, const std::string&) override {
        return std::make_unique<TerminalProgress>(title);
    }
    void showAlert(const std::string& message) override {
        std::fprintf(stderr, "fnimport: %s", message.c_str());
    }
};

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string withExtension(const std::string& path, const char* extension) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? path.substr(0, dot) : path) + extension;
}

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(value);
}

struct Options {
    std::string input, output, play, picture;
    int note = -1;
    double f0 = 0.0;
};

bool parseArguments(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        double v = 0.0;
        if (a == "--out" && hasValue) {
            o.output = argv[++i];
        } else if (a == "--play" && hasValue) {
            o.play = argv[++i];
        } else if (a == "--picture" && hasValue) {
            o.picture = argv[++i];
        } else if (a == "--note" && hasValue && parseNumber(argv[++i], v) && v >= 0 && v <= 127 &&
                   v == std::floor(v)) {
            o.note = static_cast<int>(v);
        } else if (a == "--f0" && hasValue && parseNumber(argv[++i], v) && v > 0 && v < 20000) {
            o.f0 = v;
        } else if (!a.empty() && a[0] != '-' && o.input.empty()) {
            o.input = a;
        } else {
            return false;
        }
    }
    return !o.input.empty() && !(o.note >= 0 && o.f0 > 0);
}

bool writeVoice(const Voice& voice, const std::string& path) {
    DataStream stream;
    return stream.openWrite(path.c_str()) && voice.write(stream) && stream.close();
}

bool writeWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
              int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    std::vector<float> frames(left.size() * 2);
    for (size_t i = 0; i < left.size(); ++i)
        frames[2 * i] = left[i], frames[2 * i + 1] = right[i];
    const bool ok = sf_writef_float(file, frames.data(), static_cast<sf_count_t>(left.size())) ==
                    static_cast<sf_count_t>(left.size());
    return sf_close(file) == 0 && ok;
}

// The voice in all four slots, so the morph pads change nothing, with every partial playing at
// the zone's own time and the effects off: the resynthesis as it is.
bool play(const std::vector<unsigned char>& voiceBytes, int key, float seconds, std::vector<float>& left,
          std::vector<float>& right) {
    auto engine = std::make_unique<SynthEngine>();
    engine->setSampleRate(kRenderRate);
    engine->setTempo(120.0f, 0.0f);
    {
        std::lock_guard<SpinLock> lock(engine->editLock());
        for (int s = 0; s < SynthEngine::kNumSlots; ++s) {
            DataStream stream;
            if (!stream.openMemoryRead(voiceBytes.data(), static_cast<int32_t>(voiceBytes.size())) ||
                !engine->getVoiceSlot(s)->read(stream))
                return false;
        }
    }
    engine->resume();
    engine->setParameter(SynthEngine::LoopSync2, 1.0f, true);
    engine->setParameter(SynthEngine::Stretch, 0.5f, true);  // the zone's own time
    for (int32_t p :
         {SynthEngine::ChorusOn, SynthEngine::DelayOn, SynthEngine::ReverbOn, SynthEngine::DistortionOn})
        engine->setParameter(p, 0.0f, true);

    const int total = static_cast<int>((seconds + kReleaseSeconds) * kRenderRate);
    const int release = static_cast<int>(seconds * kRenderRate);
    left.assign(total, 0.0f);
    right.assign(total, 0.0f);
    constexpr int kBlock = 512;
    for (int pos = 0; pos < total; pos += kBlock) {
        const int n = std::min(kBlock, total - pos);
        if (pos == 0) {
            const uint8_t on[3] = {0x90, static_cast<uint8_t>(key), 110};
            engine->queueMidiEvent(on, 3, 0);
        }
        if (release >= pos && release < pos + n) {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(key), 64};
            engine->queueMidiEvent(off, 3, release - pos);
        }
        engine->process(left.data() + pos, right.data() + pos, n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, options)) {
        usage();
        return kExitUsage;
    }
    if (options.output.empty()) options.output = withExtension(options.input, ".fnv");

    std::error_code error;
    if (!std::filesystem::is_regular_file(options.input, error))
        return fail("\"" + options.input + "\" is not a readable file.");
    CSampleBuffer buffer;
    if (!buffer.load(options.input.c_str()))
        return fail("\"" + options.input + "\": Unsupported file format.");
    TerminalFeedback feedback;
    auto progress = std::make_unique<CImportProgressWindow>(&feedback);
    buffer.trimSilence(kTrimThreshold);
    buffer.normalize(1.0f);
    if (buffer.duration() > kMaxSeconds) buffer.truncate(kMaxSeconds);
    if (buffer.getNumSamples() == 0)
        return fail("\"" + options.input + "\" holds no sound above the silence threshold.");

    SynthEngine notes;  // its note table gives the frequency of a MIDI note
    auto noteFrequency = [&](int32_t n) { return notes.noteFrequency(n); };
    float f0 = options.f0 > 0      ? static_cast<float>(options.f0)
               : options.note >= 0 ? noteFrequency(options.note)
                                   : importFundamental(buffer, options.input.c_str(), noteFrequency);
    if (!(f0 > 0.0f)) {
        std::fprintf(stderr, "fnimport: no fundamental found; analysing at %.2f Hz\n", kFallbackPitch);
        f0 = kFallbackPitch;
    }

    auto voice = std::make_unique<Voice>();
    voice->setName(baseName(options.input).c_str());
    voice->setMultisampleCount(1);
    voice->setLayerCount(1);
    const bool zone = importZone(buffer.getSamples(), buffer.getNumSamples(), buffer.getSampleRate(), f0,
                                 *voice, 0, 1, progress.get());
    progress.reset();
    if (!zone) return fail("the analysis result could not be read into the zone");
    voice->prepare();
    if (!writeVoice(*voice, options.output)) return fail("cannot write \"" + options.output + "\"");
    const int key = std::clamp(static_cast<int>(std::lround(69.0 + 12.0 * std::log2(f0 / 440.0))), 0, 127);
    std::printf("%s: %.2f Hz (note %d), %.2f s at %.0f Hz -> %s\n", options.input.c_str(), f0, key,
                buffer.duration(), buffer.getSampleRate(), options.output.c_str());

    if (!options.play.empty() || !options.picture.empty()) {
        std::vector<unsigned char> bytes(DataStream::kBufferSize);
        DataStream stream;
        stream.openMemoryWrite(bytes.data(), DataStream::kBufferSize);
        if (!voice->write(stream)) return fail("the voice does not fit its record");
        bytes.resize(stream.position());
        stream.close();
        std::vector<float> left, right;
        if (!play(bytes, key, buffer.duration(), left, right))
            return fail("the voice does not load into the engine");
        if (!options.play.empty()) {
            if (!writeWav(options.play, left, right, static_cast<int>(kRenderRate)))
                return fail("cannot write \"" + options.play + "\"");
            std::printf("played note %d -> %s\n", key, options.play.c_str());
        }
        if (!options.picture.empty()) {
            const std::vector<float> original(buffer.getSamples(),
                                              buffer.getSamples() + buffer.getNumSamples());
            if (!writeSpectrogramPair(options.picture, original, "original: " + baseName(options.input),
                                      buffer.getSampleRate(), left, "resynthesis through the engine",
                                      kRenderRate))
                return fail("cannot write \"" + options.picture + "\"");
            std::printf("spectrograms -> %s\n", options.picture.c_str());
        }
    }
    return 0;
}
