// Parameter application and MIDI routing.

#include <cmath>

#include "synth/engine/SynthEngine.h"

void SynthEngine::setParameter(int32_t index, float value, bool store) {
    if (index < 0 || index >= kNumParameters)
        return;
    hostCurrent_[index].store(value, std::memory_order_relaxed);
    // The slot's own value stands behind both.
    if (store || (index >= Unused1 && index <= Unused4))
        hostBase_[index].store(value, std::memory_order_relaxed);
    applyParameter(index, value, store);
}

void SynthEngine::applyParameter(int32_t index, float value, bool store) {
    current_[index] = value;
    if (store)
        base_[index] = value;

    switch (index) {
    case MasterDetune:
        for (int32_t s = 0; s < kNumSlots; ++s)
            updateDetune(s);
        break;
    case VoiceDetuneA:
    case VoiceDetuneB:
    case VoiceDetuneC:
    case VoiceDetuneD:
        updateDetune(index - VoiceDetuneA);
        break;
    case ChorusMix:
        chorus_.setMix(0.5f * value);
        break;
    case Unused1:
    case Unused2:
    case Unused3:
    case Unused4:
        slots_[index - Unused1].setBrightness(value);
        publishedBrightness_[index - Unused1] = value;
        break;
    case Brightness:
        // Designed at exactly 0.5 too, although the block loop then bypasses it.
        if (value < 0.5f)
            masterFilter_.setLowPass(sampleRate_, 2000.0, false, 2.0);
        else
            masterFilter_.setHighPass(sampleRate_, 900.0, false, 2.0);
        break;
    case HarmAmount:
    case NoiseAmount:
    case VoiceHarmonicVolumeA:
    case VoiceHarmonicVolumeB:
    case VoiceHarmonicVolumeC:
    case VoiceHarmonicVolumeD:
    case VoiceNoiseVolumeA:
    case VoiceNoiseVolumeB:
    case VoiceNoiseVolumeC:
    case VoiceNoiseVolumeD:
        updateSlotLevels();
        break;
    case LfoRate:
    case LfoVibrato:
    case LfoTremolo:
    case LfoOn:
    case LfoShape:
        updateLfoRates();
        break;
    case PortamentoRate:
        for (int32_t s = 0; s < kNumSlots; ++s)
            slots_[s].setGlide(value != 0.0f, value);
        break;
    case Distortion:
        drive_.setDistortion(value);
        break;
    case Tube:
        drive_.setTube(value);
        break;
    case Compress:
        drive_.setCompress(value > 0.99f ? 0.99f : value);
        break;
    case MBass:
        drive_.setBassMix(value);
        break;
    case ChorusOn:
        chorus_.reset();
        break;
    case ChorusDelay:
        chorus_.setBaseDelay(0.030f * value);
        break;
    case ChorusDepth:
        chorus_.setDepth(0.005f * value);
        break;
    case ChorusRate:
        chorus_.setRate(3.0f * value);
        break;
    case DelayOn:
        tempoDelay_.reset();
        break;
    case DelayMix:
        tempoDelay_.setMix(0.5f * value);
        break;
    case DelayFeedback:
        tempoDelay_.setFeedback(0.8f * value);
        break;
    case DelaySyncL:
        tempoDelay_.setSixteenthsLeft(static_cast<float>(syncedSteps(value)));
        break;
    case DelaySyncR:
        tempoDelay_.setSixteenthsRight(static_cast<float>(syncedSteps(value)));
        break;
    case ReverbOn:
        reverb_.mute();
        break;
    case ReverbMix:
        // The mix sets the wet and dry controls (the reverb scales both).
        reverb_.setWet(0.25f * value);
        reverb_.setDry(0.5f - 0.25f * value);
        break;
    case ReverbSize:
        reverb_.setRoomSize(value);
        break;
    case ReverbDecay:
        reverb_.setDamp(1.0f - value);
        break;
    case NumMultisamplesA:
    case NumMultisamplesB:
    case NumMultisamplesC:
    case NumMultisamplesD:
        slots_[index - NumMultisamplesA].setMultisampleCount(valueToStep(value, 8) + 1);
        break;
    case SustainOn:
        if (value < 0.5f)
            releaseUnheldNotes();
        break;
    default:
        break;
    }
}

void SynthEngine::updateDetune(int32_t slot) {
    const float cents = 400.0f * (current_[MasterDetune] - 0.5f) +
                        400.0f * (current_[VoiceDetuneA + slot] - 0.5f);
    slots_[slot].setDetune(cents);
}

void SynthEngine::updateSlotLevels() {
    for (int32_t s = 0; s < kNumSlots; ++s) {
        slots_[s].setHarmonicVolume(2.0f * current_[HarmAmount] * current_[VoiceHarmonicVolumeA + s]);
        slots_[s].setNoiseVolume(2.0f * current_[NoiseAmount] * current_[VoiceNoiseVolumeA + s]);
    }
}

