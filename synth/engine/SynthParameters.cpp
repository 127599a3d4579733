#include "synth/engine/SynthParameters.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

using enum SynthParameters::Parameter;

constexpr const char* kParameterNames[] = {
    "MasterDetune",
    "LowHighButtonA",
    "LowHighButtonB",
    "LowHighButtonC",
    "LowHighButtonD",
    "SoftLoudButtonA",
    "SoftLoudButtonB",
    "SoftLoudButtonC",
    "SoftLoudButtonD",
    "SoloButtonA",
    "SoloButtonB",
    "SoloButtonC",
    "SoloButtonD",
    "HarmonizeAOn",
    "HarmonizeBOn",
    "HarmonizeCOn",
    "HarmonizeDOn",
    "VelocitySens",
    "ChorusMix",
    "MorphModeSelector",
    "PitchbendRange",
    "VoiceDetuneA",
    "VoiceDetuneB",
    "VoiceDetuneC",
    "VoiceDetuneD",
    "Unused1",
    "Unused2",
    "Unused3",
    "Unused4",
    "DoMorphing",
    "MorphHarmX",
    "MorphHarmY",
    "MorphNoiseX",
    "MorphNoiseY",
    "Brightness",
    "HarmAmount",
    "NoiseAmount",
    "LfoRate",
    "LfoVibrato",
    "LfoTremolo",
    "PortamentoOn",
    "PortamentoRate",
    "Unused27",
    "Attack",
    "Unused28",
    "Stretch",
    "Release",
    "Volume",
    "StereoWidth",
    "FormantFilterOn",
    "DistortionOn",
    "Distortion",
    "Tube",
    "Compress",
    "FilterOn",
    "FilterMode",
    "FilterEnv",
    "FilterCutoff",
    "FilterRes",
    "ChorusOn",
    "ChorusDelay",
    "ChorusDepth",
    "ChorusRate",
    "DelayOn",
    "DelayMix",
    "DelayFeedback",
    "DelaySyncL",
    "DelaySyncR",
    "ReverbOn",
    "ReverbMix",
    "ReverbSize",
    "Unused5",
    "ReverbDecay",
    "LfoOn",
    "Unused29",
    "ModSource1",
    "ModSource2",
    "ModSource3",
    "ModSource4",
    "ModSource5",
    "ModSource6",
    "ModSource7",
    "ModSource8",
    "ModSource9",
    "ModSource10",
    "ModTarget1",
    "ModTarget2",
    "ModTarget3",
    "ModTarget4",
    "ModTarget5",
    "ModTarget6",
    "ModTarget7",
    "ModTarget8",
    "ModTarget9",
    "ModTarget10",
    "ModMin1",
    "ModMin2",
    "ModMin3",
    "ModMin4",
    "ModMin5",
    "ModMin6",
    "ModMin7",
    "ModMin8",
    "ModMin9",
    "ModMin10",
    "ModMax1",
    "ModMax2",
    "ModMax3",
    "ModMax4",
    "ModMax5",
    "ModMax6",
    "ModMax7",
    "ModMax8",
    "ModMax9",
    "ModMax10",
    "NumMultisamplesA",
    "NumMultisamplesB",
    "NumMultisamplesC",
    "NumMultisamplesD",
    "MultisampleA",
    "MultisampleB",
    "MultisampleC",
    "MultisampleD",
    "EnvelopeMorphOn",
    "LfoShape",
    "LfoCutoff",
    "FormantFreq",
    "Unused24",
    "VoiceHarmonicVolumeA",
    "VoiceHarmonicVolumeB",
    "VoiceHarmonicVolumeC",
    "VoiceHarmonicVolumeD",
    "VoiceNoiseVolumeA",
    "VoiceNoiseVolumeB",
    "VoiceNoiseVolumeC",
    "VoiceNoiseVolumeD",
    "EnvelopeModeA",
    "EnvelopeModeB",
    "EnvelopeModeC",
    "EnvelopeModeD",
    "MBass",
    "NumHarmonicsA",
    "NumHarmonicsB",
    "NumHarmonicsC",
    "NumHarmonicsD",
    "GlobalLoopStartTime",
    "GlobalLoopEndTime",
    "GlobalLoopOn",
    "GlobalSyncOn",
    "LoopSync1",
    "LoopSync2",
    "LoopSync3",
    "LoopSync4",
    "MorphAmpX",
    "MorphAmpY",
    "Lfo1On",
    "Lfo2On",
    "Lfo1Shape",
    "Lfo2Shape",
    "Lfo1Rate",
    "Lfo2Rate",
    "Sustain On",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
};

