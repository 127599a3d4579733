#include "tools/vsthost/Stress.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include "tools/vsthost/PluginHost.h"

#include <X11/Xlib.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STRESS_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(STRESS_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// What every output sample holds before a block: a NaN no arithmetic produces.
constexpr uint32_t kUnwrittenBits = 0x7FA5A5A5u;
// Text answers are read through a buffer of this size; an answer must end well inside it.
constexpr size_t kTextBuffer = 1024;
constexpr size_t kTextLimit = 256;
constexpr size_t kScratch = 1 << 16;
constexpr size_t kMaxChunk = 64u << 20;

const char* const kCheckNames[] = {
    "nonfinite-output",
    "unwritten-output",
    "nonfinite-after-hostile-value",
    "unwritten-after-hostile-value",
    "nonfinite-after-absurd-rate",
    "unwritten-after-absurd-rate",
    "lasting-damage",
    "chunk-round-trip",
    "text-overrun",
    "hang",
};
static_assert(std::size(kCheckNames) == static_cast<size_t>(Check::kCount));

bool isUnwritten(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits == kUnwrittenBits;
}

float unwrittenSample() {
    float v;
    std::memcpy(&v, &kUnwrittenBits, 4);
    return v;
}

bool inContract(float value) {
    return value >= 0.0f && value <= 1.0f;
}

std::string describe(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// The action each thread is in, for a crash report.
thread_local const char* gAction = "start";

void crashHandler(int sig) {
    char text[160];
    const int n = std::snprintf(text, sizeof text, "\nstress: crash (signal %d) during %s\n", sig, gAction);
    if (n > 0) (void)!::write(2, text, static_cast<size_t>(n));
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

// ---- Choices ----

float Choices::value(bool hostile) {
    if (!hostile || oneIn(3)) {
        switch (below(8)) {
            case 0:
                return 0.0f;
            case 1:
                return 1.0f;
            default:
                return unit();
        }
    }
    static const float kHostile[] = {
        kNaN,       kInf,   -kInf,   FLT_MAX,  -FLT_MAX,
        1e30f,      -1e30f, -1.0f,   2.0f,     1e6f,
        -1e6f,      100.0f, FLT_MIN, -FLT_MIN, std::numeric_limits<float>::denorm_min(),
        1.0000001f, -1e-7f};
    if (oneIn(6)) {
        const uint32_t bits = next();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    return kHostile[below(std::size(kHostile))];
}

int32_t Choices::hostileInt() {
    static const int32_t kEdges[] = {0,           -1,  1,   INT_MIN, INT_MAX, INT_MAX - 1,
                                     INT_MIN + 1, 255, 256, 65536,   -65536};
    if (oneIn(3)) return static_cast<int32_t>(next());
    return kEdges[below(std::size(kEdges))];
}

uint32_t SeededChoices::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

uint32_t ByteChoices::next() {
    uint32_t v = 0;
    for (int i = 0; i < 4 && pos_ < size_; ++i)
        v |= static_cast<uint32_t>(data_[pos_++]) << (8 * i);
    return v;
}

// ---- Checks and report ----

const char* checkName(Check check) {
    return kCheckNames[static_cast<int>(check)];
}

bool checkByName(const std::string& name, Check* check) {
    for (int i = 0; i < static_cast<int>(Check::kCount); ++i) {
        if (name == kCheckNames[i]) {
            *check = static_cast<Check>(i);
            return true;
        }
    }
    return false;
}

void StressReport::fail(Check check, const std::string& example) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int i = static_cast<int>(check);
    if (failures_[i]++ == 0) examples_[i] = example;
}

uint64_t StressReport::failures(Check check) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failures_[static_cast<int>(check)];
}

bool StressReport::print(std::FILE* out, const std::vector<Check>& expected) const {
    auto c = [this](Counter k) { return static_cast<unsigned long long>(counter(k)); };
    std::fprintf(out, "tried:\n");
    std::fprintf(out, "  blocks             %llu (1 to %d frames, %llu frames in all)\n", c(Blocks),
                 StressInstance::kMaxBlock, c(Frames));
    std::fprintf(out, "  parameter sets     %llu (%llu hostile: NaN, infinities, huge, negative, denormal)\n",
                 c(ParameterSets), c(HostileParameterSets));
    std::fprintf(out,
                 "  MIDI events        %llu (%llu hostile: running status, truncated and oversized, huge and "
                 "negative deltas, sysex, unknown types)\n",
                 c(MidiEvents), c(HostileMidiEvents));
    std::fprintf(out, "  hostile opcodes    %llu\n", c(Opcodes));
    std::fprintf(out, "  rate changes       %llu (%llu absurd)\n", c(RateChanges), c(AbsurdRates));
    std::fprintf(out, "  chunk round trips  %llu, random chunks %llu\n", c(ChunkRoundTrips), c(RandomChunks));
    std::fprintf(out, "  editor opens       %llu%s\n", c(EditorOpens),
                 std::getenv("DISPLAY") ? "" : " (no display)");
    std::fprintf(out, "  heals              %llu\n", c(Heals));
    std::fprintf(out, "checks:\n");
    bool ok = true;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < static_cast<int>(Check::kCount); ++i) {
        const bool isExpected =
            std::find(expected.begin(), expected.end(), static_cast<Check>(i)) != expected.end();
        const unsigned long long n = failures_[i];
        if (n == 0) {
            std::fprintf(out, "  %-30s ok%s\n", kCheckNames[i],
                         isExpected ? " (expected to fail, did not)" : "");
            continue;
        }
        ok = ok && isExpected;
        std::fprintf(out, "  %-30s FAILED %llu times%s: %s\n", kCheckNames[i], n,
                     isExpected ? " (expected today)" : "", examples_[i].c_str());
    }
    std::fprintf(out, "result: %s\n", ok ? "PASS" : "FAIL");
    return ok;
}