// The sustain pedal let go: every note whose key is up is released.
void SynthEngine::releaseUnheldNotes() {
    for (int32_t i = 0; i < kNumNotes; ++i) {
        PlayingNote& note = notes_[i];
        if (note.isActive() && !note.isHeld())
            note.noteOff();
    }
}

void SynthEngine::allNotesOff() {
    for (int32_t i = 0; i < kNumNotes; ++i) {
        if (notes_[i].isActive())
            notes_[i].noteOff();
    }
}

bool SynthEngine::queueMidiEvent(const uint8_t* bytes, int32_t length, int32_t time) {
    if (!bytes)
        return true;
    const uint8_t status = bytes[0];
    const uint8_t kind = status & 0xF0;
    // Data bytes are 7 bits; a host's stray top bit must not make controller
    // numbers above 127 or pressures above 1.
    const uint8_t key = bytes[1] & 0x7F;
    const uint8_t data = bytes[2] & 0x7F;
    const uint8_t raw[3] = {status, key, data};
    int32_t parameters[kMaxModulations];
    float values[kMaxModulations];

    switch (kind) {
    case 0xC0:
    case 0xF0:
        break;
    case 0xB0:
        if (key >= 123) {
            eventQueue_.addMidi(time, raw);
            break;
        }
        [[fallthrough]];
    case 0xA0:
    case 0xD0: {
        const int32_t n = collectControllerModulations(kind, key, data, parameters, values);
        for (int32_t i = 0; i < n; ++i)
            eventQueue_.addParameter(time, parameters[i], values[i], true);
        break;
    }
    case 0x80:
    case 0x90:
    case 0xE0:
        eventQueue_.addMidi(time, raw);
        if (kind == 0x90 && data != 0) {
            // Unshaped velocity: VelocitySens applies to the note only.
            const int32_t n = collectModulations(key, data / 127.0f, true, parameters, values);
            for (int32_t i = 0; i < n; ++i)
                eventQueue_.addParameter(time, parameters[i], values[i], false);
        }
        break;
    default:
        break;
    }
    return true;
}

bool SynthEngine::handleMidiMessage(const uint8_t* bytes, int32_t length) {
    if (!bytes || length < 3)
        return false;
    const uint8_t kind = bytes[0] & 0xF0;
    const int32_t key = bytes[1] & 0x7F;
    const int32_t data = bytes[2] & 0x7F;

    if (kind == 0x80 || (kind == 0x90 && data == 0)) {
        if (current_[PortamentoRate] == 0.0f) {
            for (int32_t i = 0; i < kNumNotes; ++i) {
                if (notes_[i].key() == key && notes_[i].isActive())
                    notes_[i].noteOff();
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
        for (int32_t i = 0; i < kNumNotes; ++i)
            notes_[i].setBend(cents);
    }
    return true;
}

void SynthEngine::postParameter(int32_t index, float value) {
    if (index < 0 || index >= kNumParameters)
        return;
    hostCurrent_[index].store(value, std::memory_order_relaxed);
    hostBase_[index].store(value, std::memory_order_relaxed);
    postedValue_[index].store(value, std::memory_order_relaxed);
    UiEvent event;
    event.kind = UiEvent::Kind::Parameter;
    event.parameter = index;
    event.value = value;
    event.serial = postSerial_[index].fetch_add(1, std::memory_order_relaxed) + 1;
    if (!uiEvents_.push(event)) {
        // The flag publishes the value stored before it.
        postRefused_[index].store(true, std::memory_order_release);
        uiOverflow_.store(true, std::memory_order_release);
    }
}

bool SynthEngine::postMidiEvent(const uint8_t bytes[3], int32_t frame) {
    if (!bytes)
        return false;
    UiEvent event;
    event.kind = UiEvent::Kind::Midi;
    event.bytes[0] = bytes[0];
    event.bytes[1] = bytes[1];
    event.bytes[2] = bytes[2];
    event.frame = frame;
    return uiEvents_.push(event);
}

void SynthEngine::drainUiEvents() {
    UiEvent event;
    while (uiEvents_.pop(event)) {
        if (event.kind == UiEvent::Kind::Midi)
            queueMidiEvent(event.bytes, 3, event.frame);
        else if (event.serial == postSerial_[event.parameter].load(std::memory_order_relaxed))
            setParameter(event.parameter, event.value, true);
        else
            // A later post already shows its value to the host; it follows in this drain.
            applyParameter(event.parameter, event.value, true);
    }
    // After the queued events, which are older than any refused one.
    if (uiOverflow_.exchange(false, std::memory_order_acq_rel))
        applyRefusedPosts();
}

void SynthEngine::applyRefusedPosts() {
    for (int32_t i = 0; i < kNumParameters; ++i) {
        if (postRefused_[i].exchange(false, std::memory_order_acquire))
            setParameter(i, postedValue_[i].load(std::memory_order_relaxed), true);
    }
}
