// The parameter space: names, defaults, menu tables and step conversions.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "synth/engine/SynthEngine.h"

namespace {

constexpr const char* kParameterNames[] = {
    "MasterDetune", "LowHighButtonA", "LowHighButtonB", "LowHighButtonC",
    "LowHighButtonD", "SoftLoudButtonA", "SoftLoudButtonB", "SoftLoudButtonC",
    "SoftLoudButtonD", "SoloButtonA", "SoloButtonB", "SoloButtonC",
    "SoloButtonD", "HarmonizeAOn", "HarmonizeBOn", "HarmonizeCOn",
    "HarmonizeDOn", "VelocitySens", "ChorusMix", "MorphModeSelector",
    "PitchbendRange", "VoiceDetuneA", "VoiceDetuneB", "VoiceDetuneC",
    "VoiceDetuneD", "Unused1", "Unused2", "Unused3",
    "Unused4", "DoMorphing", "MorphHarmX", "MorphHarmY",
    "MorphNoiseX", "MorphNoiseY", "Brightness", "HarmAmount",
    "NoiseAmount", "LfoRate", "LfoVibrato", "LfoTremolo",
    "PortamentoOn", "PortamentoRate", "Unused27", "Attack",
    "Unused28", "Stretch", "Release", "Volume",
    "StereoWidth", "FormantFilterOn", "DistortionOn", "Distortion",
    "Tube", "Compress", "FilterOn", "FilterMode",
    "FilterEnv", "FilterCutoff", "FilterRes", "ChorusOn",
    "ChorusDelay", "ChorusDepth", "ChorusRate", "DelayOn",
    "DelayMix", "DelayFeedback", "DelaySyncL", "DelaySyncR",
    "ReverbOn", "ReverbMix", "ReverbSize", "Unused5",
    "ReverbDecay", "LfoOn", "Unused29", "ModSource1",
    "ModSource2", "ModSource3", "ModSource4", "ModSource5",
    "ModSource6", "ModSource7", "ModSource8", "ModSource9",
    "ModSource10", "ModTarget1", "ModTarget2", "ModTarget3",
    "ModTarget4", "ModTarget5", "ModTarget6", "ModTarget7",
    "ModTarget8", "ModTarget9", "ModTarget10", "ModMin1",
    "ModMin2", "ModMin3", "ModMin4", "ModMin5",
    "ModMin6", "ModMin7", "ModMin8", "ModMin9",
    "ModMin10", "ModMax1", "ModMax2", "ModMax3",
    "ModMax4", "ModMax5", "ModMax6", "ModMax7",
    "ModMax8", "ModMax9", "ModMax10", "NumMultisamplesA",
    "NumMultisamplesB", "NumMultisamplesC", "NumMultisamplesD", "MultisampleA",
    "MultisampleB", "MultisampleC", "MultisampleD", "EnvelopeMorphOn",
    "LfoShape", "LfoCutoff", "FormantFreq", "Unused24",
    "VoiceHarmonicVolumeA", "VoiceHarmonicVolumeB", "VoiceHarmonicVolumeC", "VoiceHarmonicVolumeD",
    "VoiceNoiseVolumeA", "VoiceNoiseVolumeB", "VoiceNoiseVolumeC", "VoiceNoiseVolumeD",
    "EnvelopeModeA", "EnvelopeModeB", "EnvelopeModeC", "EnvelopeModeD",
    "MBass", "NumHarmonicsA", "NumHarmonicsB", "NumHarmonicsC",
    "NumHarmonicsD", "GlobalLoopStartTime", "GlobalLoopEndTime", "GlobalLoopOn",
    "GlobalSyncOn", "LoopSync1", "LoopSync2", "LoopSync3",
    "LoopSync4", "MorphAmpX", "MorphAmpY", "Lfo1On",
    "Lfo2On", "Lfo1Shape", "Lfo2Shape", "Lfo1Rate",
    "Lfo2Rate", "Sustain On", " ", " ",
    " ", " ", " ", " ",
    " ", " ", " ", " ",
    " ",
};

struct DefaultValue {
    int32_t index;
    float value;
};

// Every host parameter not listed defaults to 0.
constexpr DefaultValue kDefaults[] = {
    {0, 0.5f},
    {18, 0.5f},
    {21, 0.5f},
    {22, 0.5f},
    {23, 0.5f},
    {24, 0.5f},
    {29, 1.0f},
    {30, 0.5f},
    {31, 0.5f},
    {32, 0.5f},
    {33, 0.5f},
    {34, 0.5f},
    {35, 0.5f},
    {36, 0.5f},
    {37, 0.5f},
    {38, 0.5f},
    {39, 0.5f},
    {46, 1.0f},
    {47, 0.5f},
    {48, 1.0f},
    {52, 0.02f},
    {53, 0.3f},
    {55, 1.0f},
    {56, 0.1f},
    {57, 0.8f},
    {58, 0.03f},
    {60, 0.04f},
    {61, 0.9f},
    {62, 0.2f},
    {64, 1.0f},
    {65, 0.4f},
    {66, 1.0f},
    {67, 0.5f},
    {69, 1.0f},
    {70, 0.5f},
    {72, 0.5f},
    {105, 1.0f},
    {106, 1.0f},
    {107, 1.0f},
    {108, 1.0f},
    {109, 1.0f},
    {110, 1.0f},
    {111, 1.0f},
    {112, 1.0f},
    {113, 1.0f},
    {114, 1.0f},
    {128, 0.5f},
    {129, 0.5f},
    {130, 0.5f},
    {131, 0.5f},
    {132, 0.5f},
    {133, 0.5f},
    {134, 0.5f},
    {135, 0.5f},
};

// Target menu entry -> parameter index (-1: none).
constexpr int32_t kModTargets[] = {
    -1,  30,  31,  32,  33,  153, 154, 34,  35,  36,  37,  38,  39,  41,
    43,  45,  46,  47,  48,  126, 51,  52,  140, 53,  57,  58,  56,  18,
    60,  61,  62,  64,  65,  66,  67,  69,  70,  72,  157, 159, 158, 160,
    161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172};

constexpr const char* kEngineSources[SynthEngine::kFirstControllerSource] = {
    "None", "Velocity", "Aftertouch", "Key Position", "LFO 1", "LFO 2", "Envelope", " "};

constexpr const char* kControllerNames[] = {
    "Bank Select", "Modulation wheel", "Breath control", "Undefined", "Foot controller",
    "Portamento time", "Data Entry", "Channel Volume", "Balance", "Undefined", "Pan",
    "Expression", "Effect 1", "Effect 2", "Undefined", "Undefined",
    "GP Controller #1", "GP Controller #2", "GP Controller #3", "GP Controller #4",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    "Bank Select", "Modulation wheel", "Breath control", "Undefined", "Foot controller",
    "Portamento time", "Data entry", "Channel Volume", "Balance", "Undefined", "Pan",
    "Expression", "Effect control 1", "Effect control 2", "Undefined", "Undefined",
    "GP #1", "GP #2", "GP #3", "GP #4",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    "Damper (Sustain)", "Portamento on/off", "Sustenuto on/off", "Soft pedal on/off",
    "Legato Footswitch", "Hold 2", "SC 1 (Sound Var)", "SC 2 (Timbre)", "SC 3 (Release)",
    "SC 4 (Attack)", "SC 5 (Brightness)", "SC 6", "SC 7", "SC 8", "SC 9", "SC 10",
    "GP #5", "GP #6", "GP #7", "GP #8", "Portamento",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    "Effects 1 Depth", "Effects 2 Depth", "Effects 3 Depth", "Effects 4 Depth",
    "Effects 5 Depth", "Data entry +1", "Data entry -1", "NRPN LSB", "NRPN MSB",
    "NRPN LSB", "NRPN MSB",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined", "Undefined",
    "Undefined", "Undefined", "Undefined", "Undefined", "Undefined"};

static_assert(std::size(kParameterNames) == SynthEngine::kNumHostParameters);
static_assert(std::size(kModTargets) == SynthEngine::kNumModTargets);
static_assert(std::size(kControllerNames) == SynthEngine::kNumControllerSources);

bool inSpace(int32_t index) { return index >= 0 && index < SynthEngine::kNumParameters; }

// Bounded copy that always ends with a zero.
void copyText(char* text, size_t size, const char* source) {
    if (!text || size == 0)
        return;
    std::snprintf(text, size, "%s", source);
}

} // namespace