// ---- One instance ----

StressInstance::StressInstance(PluginHost& host, StressReport& report, int id, int maxBlock)
    : host_(host),
      effect_(host.effect()),
      report_(report),
      id_(id),
      maxBlock_(std::clamp(maxBlock, 1, kMaxBlock)) {
    channelsIn_ = std::clamp(effect_->numInputs, 0, 64);
    channelsOut_ = std::clamp(effect_->numOutputs, 0, 64);
    inputs_.assign(std::max(channelsIn_, 1), std::vector<float>(kMaxBlock, 0.0f));
    outputs_.assign(std::max(channelsOut_, 1), std::vector<float>(kMaxBlock, 0.0f));
    for (auto& v : inputs_)
        inputPointers_.push_back(v.data());
    for (auto& v : outputs_)
        outputPointers_.push_back(v.data());
    midi_.resize(kMaxEvents);
    sysex_.resize(kMaxEvents);
    sysexData_.resize(4096);
    eventList_.assign(sizeof(VstEvents) + kMaxEvents * sizeof(VstEvent*), 0);
    scratch_.assign(kScratch, 0);
}

StressInstance::~StressInstance() {
    if (display_) {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
}

void StressInstance::start(Choices& c) {
    declaredBlock_ = maxBlock_;
    host_.suspend();
    host_.setup(rate_, declaredBlock_);
    host_.resume();
}

void StressInstance::action(const char* name) {
    lastAction_.store(name);
    gAction = name;
}

void StressInstance::step(Choices& c) {
    const uint32_t r = c.below(100);
    if (r < 45)
        render(c);
    else if (r < 60)
        sendMidi(c);
    else if (r < 72) {
        action("setParameter");
        setParameter(c);
    } else if (r < 80)
        hostileOpcode(c);
    else if (r < 85)
        texts(c);
    else if (r < 88)
        changeRate(c);
    else if (r < 91)
        chunks(c);
    else if (r < 93)
        programs(c);
    else if (r < 94)
        editor(c);
    else {
        action("suspend and resume");
        host_.suspend();
        host_.resume();
    }
    steps_.fetch_add(1, std::memory_order_relaxed);
}

void StressInstance::render(Choices& c) {
    action("render");
    int frames;
    switch (c.below(6)) {
        case 0:
            frames = 1;
            break;
        case 1:
            frames = declaredBlock_;
            break;
        case 2:
            frames = 1 << c.below(13);
            break;
        default:
            frames = 1 + static_cast<int>(c.below(static_cast<uint32_t>(declaredBlock_)));
    }
    frames = std::clamp(frames, 1, declaredBlock_);
    const float unwritten = unwrittenSample();
    for (int ch = 0; ch < channelsOut_; ++ch)
        std::fill_n(outputs_[ch].data(), frames, unwritten);
    if ((effect_->flags & effFlagsCanReplacing) && effect_->processReplacing) {
        effect_->processReplacing(effect_, inputPointers_.data(), outputPointers_.data(), frames);
    } else if (effect_->process) {
        for (int ch = 0; ch < channelsOut_; ++ch)
            std::fill_n(outputs_[ch].data(), frames, 0.0f);
        effect_->process(effect_, inputPointers_.data(), outputPointers_.data(), frames);
    }
    report_.count(StressReport::Blocks);
    report_.count(StressReport::Frames, static_cast<uint64_t>(frames));
    checkOutputs(frames);
}

void StressInstance::checkOutputs(int frames) {
    int badChannel = -1, badIndex = -1;
    bool unwrittenFound = false, nonFiniteFound = false;
    float badValue = 0.0f;
    for (int ch = 0; ch < channelsOut_; ++ch) {
        const float* out = outputs_[ch].data();
        for (int i = 0; i < frames; ++i) {
            const bool unwritten = isUnwritten(out[i]);
            if (!unwritten && std::isfinite(out[i])) continue;
            if (badChannel < 0) {
                badChannel = ch;
                badIndex = i;
                badValue = out[i];
            }
            (unwritten ? unwrittenFound : nonFiniteFound) = true;
        }
    }
    if (badChannel < 0) return;
    const bool valueSeen = hostileValueSeen_.load();
    const bool rateSeen = hostileRateSeen_.load();
    std::string example = "instance " + std::to_string(id_) + ", block of " + std::to_string(frames) +
                          " frames at " + describe(rate_) + " Hz: channel " + std::to_string(badChannel) +
                          " sample " + std::to_string(badIndex) + " is " +
                          (isUnwritten(badValue) ? std::string("unwritten") : describe(badValue));
    Check nonFinite = Check::NonFinite, unwritten = Check::Unwritten;
    // A failure after both goes to the values, the commoner cause; the rate checks see rates alone.
    if (valueSeen) {
        nonFinite = Check::NonFiniteAfterValue;
        unwritten = Check::UnwrittenAfterValue;
        example += " (since parameter " + std::to_string(lastHostileIndex_.load()) + " = " +
                   describe(lastHostileValue_.load()) + " was set";
        example += rateSeen ? ", and rate " + describe(lastHostileRate_) + ")" : ")";
    } else if (rateSeen) {
        nonFinite = Check::NonFiniteAfterRate;
        unwritten = Check::UnwrittenAfterRate;
        example += " (since rate " + describe(lastHostileRate_) + " was set)";
    } else if (healed_) {
        nonFinite = unwritten = Check::LastingDamage;
        example += " (after every parameter was set in range, suspend and resume)";
    }
    if (nonFiniteFound) report_.fail(nonFinite, example);
    if (unwrittenFound && !(unwritten == nonFinite && nonFiniteFound)) report_.fail(unwritten, example);
}

void StressInstance::sendMidi(Choices& c) {
    action("MIDI events");
    int n = static_cast<int>(c.below(8));
    if (c.oneIn(20)) n = 1000 + static_cast<int>(c.below(kMaxEvents - 1000));
    auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
    auto** slots = reinterpret_cast<VstEvent**>(eventList_.data() + offsetof(VstEvents, events));
    uint64_t hostile = 0;
    for (int k = 0; k < n; ++k) {
        VstInt32 delta = static_cast<VstInt32>(c.below(static_cast<uint32_t>(declaredBlock_)));
        bool bad = false;
        if (c.oneIn(6)) {
            delta = c.hostileInt();
            bad = true;
        }
        if (c.oneIn(10)) {
            VstMidiSysexEvent& e = sysex_[k];
            e = {};
            e.type = kVstSysExType;
            e.byteSize = sizeof e;
            e.deltaFrames = delta;
            e.dumpBytes = static_cast<VstInt32>(c.below(static_cast<uint32_t>(sysexData_.size())));
            for (VstInt32 i = 0; i < e.dumpBytes; ++i)
                sysexData_[i] = static_cast<char>(c.next());
            if (e.dumpBytes > 0) {
                sysexData_[0] = static_cast<char>(0xF0);
                sysexData_[e.dumpBytes - 1] = static_cast<char>(0xF7);
            }
            e.sysexDump = sysexData_.data();
            if (c.oneIn(4)) {
                e.dumpBytes = 0;
                e.sysexDump = nullptr;
            }
            slots[k] = reinterpret_cast<VstEvent*>(&e);
            ++hostile;
            continue;
        }
        VstMidiEvent& e = midi_[k];
        e = {};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = delta;
        static const uint8_t kStatus[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
        uint8_t status = static_cast<uint8_t>(kStatus[c.below(std::size(kStatus))] | c.below(16));
        uint8_t d1 = static_cast<uint8_t>(c.below(128)), d2 = static_cast<uint8_t>(c.below(128));
        switch (c.below(12)) {
            case 0:
                status = d1;
                bad = true;
                break;  // running status: a data byte first
            case 1:
                status = static_cast<uint8_t>(0xF0 | c.below(16));
                bad = true;
                break;  // system bytes
            case 2:
                d1 = static_cast<uint8_t>(c.next());
                d2 = static_cast<uint8_t>(c.next());
                bad = true;
                break;
            case 3:
                e.byteSize = c.hostileInt();
                bad = true;
                break;  // truncated or oversized record
            case 4:
                e.type = c.hostileInt();
                bad = true;
                break;
            default:
                break;
        }
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(d1);
        e.midiData[2] = static_cast<char>(d2);
        if (c.oneIn(8)) e.midiData[3] = static_cast<char>(c.next());
        e.noteLength = c.oneIn(8) ? c.hostileInt() : 0;
        e.detune = static_cast<char>(c.next());
        slots[k] = reinterpret_cast<VstEvent*>(&e);
        hostile += bad ? 1 : 0;
    }
    list->numEvents = n;
    list->reserved = 0;
    report_.count(StressReport::MidiEvents, static_cast<uint64_t>(n));
    report_.count(StressReport::HostileMidiEvents, hostile);
    host_.dispatch(effProcessEvents, 0, 0, list);
}

void StressInstance::setParameter(Choices& c) {
    const VstInt32 count = std::max(effect_->numParams, 0);
    const bool hostile = hostileValues_.load();
    VstInt32 index = static_cast<VstInt32>(c.below(static_cast<uint32_t>(std::max(count, 1))));
    if (hostile && c.oneIn(10)) index = c.oneIn(2) ? count : c.hostileInt();
    const float value = c.value(hostile);
    report_.count(StressReport::ParameterSets);
    if (!inContract(value) && index >= 0 && index < count) {
        // Marked before the call, so a block that hears of the value also sees the mark.
        lastHostileIndex_.store(index);
        lastHostileValue_.store(value);
        hostileValueSeen_.store(true);
        report_.count(StressReport::HostileParameterSets);
    }
    effect_->setParameter(effect_, index, value);
    (void)effect_->getParameter(effect_, index);
}

void StressInstance::automate(Choices& c) {
    gAction = "host automation";
    std::shared_lock gate(automationGate_);
    automating_.fetch_add(1);
    const int burst = c.oneIn(50) ? 2000 : 1 + static_cast<int>(c.below(64));
    for (int i = 0; i < burst; ++i)
        setParameter(c);
    automating_.fetch_sub(1);
}

void StressInstance::hostileOpcode(Choices& c) {
    action("hostile opcode");
    VstInt32 opcode = c.oneIn(10) ? c.hostileInt() : static_cast<VstInt32>(c.below(80));
    // These have calls of their own, or take pointers a host never makes up.
    switch (opcode) {
        case effClose:
        case effSetSampleRate:
        case effSetBlockSize:
        case effMainsChanged:
        case effEditOpen:
        case effEditClose:
        case effGetChunk:
        case effSetChunk:
        case effProcessEvents:
        case effSetBlockSizeAndSampleRate:
        case effStartProcess:
        case effStopProcess:
            opcode = effGetVstVersion;
            break;
        default:
            break;
    }
    std::fill(scratch_.begin(), scratch_.end(), 0);
    VstInt32 index = c.oneIn(3) ? c.hostileInt() : static_cast<VstInt32>(c.below(8));
    VstIntPtr value =
        c.oneIn(4) ? static_cast<VstIntPtr>(c.hostileInt()) : static_cast<VstIntPtr>(c.below(4));
    void* ptr = c.oneIn(8) ? nullptr : scratch_.data();
    if (opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement) {
        // Both arguments are arrangement pointers.
        value = reinterpret_cast<VstIntPtr>(scratch_.data() + kScratch / 2);
        ptr = scratch_.data();
    }
    if (opcode == effCanDo && ptr) {
        static const char* const kTexts[] = {
            "receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "offline", "bypass", "",
            "\xff\xfe garbage"};
        std::snprintf(static_cast<char*>(ptr), 64, "%s", kTexts[c.below(std::size(kTexts))]);
    }
    const float opt = c.value(true);
    host_.dispatch(opcode, index, value, ptr, opt);
    report_.count(StressReport::Opcodes);
}

void StressInstance::checkText(const char* what, VstInt32 index) {
    const unsigned char* text = scratch_.data();
    if (text[0] == 0xCC) return;  // no answer
    const void* end = std::memchr(text, 0, kTextLimit);
    bool overrun = end == nullptr;
    for (size_t i = kTextLimit; i < kTextBuffer && !overrun; ++i)
        overrun = text[i] != 0xCC;
    if (overrun)
        report_.fail(Check::TextOverrun, std::string(what) + " of index " + std::to_string(index) +
                                             " is not ended within " + std::to_string(kTextLimit) + " bytes");
}

void StressInstance::texts(Choices& c) {
    action("text answers");
    static const VstInt32 kOpcodes[] = {effGetParamName,     effGetParamLabel,        effGetParamDisplay,
                                        effGetProgramName,   effGetEffectName,        effGetVendorString,
                                        effGetProductString, effGetProgramNameIndexed};
    static const char* const kNames[] = {"parameter name", "parameter label",     "parameter display",
                                         "program name",   "effect name",         "vendor string",
                                         "product string", "indexed program name"};
    const size_t which = c.below(std::size(kOpcodes));
    VstInt32 index = static_cast<VstInt32>(c.below(static_cast<uint32_t>(std::max(effect_->numParams, 1))));
    if (c.oneIn(4)) index = c.hostileInt();
    const VstIntPtr value = c.oneIn(4) ? c.hostileInt() : 0;
    std::fill(scratch_.begin(), scratch_.begin() + kTextBuffer, 0xCC);
    host_.dispatch(kOpcodes[which], index, value, scratch_.data());
    checkText(kNames[which], index);
    report_.count(StressReport::Opcodes);
}

void StressInstance::changeRate(Choices& c) {
    action("sample rate change");
    static const float kRates[] = {8000,  11025, 16000,  22050,  32000,  44100, 48000,
                                   88200, 96000, 176400, 192000, 352800, 384000};
    static const float kAbsurd[] = {
        0.0f,    -44100.0f, 1.0f, 13.0f, FLT_MIN, std::numeric_limits<float>::denorm_min(),
        7999.0f, 384001.0f, 1e6f, 1e9f,  1.2e9f,  2e9f,
        FLT_MAX, kNaN,      kInf, -kInf};
    host_.suspend();
    float rate = c.oneIn(3) ? 8000.0f + c.unit() * 376000.0f : kRates[c.below(std::size(kRates))];
    if (absurdRates_ && c.oneIn(3)) {
        rate = kAbsurd[c.below(std::size(kAbsurd))];
        lastHostileRate_ = rate;
        hostileRateSeen_.store(true);
        report_.count(StressReport::AbsurdRates);
    }
    if (c.oneIn(2)) {
        static const int kBlocks[] = {1, 2, 32, 64, 100, 128, 256, 512, 1024, 2048, 4096};
        declaredBlock_ = c.oneIn(4) ? 1 + static_cast<int>(c.below(static_cast<uint32_t>(maxBlock_)))
                                    : kBlocks[c.below(std::size(kBlocks))];
        declaredBlock_ = std::clamp(declaredBlock_, 1, maxBlock_);
    }
    rate_ = rate;
    host_.setup(rate, declaredBlock_);
    host_.resume();
    report_.count(StressReport::RateChanges);
}

void StressInstance::chunks(Choices& c) {
    action("chunks");
    const VstInt32 preset = static_cast<VstInt32>(c.below(2));
    if (c.oneIn(3)) {
        // A damaged chunk: random bytes, or the plug-in's own with some of them changed.
        void* data = nullptr;
        const VstIntPtr size = host_.dispatch(effGetChunk, preset, 0, &data);
        if (size > 0 && data && static_cast<size_t>(size) <= kMaxChunk && c.oneIn(2)) {
            chunkCopy_.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
            for (int k = 0; k < 8; ++k)
                chunkCopy_[c.below(static_cast<uint32_t>(size))] = static_cast<char>(c.next());
        } else {
            chunkCopy_.resize(c.below(65536));
            for (char& b : chunkCopy_)
                b = static_cast<char>(c.next());
        }
        host_.dispatch(effSetChunk, preset, static_cast<VstIntPtr>(chunkCopy_.size()),
                       chunkCopy_.empty() ? nullptr : chunkCopy_.data());
        report_.count(StressReport::RandomChunks);
        return;
    }
    std::unique_lock gate(automationGate_);
    void* data = nullptr;
    const VstIntPtr size = host_.dispatch(effGetChunk, preset, 0, &data);
    report_.count(StressReport::ChunkRoundTrips);
    if (size <= 0 || !data) return;
    if (static_cast<size_t>(size) > kMaxChunk) {
        report_.fail(Check::ChunkRoundTrip, "a chunk of " + std::to_string(size) + " bytes");
        return;
    }
    chunkCopy_.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    host_.dispatch(effSetChunk, preset, size, chunkCopy_.data());
    void* again = nullptr;
    const VstIntPtr againSize = host_.dispatch(effGetChunk, preset, 0, &again);
    if (againSize != size || !again || std::memcmp(again, chunkCopy_.data(), chunkCopy_.size()) != 0)
        report_.fail(Check::ChunkRoundTrip, "instance " + std::to_string(id_) + ": a chunk of " +
                                                std::to_string(size) + " bytes set back gives " +
                                                std::to_string(againSize) + " different bytes");
}

void StressInstance::programs(Choices& c) {
    action("programs");
    host_.dispatch(effSetProgram, 0, c.oneIn(3) ? c.hostileInt() : 0);
    std::fill(scratch_.begin(), scratch_.end(), 0);
    const size_t length = c.below(300);
    for (size_t i = 0; i < length; ++i)
        scratch_[i] = static_cast<unsigned char>('A' + c.below(26));
    host_.dispatch(effSetProgramName, 0, 0, scratch_.data());
    std::fill(scratch_.begin(), scratch_.begin() + kTextBuffer, 0xCC);
    host_.dispatch(effGetProgramName, 0, 0, scratch_.data());
    checkText("program name after a long one was set", 0);
    report_.count(StressReport::Opcodes, 3);
}

void StressInstance::editor(Choices& c) {
    if (!(effect_->flags & effFlagsHasEditor)) return;
    // An editor needs a display and a parent window, as a Linux host gives it: an X11 window id.
    if (!display_) {
        if (triedDisplay_) return;
        triedDisplay_ = true;
        if (!std::getenv("DISPLAY") || !(display_ = XOpenDisplay(nullptr))) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow(display_, window_);
        XFlush(display_);
    }
    action("editor");
    ERect* rect = nullptr;
    host_.dispatch(effEditGetRect, 0, 0, &rect);
    if (rect && rect->right > rect->left && rect->bottom > rect->top)
        XResizeWindow(display_, window_, static_cast<unsigned>(rect->right - rect->left),
                      static_cast<unsigned>(rect->bottom - rect->top));
    XFlush(display_);
    host_.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window_)));
    for (uint32_t i = 1 + c.below(4); i > 0; --i) {
        host_.dispatch(effEditIdle);
        // The host's share of the event loop: its window's events are its own.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
        }
    }
    host_.dispatch(effEditClose);
    report_.count(StressReport::EditorOpens);
}

