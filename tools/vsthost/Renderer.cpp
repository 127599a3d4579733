#include "tools/vsthost/Renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include <sndfile.h>

#include "platform/vst/VstAbi.h"
#include "tools/vsthost/PluginHost.h"

namespace {

void progress(double done) {
    const int width = 40;
    const int filled = static_cast<int>(done * width + 0.5);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################",
                 width - filled, "", static_cast<int>(done * 100.0 + 0.5));
    std::fflush(stderr);
}

double decibels(double v) {
    return v > 0.0 ? 20.0 * std::log10(v) : -INFINITY;
}

}  // namespace

bool Renderer::render(const MidiFile& song, const std::string& path, const Settings& settings,
                      std::string* error) {
    result_ = Result{};
    AEffect* e = host_.effect();
    if (e == nullptr) {
        *error = "no plug-in is loaded";
        return false;
    }
    const int outputs = e->numOutputs;
    const int inputs = e->numInputs < 0 ? 0 : e->numInputs;
    if (outputs <= 0) {
        *error = "the plug-in has no audio outputs";
        return false;
    }
    if (outputs > kMaxChannels || inputs > kMaxChannels) {
        *error = "the plug-in has too many channels";
        return false;
    }
    if (e->processReplacing == nullptr && e->process == nullptr) {
        *error = "the plug-in has no process function";
        return false;
    }
    if (settings.rate <= 0.0 || !std::isfinite(settings.rate) || settings.block < 1) {
        *error = "bad rate or block size";
        return false;
    }
    const bool replacing = (e->flags & effFlagsCanReplacing) != 0 && e->processReplacing != nullptr;

    const double rate = settings.rate;
    const int block = settings.block;
    const double seconds = settings.seconds > 0.0 ? settings.seconds : song.lengthSeconds() + kTailSeconds;
    const int64_t totalFrames = static_cast<int64_t>(std::llround(seconds * rate));

    host_.setup(rate, block);
    host_.setPlaying(true);
    host_.resume();

    SF_INFO info{};
    info.samplerate = static_cast<int>(std::lround(rate));
    info.channels = outputs;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        host_.setPlaying(false);
        host_.suspend();
        return false;
    }

    std::vector<std::vector<float>> inBuffers(static_cast<size_t>(inputs), std::vector<float>(block, 0.0f));
    std::vector<std::vector<float>> outBuffers(static_cast<size_t>(outputs), std::vector<float>(block, 0.0f));
    std::vector<float*> inPtrs(static_cast<size_t>(inputs) + 1, nullptr),
        outPtrs(static_cast<size_t>(outputs));
    for (int c = 0; c < inputs; ++c)
        inPtrs[c] = inBuffers[c].data();
    for (int c = 0; c < outputs; ++c)
        outPtrs[c] = outBuffers[c].data();
    std::vector<float> interleaved(static_cast<size_t>(block) * outputs);

    const auto& songEvents = song.events();
    std::vector<int64_t> eventFrames(songEvents.size());
    for (size_t i = 0; i < songEvents.size(); ++i) {
        eventFrames[i] = static_cast<int64_t>(std::floor(songEvents[i].seconds * rate + 0.5));
    }
    size_t maxPerBlock = 0;
    for (size_t i = 0, j = 0; i < songEvents.size(); i = j) {
        const int64_t blockStart = eventFrames[i] / block * block;
        j = i;
        while (j < songEvents.size() && eventFrames[j] < blockStart + block)
            ++j;
        maxPerBlock = std::max(maxPerBlock, j - i);
    }
    std::vector<VstMidiEvent> midi(std::max<size_t>(maxPerBlock, 1));
    const size_t listBytes =
        offsetof(VstEvents, events) + sizeof(VstEvent*) * std::max<size_t>(maxPerBlock, 2);
    std::unique_ptr<VstIntPtr[]> listStorage(new VstIntPtr[listBytes / sizeof(VstIntPtr) + 1]());
    auto* list = reinterpret_cast<VstEvents*>(listStorage.get());
    // The record declares two entries; the list runs on past them.
    VstEvent** slots = list->events;

    std::vector<double> peak(outputs, 0.0), sumSquares(outputs, 0.0);
    std::vector<int64_t> nans(outputs, 0);
    const bool showProgress = settings.progress && isatty(STDERR_FILENO) != 0;
    size_t next = 0;
    int64_t lastShown = -1;
    bool writeFailed = false;
    for (int64_t start = 0; start < totalFrames; start += block) {
        const int frames = static_cast<int>(std::min<int64_t>(block, totalFrames - start));
        host_.setSamplePosition(static_cast<double>(start));
        if (beforeBlock_) beforeBlock_(start, frames);
        host_.setProcessing(true);

        int count = 0;
        while (next < songEvents.size() && eventFrames[next] < start + frames) {
            const MidiFileEvent& s = songEvents[next];
            VstMidiEvent& m = midi[count];
            m = VstMidiEvent{};
            m.type = kVstMidiType;
            m.byteSize = sizeof(VstMidiEvent);
            m.deltaFrames = static_cast<VstInt32>(std::max<int64_t>(0, eventFrames[next] - start));
            for (int b = 0; b < s.length && b < 3; ++b)
                m.midiData[b] = static_cast<char>(s.data[b]);
            slots[count] = reinterpret_cast<VstEvent*>(&m);
            ++count;
            ++next;
        }
        if (count > 0) {
            list->numEvents = count;
            list->reserved = 0;
            host_.dispatch(effProcessEvents, 0, 0, list);
        }
        for (int c = 0; c < outputs; ++c)
            std::fill(outBuffers[c].begin(), outBuffers[c].end(), 0.0f);
        if (replacing)
            e->processReplacing(e, inPtrs.data(), outPtrs.data(), frames);
        else
            e->process(e, inPtrs.data(), outPtrs.data(), frames);
        host_.setProcessing(false);
        if (afterBlock_) afterBlock_(start, frames, outPtrs.data());

        for (int c = 0; c < outputs; ++c) {
            for (int i = 0; i < frames; ++i) {
                const float v = outBuffers[c][i];
                interleaved[static_cast<size_t>(i) * outputs + c] = v;
                if (std::isnan(v)) {
                    ++nans[c];
                    peak[c] = INFINITY;
                    continue;
                }
                peak[c] = std::max(peak[c], std::fabs(static_cast<double>(v)));
                sumSquares[c] += static_cast<double>(v) * v;
            }
        }
        if (sf_writef_float(file, interleaved.data(), frames) != frames) {
            writeFailed = true;
            break;
        }
        if (showProgress) {
            const int64_t percent = (start + frames) * 100 / totalFrames;
            if (percent != lastShown) {
                progress(static_cast<double>(start + frames) / totalFrames);
                lastShown = percent;
            }
        }
    }
    if (showProgress) std::fprintf(stderr, "\n");
    host_.setPlaying(false);
    host_.suspend();
    const int closeStatus = sf_close(file);
    if (writeFailed || closeStatus != 0) {
        *error = "writing " + path + " failed";
        return false;
    }

    result_.channels = outputs;
    result_.sampleRate = info.samplerate;
    result_.block = block;
    result_.frames = totalFrames;
    result_.peak = peak;
    result_.nanSamples = nans;
    result_.rms.resize(outputs);
    for (int c = 0; c < outputs; ++c) {
        result_.rms[c] = totalFrames > 0 ? std::sqrt(sumSquares[c] / static_cast<double>(totalFrames)) : 0.0;
    }
    return true;
}