float SynthEngine::defaultValue(int32_t index) {
    for (const DefaultValue& d : kDefaults) {
        if (d.index == index)
            return d.value;
    }
    return 0.0f;
}

void SynthEngine::applyDefaults() {
    for (int32_t i = 0; i < kNumParameters; ++i) {
        current_[i] = 0.0f;
        base_[i] = 0.0f;
        changed_[i] = 0;
    }
    for (int32_t i = 0; i < kNumHostParameters; ++i)
        current_[i] = defaultValue(i);
    for (int32_t i = 0; i < kNumHostParameters; ++i)
        setParameter(i, current_[i], true);
    clearChangedFlags();
}

float SynthEngine::getParameter(int32_t index, bool fromBase) const {
    if (!inSpace(index))
        return 0.0f;
    if (index >= Unused1 && index <= Unused4)
        return slots_ ? slots_[index - Unused1].brightness() : 0.0f;
    return fromBase ? base_[index] : current_[index];
}

float* SynthEngine::baseValuePtr(int32_t index) {
    return inSpace(index) ? &base_[index] : nullptr;
}

void SynthEngine::getParameterName(int32_t index, char* text, size_t size) {
    if (!text || size == 0)
        return;
    if (index >= 0 && index < kNumHostParameters)
        copyText(text, size, kParameterNames[index]);
    else
        std::snprintf(text, size, "Param %d", static_cast<int>(index));
}