void StressInstance::setStretch(Stretch stretch, Choices& c) {
    if (stretch != Stretch::Contract) {
        hostileValues_.store(stretch == Stretch::HostileValues || stretch == Stretch::Both);
        absurdRates_ = stretch == Stretch::AbsurdRates || stretch == Stretch::Both;
        return;
    }
    action("heal");
    hostileValues_.store(false);
    absurdRates_ = false;
    // No automation call may still carry a hostile value.
    while (automating_.load() != 0)
        std::this_thread::yield();
    for (VstInt32 i = 0; i < effect_->numParams; ++i)
        effect_->setParameter(effect_, i, c.unit());
    host_.suspend();
    rate_ = 44100.0f;
    host_.setup(rate_, declaredBlock_);
    host_.resume();
    const bool valueSeen = hostileValueSeen_.exchange(false);
    const bool rateSeen = hostileRateSeen_.exchange(false);
    healed_ = healed_ || valueSeen || rateSeen;
    report_.count(StressReport::Heals);
}

// ---- The run ----

int runStress(const std::string& path, const StressOptions& options, std::FILE* out) {
    // Under a sanitizer its own report says more.
    if (!kSanitized) {
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            ::signal(sig, crashHandler);
    }
    StressReport report;
    std::vector<std::unique_ptr<PluginHost>> hosts;
    std::vector<std::unique_ptr<StressInstance>> instances;
    for (int i = 0; i < options.instances; ++i) {
        auto host = std::make_unique<PluginHost>();
        std::string error;
        if (!host->load(path, &error)) {
            std::fprintf(stderr, "vsthost: %s\n", error.c_str());
            return 1;
        }
        instances.push_back(std::make_unique<StressInstance>(*host, report, i));
        hosts.push_back(std::move(host));
    }
    std::fprintf(out,
                 "stress %s: %d instances, each 1 host thread and %d automation threads, %g s, seed %llu\n",
                 path.c_str(), options.instances, options.automationThreads, options.seconds,
                 static_cast<unsigned long long>(options.seed));
    std::fflush(out);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
    std::atomic<bool> stop{false};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < options.instances; ++i) {
        StressInstance* instance = instances[i].get();
        const uint64_t base = options.seed * 1000003ull + static_cast<uint64_t>(i) * 7919ull;
        threads.emplace_back([=, &stop, &finished] {
            SeededChoices c(base);
            instance->start(c);
            // Contract, then a hostile stretch of a random kind, and so on.
            using Stretch = StressInstance::Stretch;
            static const Stretch kHostile[] = {Stretch::HostileValues, Stretch::AbsurdRates, Stretch::Both};
            uint64_t untilSwitch = 200 + c.below(400);
            bool hostile = false;
            while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
                instance->step(c);
                if (--untilSwitch == 0) {
                    hostile = !hostile;
                    instance->setStretch(hostile ? kHostile[c.below(3)] : Stretch::Contract, c);
                    untilSwitch = 200 + c.below(400);
                }
            }
            instance->setStretch(Stretch::Contract, c);
            finished.fetch_add(1);
        });
        for (int t = 0; t < options.automationThreads; ++t) {
            threads.emplace_back([=, &stop] {
                SeededChoices c(base + 101ull * static_cast<uint64_t>(t + 1));
                while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
                    instance->automate(c);
                    std::this_thread::sleep_for(std::chrono::microseconds(200 + c.below(800)));
                }
            });
        }
    }

    // The watchdog: a host thread that stops making progress has hung.
    std::vector<uint64_t> seen(instances.size(), 0);
    std::vector<std::chrono::steady_clock::time_point> since(instances.size(),
                                                             std::chrono::steady_clock::now());
    while (finished.load() < options.instances) {
        for (size_t i = 0; i < instances.size(); ++i) {
            const uint64_t steps = instances[i]->steps();
            const auto now = std::chrono::steady_clock::now();
            if (steps != seen[i]) {
                seen[i] = steps;
                since[i] = now;
            } else if (now - since[i] > std::chrono::duration<double>(options.hangSeconds)) {
                report.fail(Check::Hang, "instance " + std::to_string(i) + " made no progress for " +
                                             describe(static_cast<float>(options.hangSeconds)) + " s in " +
                                             instances[i]->lastAction());
                report.print(out, options.expected);
                std::fflush(out);
                ::_exit(1);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop.store(true);
    for (std::thread& t : threads)
        t.join();
    instances.clear();
    for (auto& host : hosts)
        host->unload();
    return report.print(out, options.expected) ? 0 : 1;
}
