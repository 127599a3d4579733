#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/rt/SpinLock.h"
#include "synth/engine/EventQueue.h"
#include "synth/engine/PlayingNote.h"
#include "synth/engine/SynthParameters.h"
#include "synth/engine/UiEventFifo.h"
#include "synth/engine/dsp/CBiquad.h"
#include "synth/engine/dsp/CChorus.h"
#include "synth/engine/dsp/CDrive.h"
#include "synth/engine/dsp/CReverbModel.h"
#include "synth/engine/dsp/CTempoDelay.h"
#include "synth/engine/sound/BreakpointCurve.h"
#include "synth/engine/sound/NoiseScratch.h"
#include "synth/engine/sound/Voice.h"

class DataStream;

// The synth's whole sound state and block loop.
//
// Each section below names the source file that holds it; add members to the
// section they belong to. Threads: process(), the event queue and the values
// the engine renders from belong to the audio thread; getParameter answers any
// thread from the host-visible values; the user-interface side changes values
// through postParameter and sound data under the edit lock.
class SynthEngine {
public:
    // ===================================================================
    // parameter space (SynthEngineParameters.cpp; names and tables in
    // SynthParameters.cpp)
    // ===================================================================
    // 255 float slots: 0..172 are host parameters, 173..254 editor actions
    // that the engine only stores (SynthParameters.h).
    static constexpr int kNumParameters = SynthParameters::kNumParameters;
    static constexpr int kNumHostParameters = SynthParameters::kNumHostParameters;
    static constexpr int kFirstGuiAction = SynthParameters::kFirstGuiAction;
    static constexpr int kMidiLearnSwitch = SynthParameters::kMidiLearnSwitch;
    static constexpr int kNumModTargets = SynthParameters::kNumModTargets;
    static constexpr int kNumModSources = SynthParameters::kNumModSources;
    static constexpr int kNumControllerSources = SynthParameters::kNumControllerSources;
    static constexpr int kFirstControllerSource = SynthParameters::kFirstControllerSource;
    static constexpr size_t kMaxTextLength = SynthParameters::kMaxTextLength;

    // Parameter indices, spelt SynthEngine::Volume and so on.
    using enum SynthParameters::Parameter;

    SynthEngine();
    ~SynthEngine();
    SynthEngine(const SynthEngine&) = delete;
    SynthEngine& operator=(const SynthEngine&) = delete;

    static float defaultValue(int index) { return SynthParameters::defaultValue(index); }

    // Any thread: the host-visible base value when fromBase is true, else the
    // current value. Indices 25..28 answer the slot's own value. Outside
    // 0..254: 0.
    float getParameter(int index, bool fromBase) const;
    // The host-visible base value (the editor's morph pad reads these; it
    // changes them through postParameter); null outside 0..254.
    const std::atomic<float>* baseValuePtr(int index) const;

    static void getParameterName(int index, char* text, size_t size = kMaxTextLength + 1) {
        SynthParameters::name(index, text, size);
    }
    static void getModSourceName(int entry, char* text, size_t size = kMaxTextLength + 1) {
        SynthParameters::modSourceName(entry, text, size);
    }
    static int modTargetParameter(int entry) { return SynthParameters::modTargetParameter(entry); }

    // Changed flags, set when a queued change with the store flag is applied.
    bool isParameterChanged(int index) const;
    void markParameterChanged(int index);
    void clearChangedFlags();

    // Menu steps: int(value * n + 0.001) held to 0..n-1 (NaN gives 0).
    static int valueToStep(float value, int n);
    static float stepToValue(int step, int n);
    // Saturating float-to-int conversion for values that become indices,
    // counts or loop bounds: truncates toward zero, holds to lo..hi, NaN -> lo.
    static int clampToInt(double value, int lo, int hi);

    // Audio thread (or while nothing renders, or under the edit lock): stores
    // value, held to the parameter's range (current, and base with store),
    // publishes it to the host-visible values and applies it to the unit it
    // drives. An index outside 0..254 is ignored.
    void setParameter(int index, float value, bool store);

    // ===================================================================
    // modulation: matrix, LFOs, MIDI learn (SynthEngineModulation.cpp)
    // ===================================================================
    // Rows 1..8 act; the parameters of rows 9 and 10 are stored only.
    static constexpr int kMatrixRows = 8;
    // Capacity the collect functions need: 8 rows, plus one learnt parameter.
    static constexpr int kMaxModulations = kMatrixRows + 1;
    static constexpr int kLfoShapes = 3;
    static constexpr int kLfoTableSize = 1024;
    // Targets whose velocity and key-position values go to the starting note.
    static bool isPerNoteTarget(int parameter);

