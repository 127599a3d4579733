#pragma once
// The stress run of vsthost: a hostile host in the manner of the strictest plug-in validators.
// Every opcode with hostile arguments, parameter values far outside 0..1 (NaN, infinities) from
// several threads while the host thread renders, changing block sizes, sample rates set between
// suspend and resume (real and absurd ones), hostile MIDI, chunk round trips and random chunks,
// the editor opened and closed where there is one. Each block's outputs are checked: a sample that
// is not finite, or that the plug-in left unwritten, is a failure.
//
// A run alternates between hostile stretches and stretches within the VST contract (values 0..1,
// rates 8000..384000); before a contract stretch every parameter is set in range and the plug-in
// suspended and resumed (the heal). So a failure is told apart by when it happens: within the contract on an
// instance that never saw a hostile value, after a hostile value or rate, or lasting past the heal.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/vst/VstAbi.h"

class PluginHost;

// Where a run's choices come from: a seeded generator (the stress command) or a fuzzer's bytes.
class Choices {
public:
    virtual ~Choices() = default;
    virtual uint32_t next() = 0;
    virtual bool exhausted() const { return false; }

    uint32_t below(uint32_t n) { return n == 0 ? 0 : next() % n; }
    bool oneIn(uint32_t n) { return below(n) == 0; }
    float unit() { return static_cast<float>(next() >> 8) / static_cast<float>(1u << 24); }
    // A parameter value: within 0..1, or (hostile) one far outside it.
    float value(bool hostile);
    // Any 32-bit integer, weighted towards the edges.
    int32_t hostileInt();
};

class SeededChoices : public Choices {
public:
    explicit SeededChoices(uint64_t seed) : state_(seed) {}
    uint32_t next() override;

private:
    uint64_t state_;
};

// Four bytes per choice; 0 once the bytes run out.
class ByteChoices : public Choices {
public:
    ByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t next() override;
    bool exhausted() const override { return pos_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The checks a run makes, by name.
enum class Check {
    NonFinite,  // within the contract, on an instance that never saw a hostile value
    Unwritten,
    NonFiniteAfterValue,  // after a hostile parameter value
    UnwrittenAfterValue,
    NonFiniteAfterRate,  // after an absurd sample rate
    UnwrittenAfterRate,
    LastingDamage,   // not finite or unwritten after the heal
    ChunkRoundTrip,  // a chunk set back does not give the same chunk
    TextOverrun,     // a text answer not ended within its buffer
    Hang,
    kCount
};
const char* checkName(Check check);
// The check of that name; false when there is none.
bool checkByName(const std::string& name, Check* check);

// What a run tried and what failed; shared by all its threads.
class StressReport {
public:
    enum Counter {
        Blocks,
        Frames,
        ParameterSets,
        HostileParameterSets,
        MidiEvents,
        HostileMidiEvents,
        Opcodes,
        RateChanges,
        AbsurdRates,
        ChunkRoundTrips,
        RandomChunks,
        EditorOpens,
        Heals,
        kCounters
    };
    void count(Counter c, uint64_t n = 1) { counters_[c].fetch_add(n, std::memory_order_relaxed); }
    uint64_t counter(Counter c) const { return counters_[c].load(std::memory_order_relaxed); }
    void fail(Check check, const std::string& example);
    uint64_t failures(Check check) const;
    // The summary; true when no check failed that is not in expected.
    bool print(std::FILE* out, const std::vector<Check>& expected) const;

private:
    std::atomic<uint64_t> counters_[kCounters] = {};
    mutable std::mutex mutex_;
    uint64_t failures_[static_cast<int>(Check::kCount)] = {};
    std::string examples_[static_cast<int>(Check::kCount)];
};

// One loaded plug-in under stress. step() is the host's own thread (dispatcher, MIDI, render);
// automate() may run on any number of other threads at the same time.
class StressInstance {
public:
    static constexpr int kMaxBlock = 4096;
    static constexpr int kMaxEvents = 5000;

    StressInstance(PluginHost& host, StressReport& report, int id, int maxBlock = kMaxBlock);
    ~StressInstance();
    StressInstance(const StressInstance&) = delete;
    StressInstance& operator=(const StressInstance&) = delete;

    // Sets a first rate and block size (suspended) and resumes.
    void start(Choices& choices);
    void step(Choices& choices);
    void automate(Choices& choices);
    // What the coming stretch may do beyond the contract. Hostile values and absurd rates get
    // stretches of their own (and some of both), so a failure names its cause. Going back to the
    // contract heals: every parameter in range, a real rate, suspend and resume. Host thread only.
    enum class Stretch { Contract, HostileValues, AbsurdRates, Both };
    void setStretch(Stretch stretch, Choices& choices);
    uint64_t steps() const { return steps_.load(std::memory_order_relaxed); }
    const char* lastAction() const { return lastAction_.load(); }

private:
    void render(Choices& c);
    void sendMidi(Choices& c);
    void hostileOpcode(Choices& c);
    void changeRate(Choices& c);
    void chunks(Choices& c);
    void texts(Choices& c);
    void programs(Choices& c);
    void editor(Choices& c);
    void setParameter(Choices& c);
    void checkOutputs(int frames);
    void checkText(const char* what, VstInt32 index);
    void action(const char* name);

    PluginHost& host_;
    AEffect* effect_;
    StressReport& report_;
    int id_;
    int maxBlock_;
    int declaredBlock_ = 512;
    float rate_ = 44100.0f;
    int channelsIn_, channelsOut_;
    std::vector<std::vector<float>> inputs_, outputs_;
    std::vector<float*> inputPointers_, outputPointers_;
    std::vector<VstMidiEvent> midi_;
    std::vector<VstMidiSysexEvent> sysex_;
    std::vector<char> sysexData_;
    std::vector<unsigned char> eventList_;
    std::vector<unsigned char> scratch_;
    std::vector<char> chunkCopy_;

    std::atomic<bool> hostileValues_{false};
    bool absurdRates_ = false;
    std::atomic<int> automating_{0};
    // Automation bursts share it; a chunk round trip holds it alone, since a value automated between
    // its set and its get would differ by right.
    std::shared_mutex automationGate_;
    // Set before a hostile call, so a block that hears of it also sees the mark.
    std::atomic<bool> hostileValueSeen_{false};
    std::atomic<bool> hostileRateSeen_{false};
    std::atomic<int32_t> lastHostileIndex_{-1};
    std::atomic<float> lastHostileValue_{0.0f};
    float lastHostileRate_ = 0.0f;
    // Every parameter was set in range after a hostile value or rate.
    bool healed_ = false;
    std::atomic<uint64_t> steps_{0};
    std::atomic<const char*> lastAction_{"start"};
    // The editor's parent window, on a connection of this instance's host thread.
    struct _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    bool triedDisplay_ = false;
};

struct StressOptions {
    double seconds = 10.0;
    uint64_t seed = 1;
    int instances = 2;
    int automationThreads = 2;
    // Seconds without progress that count as a hang (generous: a shared machine under a sanitizer is slow).
    double hangSeconds = 60.0;
    std::vector<Check> expected;
};

// Loads the plug-in options.instances times and runs them all until the time is up; prints the
// summary to out. The exit status: 0 when no check failed but the expected ones.
int runStress(const std::string& path, const StressOptions& options, std::FILE* out);