struct DefaultValue {
    SynthParameters::Parameter parameter;
    float value;
};

// Every host parameter not listed defaults to 0.
constexpr DefaultValue kDefaults[] = {
    {MasterDetune, 0.5f},
    {ChorusMix, 0.5f},
    {VoiceDetuneA, 0.5f},
    {VoiceDetuneB, 0.5f},
    {VoiceDetuneC, 0.5f},
    {VoiceDetuneD, 0.5f},
    {DoMorphing, 1.0f},
    {MorphHarmX, 0.5f},
    {MorphHarmY, 0.5f},
    {MorphNoiseX, 0.5f},
    {MorphNoiseY, 0.5f},
    {Brightness, 0.5f},
    {HarmAmount, 0.5f},
    {NoiseAmount, 0.5f},
    {LfoRate, 0.5f},
    {LfoVibrato, 0.5f},
    {LfoTremolo, 0.5f},
    {Release, 1.0f},
    {Volume, 0.5f},
    {StereoWidth, 1.0f},
    {Tube, 0.02f},
    {Compress, 0.3f},
    {FilterMode, 1.0f},
    {FilterEnv, 0.1f},
    {FilterCutoff, 0.8f},
    {FilterRes, 0.03f},
    {ChorusDelay, 0.04f},
    {ChorusDepth, 0.9f},
    {ChorusRate, 0.2f},
    {DelayMix, 1.0f},
    {DelayFeedback, 0.4f},
    {DelaySyncL, 1.0f},
    {DelaySyncR, 0.5f},
    {ReverbMix, 1.0f},
    {ReverbSize, 0.5f},
    {ReverbDecay, 0.5f},
    {ModMax1, 1.0f},
    {ModMax2, 1.0f},
    {ModMax3, 1.0f},
    {ModMax4, 1.0f},
    {ModMax5, 1.0f},
    {ModMax6, 1.0f},
    {ModMax7, 1.0f},
    {ModMax8, 1.0f},
    {ModMax9, 1.0f},
    {ModMax10, 1.0f},
    {VoiceHarmonicVolumeA, 0.5f},
    {VoiceHarmonicVolumeB, 0.5f},
    {VoiceHarmonicVolumeC, 0.5f},
    {VoiceHarmonicVolumeD, 0.5f},
    {VoiceNoiseVolumeA, 0.5f},
    {VoiceNoiseVolumeB, 0.5f},
    {VoiceNoiseVolumeC, 0.5f},
    {VoiceNoiseVolumeD, 0.5f},
};

// Target menu entry -> parameter (kNone: none).
constexpr int kNone = -1;
constexpr int kModTargets[] = {
    kNone,         MorphHarmX,  MorphHarmY,  MorphNoiseX, MorphNoiseY, MorphAmpX,      MorphAmpY,  Brightness,
    HarmAmount,    NoiseAmount, LfoRate,     LfoVibrato,  LfoTremolo,  PortamentoRate, Attack,     Stretch,
    Release,       Volume,      StereoWidth, FormantFreq, Distortion,  Tube,           MBass,      Compress,
    FilterCutoff,  FilterRes,   FilterEnv,   ChorusMix,   ChorusDelay, ChorusDepth,    ChorusRate, DelayMix,
    DelayFeedback, DelaySyncL,  DelaySyncR,  ReverbMix,   ReverbSize,  ReverbDecay,    Lfo1Shape,  Lfo1Rate,
    Lfo2Shape,     Lfo2Rate,    SustainOn,   Spare162,    Spare163,    Spare164,       Spare165,   Spare166,
    Spare167,      Spare168,    Spare169,    Spare170,    Spare171,    Spare172};

constexpr const char* kEngineSources[SynthParameters::kFirstControllerSource] = {
    "None", "Velocity", "Aftertouch", "Key Position", "LFO 1", "LFO 2", "Envelope", " "};