    // Matrix values of "Velocity" and "Key Position" for the per-note targets
    // (global false) or all others (global true); also sets up the "Envelope"
    // source. parameters and values hold kMaxModulations entries.
    int collectModulations(int key, float velocity, bool global, int* parameters, float* values);
    // Aftertouch (0xA0, 0xD0), MIDI learn and controller rows (0xB0).
    int collectControllerModulations(int kind, int a, int b, int* parameters, float* values);
    // Queues the tempo-LFO events of the coming block (audio thread).
    void applyTempoLfos(int frames);
    // Pushes rate, shape, depths and switch of the slot LFOs into the four slots.
    void updateLfoRates();
    // Tempo-step rate in Hz; a tempo of 0 or less counts as 120.
    float syncedRate(float value) const;
    // 1..16, 32, 48, 64, 80 sixteenths from value 1 down to 0 (held there).
    static int syncedSteps(float value);

    // Editor side (any thread): the index to bind on the next controller
    // (-1, or anything outside 0..254, binds nothing) and the learn switch.
    void setLearnTarget(int index);
    void setMidiLearn(bool on);
    bool midiLearn() const { return learnMode_.load(std::memory_order_acquire); }
    int learnTarget() const { return learnTarget_.load(std::memory_order_acquire); }
    // Controller bound to parameter index, -1 for none.
    int learnedController(int index) const;

    // The "Envelope" source over note time (stored in the instrument file).
    BreakpointCurve& envelopeCurve() { return envelopeCurve_; }
    const BreakpointCurve& envelopeCurve() const { return envelopeCurve_; }
    // Which of FilterCutoff, FilterRes, FormantFreq (0, 1, 2) the envelope drives.
    bool envelopeDrives(int which) const;
    float songTime() const { return songTime_; }
    int lfoTableCount(int shape) const;
    float lfoTablePosition(int shape, int i) const;
    float lfoTableValue(int shape, int i) const;

    // ===================================================================
    // units, rate, tempo, transport, views (SynthEngine.cpp)
    // ===================================================================
    static constexpr int kNumSlots = 4;
    static constexpr int kNumNotes = 13;
    static constexpr int kMaxSubBlock = PlayingNote::kMaxBlock;
    static constexpr int kNumMidiNotes = 128;
    // The six morph curves over note time.
    enum MorphCurve : int { HarmXCurve, HarmYCurve, NoiseXCurve, NoiseYCurve, AmpXCurve, AmpYCurve };
    static constexpr int kNumMorphCurves = 6;

    // Slot i (held to 0..3).
    Voice* getVoiceSlot(int i);
    const PlayingNote& playingNote(int i) const;
    // The kernel the notes' filters run on (the widest this CPU runs, unless set otherwise);
    // Reference filters one note after the other. Audio-thread state: set it between blocks.
    void setFilterKernel(CEnvelopeFilter::Kernel kernel) { filterKernel_ = kernel; }
    // Hz for 0..127, else 0.
    float noteFrequency(int n) const;
    // "C 4" style name for 0..127, else "".
    const char* noteName(int n) const;
    BreakpointCurve& morphCurve(int which);
    BreakpointCurve& formantCurve() { return formantCurve_; }
    float sampleRate() const { return sampleRate_; }
    int lastNoteKey() const { return lastNoteKey_; }
    int silentFrames() const { return silentFrames_; }
    // Read-only views of the effect units.
    const CBiquad& masterFilter() const { return masterFilter_; }
    const CDrive& drive() const { return drive_; }
    const CChorus& chorus() const { return chorus_; }
    const CTempoDelay& tempoDelay() const { return tempoDelay_; }
    const CReverbModel& reverb() const { return reverb_; }
    // Seeds the noise synthesis (reproducible renders); before playing.
    void seedNoise(uint32_t seed);
    // setSampleRate, resume and suspend take the edit lock themselves.
    void setSampleRate(float rate);
    void setTempo(float tempo, float position);
    void setBarStartPosition(float quarterNotes);
    float tempo() const { return tempo_; }
    void resume();
    void suspend();

    // ===================================================================
    // notes (SynthEngineNotes.cpp), audio thread
    // ===================================================================
    // Acts on a raw message (block loop, pass 1); false when length < 3.
    bool handleMidiMessage(const uint8_t* bytes, int length);
    // Called from handleMidiMessage.
    void noteOn(int key, float velocity);
    int findFreeNote(int key);
    int countFreeNotes();
    void limitPolyphony();
    void allNotesOff();

