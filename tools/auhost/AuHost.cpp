#include "tools/auhost/AuHost.h"

#include <dlfcn.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "platform/cf/CFPropertyList.h"

namespace {

std::string fourCCText(OSType code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

std::string statusText(const char* what, OSStatus status) {
    return std::string(what) + " failed with status " + std::to_string(status);
}

}  // namespace

AuHost::AuHost() {
    context_.mainLoop = &loop_;
    context_.parameterChanged = parameterChanged;
    context_.userData = this;
}

AuHost::~AuHost() {
    close();
    if (library_) dlclose(library_);
}

bool AuHost::load(const std::string& path, std::string* error) {
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        *error = std::string("cannot load ") + path + ": " + dlerror();
        return false;
    }
    unitEntry_ = reinterpret_cast<ComponentEntryProc>(dlsym(library_, "CVST2AUPluginEntry"));
    viewEntry_ = reinterpret_cast<ComponentEntryProc>(dlsym(library_, "CVST2AUViewEntry"));
    if (!unitEntry_) {
        *error = path + " has no CVST2AUPluginEntry";
        return false;
    }
    return true;
}

void AuHost::useEntries(ComponentEntryProc unitEntry, ComponentEntryProc viewEntry) {
    unitEntry_ = unitEntry;
    viewEntry_ = viewEntry;
}

bool AuHost::open(std::string* error) {
    if (unit_) return true;
    const OSStatus status = OpenComponentInstance(unitEntry_, kUnitDescription, &context_, &unit_);
    if (status != noErr) {
        *error = statusText("opening the unit", status);
        return false;
    }
    return true;
}

void AuHost::close() {
    if (!unit_) return;
    CloseComponent(unit_);
    unit_ = nullptr;
}

void AuHost::parameterChanged(void* host, const AudioUnitParameter* parameter,
                              AudioUnitParameterValue value) {
    static_cast<AuHost*>(host)->notices_.push_back(Notice{parameter->mParameterID, value});
}

std::vector<AuHost::Notice> AuHost::takeNotices() {
    std::vector<Notice> taken;
    taken.swap(notices_);
    return taken;
}

OSStatus AuHost::beatAndTempo(void* data, double* beat, double* tempo) {
    const auto* host = static_cast<AuHost*>(data);
    if (host->transport_.failTempo) return -1;
    if (tempo) *tempo = host->transport_.tempo;
    if (beat) *beat = host->renderedSeconds_ * host->transport_.tempo / 60.0;
    return noErr;
}

OSStatus AuHost::musicalTime(void* data, uint32_t* toNextBeat, float* numerator, uint32_t* denominator,
                             double* downBeat) {
    const auto* host = static_cast<AuHost*>(data);
    if (toNextBeat) *toNextBeat = 0;
    if (numerator) *numerator = host->transport_.timeSigNumerator;
    if (denominator) *denominator = host->transport_.timeSigDenominator;
    if (downBeat) *downBeat = 0.0;
    return noErr;
}

OSStatus AuHost::setTransport(const Transport& transport) {
    transport_ = transport;
    HostCallbackInfo info{};
    if (transport.callbacks) info = HostCallbackInfo{this, beatAndTempo, musicalTime};
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_HostCallbacks, kAudioUnitScope_Global, 0, &info,
                                sizeof info);
}

OSStatus AuHost::setSampleRate(double rate) {
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate,
                                sizeof rate);
}

OSStatus AuHost::setMaximumFrames(uint32_t frames) {
    return AudioUnitSetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0,
                                &frames, sizeof frames);
}

OSStatus AuHost::initialize() {
    return AudioUnitInitialize(unit_);
}

