// Notes: MIDI message handling, note-on, the free-note search, the polyphony
// limit and all notes off (audio thread, block loop pass 1).

#include "synth/engine/SynthEngine.h"

#include <cassert>

namespace {

// Matrix values that become envelope times: NaN and negative times would
// make the note's envelope run backwards.
float nonNegative(float seconds) {
    return seconds > 0.0f ? seconds : 0.0f;
}

}  // namespace

bool SynthEngine::handleMidiMessage(const uint8_t* bytes, int length) {
    if (!bytes || length < 3) return false;
    const uint8_t kind = bytes[0] & 0xF0;
    const int key = bytes[1] & 0x7F;
    const int data = bytes[2] & 0x7F;

    if (kind == 0x80 || (kind == 0x90 && data == 0)) {
        if (current_[PortamentoRate] == 0.0f) {
            for (int i = 0; i < kNumNotes; ++i) {
                if (notes_[i].key() == key && notes_[i].isActive()) notes_[i].noteOff();
            }
        } else if (key == lastNoteKey_) {
            // Legato release: the last key pressed ends every gliding note.
            allNotesOff();
        }
    } else if (kind == 0xB0 && key >= 123) {
        allNotesOff();
    } else if (kind == 0x90) {
        const float s = current_[VelocitySens];
        noteOn(key, data / 127.0f * s + (1.0f - s));
    } else if (kind == 0xE0) {
        const double range = clampToInt(23.0 * current_[PitchbendRange] + 1.0, -1000, 1000);
        const float cents = static_cast<float>(range * 100.0 * ((data * 128 + key) - 8192) / 8192.0);
        for (int i = 0; i < kNumNotes; ++i)
            notes_[i].setBend(cents);
    }
    return true;
}

// The sustain pedal let go: every note whose key is up is released.
void SynthEngine::releaseUnheldNotes() {
    for (int i = 0; i < kNumNotes; ++i) {
        PlayingNote& note = notes_[i];
        if (note.isActive() && !note.isHeld()) note.noteOff();
    }
}

void SynthEngine::allNotesOff() {
    for (int i = 0; i < kNumNotes; ++i) {
        if (notes_[i].isActive()) notes_[i].noteOff();
    }
}

int SynthEngine::countFreeNotes() {
    int count = 0;
    for (int i = 0; i < kNumNotes; ++i) {
        if (!notes_[i].isActive()) ++count;
    }
    return count;
}

int SynthEngine::findFreeNote(int key) {
    // A repeated key ends its old note first.
    for (int i = 0; i < kNumNotes; ++i) {
        if (notes_[i].key() == key && notes_[i].isActive()) notes_[i].kill();
    }
    for (int i = 0; i < kNumNotes; ++i) {
        if (!notes_[i].isActive()) return i;
    }
    return -1;
}

void SynthEngine::limitPolyphony() {
    int sounding = 0;
    for (int i = 0; i < kNumNotes; ++i) {
        if (notes_[i].isActive() && !notes_[i].isKilled()) ++sounding;
    }
    const int limit = clampToInt(12.0 * current_[LoopSync1], 0, 11) + 1;
    while (sounding > limit) {
        int longest = -1;
        for (int i = 0; i < kNumNotes; ++i) {
            const PlayingNote& note = notes_[i];
            if (!notes_[i].isActive() || note.isKilled()) continue;
            if (longest < 0 || note.envelopeTime() > notes_[longest].envelopeTime()) longest = i;
        }
        if (longest < 0) break;
        notes_[longest].kill();
        --sounding;
    }
}

void SynthEngine::noteOn(int key, float velocity) {
    // Keys come from 7-bit data bytes.
    assert(key >= 0 && key < kNumMidiNotes);
    const float frequency = noteFrequency_[key];
    lastNoteKey_ = key;

    int held = 0;
    for (int i = 0; i < kNumNotes; ++i) {
        if (notes_[i].isActive() && notes_[i].isHeld()) ++held;
    }
    if (current_[PortamentoRate] != 0.0f && held > 0) {
        // Legato: the held notes glide to the new key; nothing starts.
        for (int i = 0; i < kNumNotes; ++i) {
            if (notes_[i].isActive()) notes_[i].glideTo(frequency);
        }
        return;
    }

    NoteOnSettings settings;
    for (int s = 0; s < kNumSlots; ++s) {
        settings.soloed[s] = current_[SoloButtonA + s] > 0.5f;
        settings.soloMultisample[s] = valueToStep(current_[MultisampleA + s], 8);
        settings.soloLoud[s] = current_[SoftLoudButtonA + s] > 0.5f;
    }

    if (countFreeNotes() == 0) return;

    settings.frequency = frequency;
    settings.velocity = velocity;
    settings.key = key;
    settings.harmonicCount = clampToInt(64.0 * current_[LoopSync2], 0, 63) + 1;
    settings.formant = current_[FormantFreq];
    settings.harmX = base_[MorphHarmX];
    settings.harmY = base_[MorphHarmY];
    settings.noiseX = base_[MorphNoiseX];
    settings.noiseY = base_[MorphNoiseY];
    settings.ampX = base_[MorphAmpX];
    settings.ampY = base_[MorphAmpY];
    settings.attack = 4.999999f * current_[Attack] + 0.000001f;
    settings.release = 2.994f * current_[Release] + 0.006f;
    settings.stretch = stretchFactor(current_[Stretch]);
    settings.cutoff = current_[FilterCutoff];
    settings.resonance = current_[FilterRes];

    int parameters[kMaxModulations];
    float values[kMaxModulations];
    const int n = collectModulations(key, velocity, false, parameters, values);
    for (int i = 0; i < n; ++i) {
        const float v = values[i];
        switch (parameters[i]) {
            case MorphHarmX:
                settings.harmX = v;
                settings.fixedHarmX = true;
                break;
            case MorphHarmY:
                settings.harmY = v;
                settings.fixedHarmY = true;
                break;
            case MorphNoiseX:
                settings.noiseX = v;
                break;
            case MorphNoiseY:
                settings.noiseY = v;
                break;
            case MorphAmpX:
                settings.ampX = v;
                break;
            case MorphAmpY:
                settings.ampY = v;
                break;
            case Attack:
                settings.attack = nonNegative(v);
                break;
            case Release:
                settings.release = nonNegative(v);
                break;
            case Stretch:
                settings.stretch = stretchFactor(v);
                settings.fixedStretch = true;
                break;
            case FilterCutoff:
                settings.cutoff = v;
                settings.fixedCutoff = true;
                break;
            case FilterRes:
                settings.resonance = v;
                settings.fixedResonance = true;
                break;
            case FormantFreq:
                settings.formant = v;
                settings.fixedFormant = true;
                break;
            default:
                break;
        }
    }

    const int index = findFreeNote(key);
    if (index < 0) return;
    for (int s = 0; s < kNumSlots; ++s) {
        settings.slots[s] = &slots_[s];
        settings.harmonize[s] = base_[HarmonizeAOn + s] > 0.5f;
    }
    settings.sustain = &current_[SustainOn];
    settings.loopOn = current_[GlobalLoopOn] > 0.5f;
    settings.renderHarmonics = current_[HarmAmount] != 0.0f;
    settings.renderNoise = current_[NoiseAmount] != 0.0f;
    settings.formantCurve = &formantCurve_;
    settings.filterOn = current_[FilterOn] > 0.5f;
    settings.filterMode = current_[FilterMode];
    settings.filterEnv = current_[FilterEnv];
    settings.saturate = current_[Spare162];
    notes_[index].noteOn(settings);

    limitPolyphony();
}