    // ===================================================================
    // what crosses threads (SynthEngineMessaging.cpp)
    // ===================================================================
    // Audio thread (processEvents): routes one MIDI message stamped with a
    // frame offset inside the next block into the event queue.
    bool queueMidiEvent(const uint8_t* bytes, int length, int time);
    EventQueue& eventQueue() { return eventQueue_; }
    const EventQueue& eventQueue() const { return eventQueue_; }
    // Audio thread, outside process() (the host's processEvents): a MIDI
    // message and the host's tempo for the next block. Routed at once when
    // the edit lock is free; otherwise only stored, and routed under the lock
    // by the next call or block that gets it, so nothing here reads what the
    // user-interface side is changing. Messages that wait through silent
    // blocks happen at the start of the block that plays.
    static constexpr int kMaxHostMidi = EventQueue::kMaxEvents;
    bool receiveMidi(const uint8_t* bytes, int length, int time);
    void receiveTempo(float tempo, float position);
    // User-interface side (any thread but the audio thread): a parameter
    // change. The host-visible value is stored as current and base at once,
    // so that getParameter answers it; the engine's own value and the unit it
    // drives follow at the start of the next block. When the queue is full
    // the change is flagged instead and the next block applies the last
    // posted value of every flagged parameter, so nothing is lost. The value
    // is held to the parameter's range; one the engine already holds is not
    // applied again.
    void postParameter(int index, float value);
    // User-interface side: a MIDI message (on-screen keyboard) for frame
    // offset frame of the next block; false when the queue is full.
    bool postMidiEvent(const uint8_t bytes[3], int frame);
    // process() holds the edit lock for the whole block, taken with try_lock:
    // a block that finds it taken renders silence and keeps its queued events
    // for the next block. Everything that changes sound data on the
    // user-interface side (slot rebuild, curve and spectrum edits, instrument
    // and voice loads) holds it; never call the host or an editor while
    // holding it.
    SpinLock& editLock() { return editLock_; }

    // ===================================================================
    // block loop (SynthEngineProcess.cpp), audio thread
    // ===================================================================
    // Renders frames samples into left and right, replacing what they held.
    void process(float* left, float* right, int frames);
    // The next block re-applies every base value (after a load or edit); any thread.
    void requestReapply() { stateReloaded_.store(true, std::memory_order_release); }
    bool reapplyPending() const { return stateReloaded_.load(std::memory_order_acquire); }

    // ===================================================================
    // instrument file and folders (SynthEngineInstrument.cpp)
    // ===================================================================
    static constexpr size_t kSupportFolderSize = 4160;
    // Copies path; a path that does not fit leaves the folder empty.
    void setSupportFolder(const char* path);
    const char* supportFolder() const { return supportFolder_; }

    // Instrument file ".fni", user-interface thread.
    // writeInstrument releases `Sustain On` and writes the whole sound; false when
    // the stream refused a write (too large). readInstrument parses the whole file
    // outside the edit lock and swaps it in under the lock only when it is
    // complete: on false the engine is left as it was. Both take the edit lock
    // themselves; never call them with it held.
    static constexpr int32_t kInstrumentVersion = 65541;
    static constexpr size_t kNameSize = 64;
    bool writeInstrument(DataStream& stream);
    bool readInstrument(DataStream& stream);
    const char* instrumentName() const { return name_; }
    // Copies name (cut to kNameSize - 1 bytes).
    void setInstrumentName(const char* name);

private:
    // ----- parameter space (SynthEngineParameters.cpp) -----
    // Writes the defaults into current and applies 0..172 with the store flag.
    void applyDefaults();
    void updateDetune(int slot);
    void updateSlotLevels();

    // setParameter without publishing: stores value and applies it to its unit.
    void applyParameter(int index, float value, bool store);
    // Publishes a slot value that changed inside the slot (a load or rebuild).
    void publishSlotBrightness();

    // The values the audio thread renders from; it alone owns them.
    float current_[kNumParameters];
    float base_[kNumParameters];
    uint8_t changed_[kNumParameters];
    // The slot values last published for 25..28.
    float publishedBrightness_[kNumSlots] = {};
    // Host-visible copies, read by any thread.
    std::atomic<float> hostCurrent_[kNumParameters];
    std::atomic<float> hostBase_[kNumParameters];