constexpr const char* kControllerNames[] = {"Bank Select",
                                            "Modulation wheel",
                                            "Breath control",
                                            "Undefined",
                                            "Foot controller",
                                            "Portamento time",
                                            "Data Entry",
                                            "Channel Volume",
                                            "Balance",
                                            "Undefined",
                                            "Pan",
                                            "Expression",
                                            "Effect 1",
                                            "Effect 2",
                                            "Undefined",
                                            "Undefined",
                                            "GP Controller #1",
                                            "GP Controller #2",
                                            "GP Controller #3",
                                            "GP Controller #4",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Bank Select",
                                            "Modulation wheel",
                                            "Breath control",
                                            "Undefined",
                                            "Foot controller",
                                            "Portamento time",
                                            "Data entry",
                                            "Channel Volume",
                                            "Balance",
                                            "Undefined",
                                            "Pan",
                                            "Expression",
                                            "Effect control 1",
                                            "Effect control 2",
                                            "Undefined",
                                            "Undefined",
                                            "GP #1",
                                            "GP #2",
                                            "GP #3",
                                            "GP #4",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Damper (Sustain)",
                                            "Portamento on/off",
                                            "Sustenuto on/off",
                                            "Soft pedal on/off",
                                            "Legato Footswitch",
                                            "Hold 2",
                                            "SC 1 (Sound Var)",
                                            "SC 2 (Timbre)",
                                            "SC 3 (Release)",
                                            "SC 4 (Attack)",
                                            "SC 5 (Brightness)",
                                            "SC 6",
                                            "SC 7",
                                            "SC 8",
                                            "SC 9",
                                            "SC 10",
                                            "GP #5",
                                            "GP #6",
                                            "GP #7",
                                            "GP #8",
                                            "Portamento",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Effects 1 Depth",
                                            "Effects 2 Depth",
                                            "Effects 3 Depth",
                                            "Effects 4 Depth",
                                            "Effects 5 Depth",
                                            "Data entry +1",
                                            "Data entry -1",
                                            "NRPN LSB",
                                            "NRPN MSB",
                                            "NRPN LSB",
                                            "NRPN MSB",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined",
                                            "Undefined"};

static_assert(std::size(kParameterNames) == SynthParameters::kNumHostParameters);
static_assert(std::size(kModTargets) == SynthParameters::kNumModTargets);
static_assert(std::size(kControllerNames) == SynthParameters::kNumControllerSources);

// Bounded copy that always ends with a zero.
void copyText(char* text, size_t size, const char* source) {
    std::snprintf(text, size, "%s", source);
}

}  // namespace

float SynthParameters::defaultValue(int index) {
    for (const DefaultValue& d : kDefaults) {
        if (d.parameter == index) return d.value;
    }
    return 0.0f;
}

SynthParameters::Range SynthParameters::range(int index) {
    if (index >= ModSource1 && index <= ModSource10) return {0.0f, static_cast<float>(kHighestMatrixSource)};
    if (index >= ModTarget1 && index <= ModTarget10) return {0.0f, static_cast<float>(kNumModTargets - 1)};
    if (index >= kFirstGuiAction) return {-FLT_MAX, FLT_MAX};
    return {0.0f, 1.0f};
}

float SynthParameters::holdToRange(int index, float value) {
    const Range r = range(index);
    if (std::isnan(value)) value = 0.0f;
    return value < r.lo ? r.lo : (value > r.hi ? r.hi : value);
}

float SynthParameters::fromStored(int index, float value) {
    return std::isfinite(value) ? holdToRange(index, value) : defaultValue(index);
}

void SynthParameters::name(int index, char* text, size_t size) {
    if (!text || size == 0) return;
    if (index >= 0 && index < kNumHostParameters)
        copyText(text, size, kParameterNames[index]);
    else
        std::snprintf(text, size, "Param %d", index);
}

void SynthParameters::modSourceName(int entry, char* text, size_t size) {
    if (!text || size == 0) return;
    if (entry >= 0 && entry < kFirstControllerSource) {
        copyText(text, size, kEngineSources[entry]);
    } else if (entry >= kFirstControllerSource && entry < kNumModSources) {
        const int controller = entry - kFirstControllerSource;
        std::snprintf(text, size, "%-2d %s", controller, kControllerNames[controller]);
    } else {
        text[0] = '\0';
    }
}

int SynthParameters::modTargetParameter(int entry) {
    if (entry < 0 || entry >= kNumModTargets) return -1;
    return kModTargets[entry];
}