std::string AuHost::describe() {
    std::ostringstream out;
    out << "component: '" << fourCCText(kUnitDescription.componentType) << "' '"
        << fourCCText(kUnitDescription.componentSubType) << "' '"
        << fourCCText(kUnitDescription.componentManufacturer) << "'\n";
    out << "view entry: " << (viewEntry_ ? "CVST2AUViewEntry" : "none") << "\n";
    for (AudioUnitScope scope : {kAudioUnitScope_Input, kAudioUnitScope_Output}) {
        uint32_t count = 0;
        uint32_t size = sizeof count;
        AudioUnitGetProperty(unit_, kAudioUnitProperty_ElementCount, scope, 0, &count, &size);
        out << (scope == kAudioUnitScope_Input ? "input" : "output") << " elements: " << count << "\n";
    }
    AudioStreamBasicDescription format{};
    uint32_t size = sizeof format;
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                             &size) == noErr)
        out << "output format: '" << fourCCText(format.mFormatID) << "' flags " << format.mFormatFlags << ", "
            << format.mChannelsPerFrame << " channels, " << format.mBitsPerChannel << " bits, "
            << format.mSampleRate << " Hz\n";
    uint32_t frames = 0;
    size = sizeof frames;
    AudioUnitGetProperty(unit_, kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global, 0, &frames,
                         &size);
    out << "maximum frames per slice: " << frames << "\n";
    double seconds = 0;
    size = sizeof seconds;
    AudioUnitGetProperty(unit_, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &seconds, &size);
    out << "latency: " << seconds << " s\n";
    size = sizeof seconds;
    AudioUnitGetProperty(unit_, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &seconds, &size);
    out << "tail: " << seconds << " s\n";

    uint32_t listSize = 0;
    AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, &listSize,
                             nullptr);
    std::vector<AudioUnitParameterID> ids(listSize / sizeof(AudioUnitParameterID));
    AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(),
                         &listSize);
    out << "parameters: " << ids.size() << "\n";
    for (AudioUnitParameterID id : ids) {
        AudioUnitParameterInfo info{};
        size = sizeof info;
        AudioUnitGetProperty(unit_, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, id, &info,
                             &size);
        float value = 0;
        AudioUnitGetParameter(unit_, id, kAudioUnitScope_Global, 0, &value);
        char line[160];
        std::snprintf(line, sizeof line, "  %3u %-24s %.6g (%.6g to %.6g, flags 0x%08X)\n", id,
                      cf::stringText(info.cfNameString).c_str(), value, info.minValue, info.maxValue,
                      info.flags);
        out << line;
    }
    CFArrayRef presets = nullptr;
    size = sizeof presets;
    if (AudioUnitGetProperty(unit_, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets,
                             &size) == noErr) {
        out << "factory presets: " << CFArrayGetCount(presets) << "\n";
        for (CFIndex i = 0; i < CFArrayGetCount(presets); ++i) {
            const auto* preset = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, i));
            out << "  " << preset->presetNumber << " \"" << cf::stringText(preset->presetName) << "\"\n";
        }
        CFRelease(presets);
    }
    uint32_t viewsSize = 0;
    if (AudioUnitGetPropertyInfo(unit_, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                                 &viewsSize, nullptr) == noErr) {
        std::vector<ComponentDescription> views(viewsSize / sizeof(ComponentDescription));
        AudioUnitGetProperty(unit_, kAudioUnitProperty_GetUIComponentList, kAudioUnitScope_Global, 0,
                             views.data(), &viewsSize);
        for (const ComponentDescription& v : views)
            out << "view component: '" << fourCCText(v.componentType) << "' '"
                << fourCCText(v.componentSubType) << "' '" << fourCCText(v.componentManufacturer) << "'\n";
    }
    return out.str();
}

