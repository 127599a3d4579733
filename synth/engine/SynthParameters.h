#pragma once

#include <cstddef>
#include <cstdint>

// The synth's parameter space: 255 float slots, 0..172 host parameters and
// 173..254 editor actions that the engine only stores; their names, defaults
// and the modulation menus. Every table here names its parameters.
//
// Threads: constant data only; any thread.
struct SynthParameters {
    static constexpr int kNumParameters = 255;
    static constexpr int kNumHostParameters = 173;
    static constexpr int kFirstGuiAction = 173;
    static constexpr int kMidiLearnSwitch = 236;
    static constexpr int kNumModTargets = 54;
    static constexpr int kNumModSources = 127;
    static constexpr int kNumControllerSources = 119;
    static constexpr int kFirstControllerSource = 8;
    // The highest matrix source any controller answers (controller 122; 123
    // to 127 are channel mode messages), though the menu ends at 126.
    static constexpr int kHighestMatrixSource = kFirstControllerSource + 122;
    // Texts handed to hosts hold at most this many characters plus the zero.
    static constexpr size_t kMaxTextLength = 63;

    // Parameter indices. "Sustain On" is SustainOn; the eleven one-space names
    // 162..172 are Spare162..Spare172 (162 is the envelope-filter flag of new
    // notes, the rest are stored only).
    enum Parameter : int {
        MasterDetune = 0,
        LowHighButtonA = 1,
        LowHighButtonB = 2,
        LowHighButtonC = 3,
        LowHighButtonD = 4,
        SoftLoudButtonA = 5,
        SoftLoudButtonB = 6,
        SoftLoudButtonC = 7,
        SoftLoudButtonD = 8,
        SoloButtonA = 9,
        SoloButtonB = 10,
        SoloButtonC = 11,
        SoloButtonD = 12,
        HarmonizeAOn = 13,
        HarmonizeBOn = 14,
        HarmonizeCOn = 15,
        HarmonizeDOn = 16,
        VelocitySens = 17,
        ChorusMix = 18,
        MorphModeSelector = 19,
        PitchbendRange = 20,
        VoiceDetuneA = 21,
        VoiceDetuneB = 22,
        VoiceDetuneC = 23,
        VoiceDetuneD = 24,
        Unused1 = 25,
        Unused2 = 26,
        Unused3 = 27,
        Unused4 = 28,
        DoMorphing = 29,
        MorphHarmX = 30,
        MorphHarmY = 31,
        MorphNoiseX = 32,
        MorphNoiseY = 33,
        Brightness = 34,
        HarmAmount = 35,
        NoiseAmount = 36,
        LfoRate = 37,
        LfoVibrato = 38,
        LfoTremolo = 39,
        PortamentoOn = 40,
        PortamentoRate = 41,
        Unused27 = 42,
        Attack = 43,
        Unused28 = 44,
        Stretch = 45,
        Release = 46,
        Volume = 47,
        StereoWidth = 48,
        FormantFilterOn = 49,
        DistortionOn = 50,
        Distortion = 51,
        Tube = 52,
        Compress = 53,
        FilterOn = 54,
        FilterMode = 55,
        FilterEnv = 56,
        FilterCutoff = 57,
        FilterRes = 58,
        ChorusOn = 59,
        ChorusDelay = 60,
        ChorusDepth = 61,
        ChorusRate = 62,
        DelayOn = 63,
        DelayMix = 64,
        DelayFeedback = 65,
        DelaySyncL = 66,
        DelaySyncR = 67,
        ReverbOn = 68,
        ReverbMix = 69,
        ReverbSize = 70,
        Unused5 = 71,
        ReverbDecay = 72,
        LfoOn = 73,
        Unused29 = 74,
        ModSource1 = 75,
        ModSource2 = 76,
        ModSource3 = 77,
        ModSource4 = 78,
        ModSource5 = 79,
        ModSource6 = 80,
        ModSource7 = 81,
        ModSource8 = 82,
        ModSource9 = 83,
        ModSource10 = 84,
        ModTarget1 = 85,
        ModTarget2 = 86,
        ModTarget3 = 87,
        ModTarget4 = 88,
        ModTarget5 = 89,
        ModTarget6 = 90,
        ModTarget7 = 91,
        ModTarget8 = 92,
        ModTarget9 = 93,
        ModTarget10 = 94,
        ModMin1 = 95,
        ModMin2 = 96,
        ModMin3 = 97,
        ModMin4 = 98,
        ModMin5 = 99,
        ModMin6 = 100,
        ModMin7 = 101,
        ModMin8 = 102,
        ModMin9 = 103,
        ModMin10 = 104,
        ModMax1 = 105,
        ModMax2 = 106,
        ModMax3 = 107,
        ModMax4 = 108,
        ModMax5 = 109,
        ModMax6 = 110,
        ModMax7 = 111,
        ModMax8 = 112,
        ModMax9 = 113,
        ModMax10 = 114,
        NumMultisamplesA = 115,
        NumMultisamplesB = 116,
        NumMultisamplesC = 117,
        NumMultisamplesD = 118,
        MultisampleA = 119,
        MultisampleB = 120,
        MultisampleC = 121,
        MultisampleD = 122,
        EnvelopeMorphOn = 123,
        LfoShape = 124,
        LfoCutoff = 125,
        FormantFreq = 126,
        Unused24 = 127,
        VoiceHarmonicVolumeA = 128,
        VoiceHarmonicVolumeB = 129,
        VoiceHarmonicVolumeC = 130,
        VoiceHarmonicVolumeD = 131,
        VoiceNoiseVolumeA = 132,
        VoiceNoiseVolumeB = 133,
        VoiceNoiseVolumeC = 134,
        VoiceNoiseVolumeD = 135,
        EnvelopeModeA = 136,
        EnvelopeModeB = 137,
        EnvelopeModeC = 138,
        EnvelopeModeD = 139,
        MBass = 140,
        NumHarmonicsA = 141,
        NumHarmonicsB = 142,
        NumHarmonicsC = 143,
        NumHarmonicsD = 144,
        GlobalLoopStartTime = 145,
        GlobalLoopEndTime = 146,
        GlobalLoopOn = 147,
        GlobalSyncOn = 148,
        LoopSync1 = 149,
        LoopSync2 = 150,
        LoopSync3 = 151,
        LoopSync4 = 152,
        MorphAmpX = 153,
        MorphAmpY = 154,
        Lfo1On = 155,
        Lfo2On = 156,
        Lfo1Shape = 157,
        Lfo2Shape = 158,
        Lfo1Rate = 159,
        Lfo2Rate = 160,
        SustainOn = 161,
        Spare162 = 162,
        Spare163 = 163,
        Spare164 = 164,
        Spare165 = 165,
        Spare166 = 166,
        Spare167 = 167,
        Spare168 = 168,
        Spare169 = 169,
        Spare170 = 170,
        Spare171 = 171,
        Spare172 = 172,
    };

    // Default value of host parameter index (0 for anything else).
    static float defaultValue(int index);

    // The values a parameter takes: 0..1 for most, the entry numbers of the
    // matrix sources (up to kHighestMatrixSource) and targets, and any finite
    // value for the editor actions (their menus send entry numbers as well).
    struct Range {
        float lo;
        float hi;
    };
    static Range range(int index);
    // A value from a host or the editor, held to the parameter's range; NaN
    // counts as 0. Values in range pass unchanged.
    static float holdToRange(int index, float value);
    // A value read back from a file or a host's stored state: one that is no
    // number or infinite gives the default, any other is held to range.
    static float fromStored(int index, float value);
    // Host-facing names: the table name for 0..172, "Param %d" otherwise.
    // text must hold size bytes; it always ends with a zero.
    static void name(int index, char* text, size_t size = kMaxTextLength + 1);
    // Source menu name for entries 0..126, an empty text otherwise.
    static void modSourceName(int entry, char* text, size_t size = kMaxTextLength + 1);
    // Parameter of a target menu entry; -1 for entry 0 and for any entry
    // outside 0..53.
    static int modTargetParameter(int entry);
};