    // ----- modulation (SynthEngineModulation.cpp) -----
    void buildLfoTables();
    int matrixSource(int row) const;
    int matrixTarget(int row) const;
    float matrixValue(int row, float s) const;

    bool envelopeFlags_[3] = {false, false, false};
    float envelopeMin_[3] = {0, 0, 0};
    float envelopeRange_[3] = {0, 0, 0};
    BreakpointCurve envelopeCurve_;
    float songTime_ = 0.0f;
    float lfoPositions_[kLfoShapes][kLfoTableSize] = {};
    float lfoValues_[kLfoShapes][kLfoTableSize] = {};
    int lfoCount_[kLfoShapes] = {0, 0, 0};
    std::atomic<bool> learnMode_{false};
    std::atomic<int> learnTarget_{-1};
    int learnTable_[kNumParameters];

    // ----- units, rate, tempo (SynthEngine.cpp) -----
    // Slots, note players, tables and effect rates; called by the
    // constructor before the defaults are applied.
    void buildUnits();
    void applySampleRate(float rate);
    float effectiveTempo() const;
    // The note's time stretch for a Stretch value.
    static float stretchFactor(float value);

    std::unique_ptr<Voice[]> slots_;
    std::unique_ptr<PlayingNote[]> notes_;
    // The noise synthesis work data of this engine's notes.
    std::unique_ptr<NoiseScratch> noiseScratch_;
    float noteFrequency_[kNumMidiNotes] = {};
    char noteName_[kNumMidiNotes][4] = {};
    BreakpointCurve morphCurves_[kNumMorphCurves];
    BreakpointCurve formantCurve_;
    CBiquad masterFilter_;
    CDrive drive_;
    CChorus chorus_;
    CTempoDelay tempoDelay_;
    CReverbModel reverb_;
    float sampleRate_ = 44100.0f;
    float tempo_ = 0.0f;
    float barStart_ = 0.0f;

    // ----- notes (SynthEngineNotes.cpp) -----
    void releaseUnheldNotes();

    int lastNoteKey_ = -1;

    // ----- what crosses threads (SynthEngineMessaging.cpp) -----
    // Under the edit lock: the received tempo and MIDI into the event queue.
    void routeHostInput();
    void drainUiEvents();
    // Applies the last posted value of every parameter the queue refused.
    void applyRefusedPosts();
    // A posted value; latest: it is also the one the host sees.
    void applyPosted(int index, float value, bool latest);

    // The audio thread's list of what happens in the next block.
    EventQueue eventQueue_;
    // What the host sent since the last block that played.
    struct HostMidi {
        int time;
        uint8_t bytes[3];
    };
    HostMidi hostMidi_[kMaxHostMidi];
    int hostMidiCount_ = 0;
    bool tempoReceived_ = false;
    float receivedTempo_ = 0.0f;
    float receivedPosition_ = 0.0f;
    SpinLock editLock_;
    UiEventFifo uiEvents_;
    std::atomic<bool> uiOverflow_{false};
    // Beside each value, the interface's last posted value and whether the
    // queue refused it.
    std::atomic<float> postedValue_[kNumParameters];
    std::atomic<bool> postRefused_[kNumParameters];
    // Counts the posts of each parameter, so that the audio thread publishes
    // only the latest.
    std::atomic<uint32_t> postSerial_[kNumParameters];

    // ----- block loop (SynthEngineProcess.cpp) -----
    void reloadState();
    void renderBlock(float* left, float* right, int frames);
    void applyOtherEvent();
    void applyGlobalEvent();
    void renderNotes(float* left, int position, int length);
    void runEffectChain(float* left, float* right, int length);
    // Clears what the effect chain holds (after a block that was no number).
    void resetEffectStates();

    // Events of blocks skipped while the edit lock was taken, all at frame 0.
    EventQueue deferredEvents_;
    int silentFrames_ = 1;
    std::atomic<bool> stateReloaded_{false};
    bool morphTargetFlags_[4] = {false, false, false, false};
    CEnvelopeFilter::Kernel filterKernel_ = CEnvelopeFilter::Kernel::Avx512;

    // ----- instrument file and folders (SynthEngineInstrument.cpp) -----
    char supportFolder_[kSupportFolderSize] = {};
    char name_[kNameSize] = {};
};

// Nearest entry of the engine's note table: 0 below the first, 127 at or above
// the last, a tie going to the upper note.
int nearestMidiNote(const SynthEngine& engine, float frequency);