bool Renderer::silent() const {
    for (double p : result_.peak) {
        if (p > kSilencePeak) return false;
    }
    return true;
}

void Renderer::printSummary(const std::string& path, std::FILE* out) const {
    const Result& r = result_;
    const double seconds = r.sampleRate > 0 ? static_cast<double>(r.frames) / r.sampleRate : 0.0;
    std::fprintf(out, "wrote %s: %d channel%s, %d Hz, %.3f s (%lld frames), block %d\n", path.c_str(),
                 r.channels, r.channels == 1 ? "" : "s", r.sampleRate, seconds,
                 static_cast<long long>(r.frames), r.block);
    for (int c = 0; c < r.channels; ++c) {
        std::fprintf(out, "channel %d: peak %.6f (%.1f dBFS), rms %.6f (%.1f dBFS)\n", c + 1, r.peak[c],
                     decibels(r.peak[c]), r.rms[c], decibels(r.rms[c]));
    }
}

std::vector<MidiFileEvent> Renderer::builtInPhrase() {
    std::vector<MidiFileEvent> events;
    auto add = [&](double t, uint8_t status, uint8_t a, uint8_t b) {
        MidiFileEvent e;
        e.seconds = t;
        e.data[0] = status;
        e.data[1] = a;
        e.data[2] = b;
        e.length = 3;
        events.push_back(e);
    };
    const uint8_t run[] = {60, 64, 67, 72};
    for (int i = 0; i < 4; ++i) {
        add(0.25 * i, 0x90, run[i], 100);
        add(0.25 * i + 0.2, 0x80, run[i], 64);
    }
    for (uint8_t note : {60, 64, 67, 71}) {
        add(1.0, 0x90, note, 90);
        add(2.0, 0x80, note, 64);
    }
    add(2.2, 0x90, 57, 110);  // held note
    for (int i = 0; i <= 40; ++i) {
        // Bend up two thirds of the range and back over 1.2 s.
        const double shape = std::sin(M_PI * i / 40.0);
        const int bend = 8192 + static_cast<int>(shape * 5000.0);
        add(2.6 + 0.03 * i, 0xE0, static_cast<uint8_t>(bend & 0x7F),
            static_cast<uint8_t>((bend >> 7) & 0x7F));
    }
    for (int i = 0; i <= 20; ++i)
        add(3.8 + 0.04 * i, 0xB0, 1, static_cast<uint8_t>(i * 6));  // mod wheel
    add(4.7, 0xB0, 1, 0);
    add(4.8, 0x80, 57, 64);
    return events;
}