void SynthEngine::getModSourceName(int32_t entry, char* text, size_t size) {
    if (!text || size == 0)
        return;
    if (entry >= 0 && entry < kFirstControllerSource) {
        copyText(text, size, kEngineSources[entry]);
    } else if (entry >= kFirstControllerSource && entry < kNumModSources) {
        const int32_t controller = entry - kFirstControllerSource;
        std::snprintf(text, size, "%-2d %s", static_cast<int>(controller),
                      kControllerNames[controller]);
    } else {
        text[0] = '\0';
    }
}

int32_t SynthEngine::modTargetParameter(int32_t entry) {
    if (entry < 0 || entry >= kNumModTargets)
        return -1;
    return kModTargets[entry];
}

bool SynthEngine::isParameterChanged(int32_t index) const {
    return inSpace(index) && changed_[index] != 0;
}

void SynthEngine::markParameterChanged(int32_t index) {
    if (inSpace(index))
        changed_[index] = 1;
}

void SynthEngine::clearChangedFlags() { std::memset(changed_, 0, sizeof(changed_)); }

int32_t SynthEngine::clampToInt(double value, int32_t lo, int32_t hi) {
    if (std::isnan(value) || value <= static_cast<double>(lo))
        return lo;
    if (value >= static_cast<double>(hi))
        return hi;
    return static_cast<int32_t>(value);
}

int32_t SynthEngine::valueToStep(float value, int32_t n) {
    if (n <= 1)
        return 0;
    return clampToInt(static_cast<double>(value) * n + 0.001, 0, n - 1);
}

float SynthEngine::stepToValue(int32_t step, int32_t n) {
    if (n <= 0)
        return 0.0f;
    return static_cast<float>(step) / static_cast<float>(n);
}