OSStatus AuHost::renderBlock(double sampleTime, uint32_t frames, float* left, float* right) {
    AudioTimeStamp stamp{};
    stamp.mSampleTime = sampleTime;
    stamp.mHostTime = hostTime_;
    stamp.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
    hostTime_ += frames;
    AudioBufferList list{};
    list.mNumberBuffers = 2;
    list.mBuffers[0] = AudioBuffer{1, frames * uint32_t(sizeof(float)), left};
    list.mBuffers[1] = AudioBuffer{1, frames * uint32_t(sizeof(float)), right};
    AudioUnitRenderActionFlags flags = 0;
    return AudioUnitRender(unit_, &flags, &stamp, 0, frames, &list);
}

bool AuHost::render(const MidiFile& song, int64_t frames, uint32_t block, const std::string& path,
                    RenderResult* result, std::string* error) {
    double rate = 44100.0;
    uint32_t size = sizeof rate;
    AudioUnitGetProperty(unit_, kAudioUnitProperty_SampleRate, kAudioUnitScope_Output, 0, &rate, &size);
    if (frames < 0) frames = static_cast<int64_t>(std::ceil((song.lengthSeconds() + 1.0) * rate));
    SNDFILE* file = nullptr;
    if (!path.empty()) {
        SF_INFO info{};
        info.samplerate = static_cast<int>(std::lround(rate));
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file) {
            *error = "cannot write " + path + ": " + sf_strerror(nullptr);
            return false;
        }
    }
    std::vector<float> left(block), right(block), interleaved(size_t(block) * 2);
    RenderResult measured;
    double sums[2] = {0, 0};
    const auto& events = song.events();
    size_t next = 0;
    bool ok = true;
    for (int64_t at = 0; at < frames && ok; at += block) {
        const auto count = static_cast<uint32_t>(std::min<int64_t>(block, frames - at));
        for (; next < events.size(); ++next) {
            const auto frame = static_cast<int64_t>(std::floor(events[next].seconds * rate + 0.5));
            if (frame >= at + count) break;
            const MidiFileEvent& e = events[next];
            MusicDeviceMIDIEvent(unit_, e.data[0], e.length > 1 ? e.data[1] : 0, e.length > 2 ? e.data[2] : 0,
                                 static_cast<uint32_t>(std::max<int64_t>(frame - at, 0)));
        }
        const OSStatus status = renderBlock(static_cast<double>(at), count, left.data(), right.data());
        if (status != noErr) {
            *error = statusText("render", status);
            ok = false;
            break;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const float* channels[2] = {left.data(), right.data()};
            for (int c = 0; c < 2; ++c) {
                const double v = channels[c][i];
                measured.peak[c] = std::max(measured.peak[c], std::fabs(v));
                sums[c] += v * v;
                interleaved[size_t(i) * 2 + c] = channels[c][i];
            }
        }
        if (file && sf_writef_float(file, interleaved.data(), count) != count) {
            *error = "cannot write " + path;
            ok = false;
        }
        renderedSeconds_ += count / rate;
        loop_.run(count / rate);
        measured.frames += count;
    }
    if (file) sf_close(file);
    for (int c = 0; c < 2; ++c)
        measured.rms[c] = measured.frames ? std::sqrt(sums[c] / measured.frames) : 0.0;
    if (result) *result = measured;
    return ok;
}

bool AuHost::saveState(const std::string& path, std::string* error) {
    CFPropertyListRef state = nullptr;
    uint32_t size = sizeof state;
    const OSStatus status =
        AudioUnitGetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
    if (status != noErr || !state) {
        *error = statusText("reading the state", status);
        return false;
    }
    const bool written = cf::writePropertyListFile(state, path);
    CFRelease(state);
    if (!written) *error = "cannot write " + path;
    return written;
}

bool AuHost::loadState(const std::string& path, std::string* error) {
    CFPropertyListRef state = cf::readPropertyListFile(path);
    if (!state) {
        *error = path + " is not a readable property list";
        return false;
    }
    const OSStatus status = AudioUnitSetProperty(unit_, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                                 0, &state, sizeof state);
    CFRelease(state);
    if (status != noErr) *error = statusText("restoring the state", status);
    return status == noErr;
}
