// OS: the audio side. processEvents fills the event ring; process renders in 1 ms control steps and
// applies the ring's entries between them.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "loopplayer/engine/FpuMode.h"
#include "loopplayer/engine/OS.h"

void OS::clearVoices() {
    for (OS_VOICE& v : voices_)
        v.clear();
}

void OS::resetControllers() {
    for (auto& array : controllers_)
        std::fill(std::begin(array), std::end(array), 1.0f);
}

VstInt32 OS::processEvents(VstEvents* events) {
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = static_cast<uint8_t>(midi->midiData[0]);
        const int data1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        // Frames before the block count as its first frame.
        const int32_t delta = std::max<VstInt32>(midi->deltaFrames, 0);
        constexpr float kBy127 = 0.007874016f;
        switch (status & 0xF0) {
            case 0x80:
            case 0x90: {
                EH_EVENT& e = Norvik_CreateEvent(events_, 0, delta);
                e.note = data1;
                e.data = data2;
                e.value = static_cast<float>(data2) * kBy127;
                e.flags = (status & 0xF0) == 0x90 && data2 > 0 ? kEhNoteOn : kEhNoteOff;
                Norvik_CloseEvent(events_);
                break;
            }
            case 0xB0: {
                EH_EVENT& e = Norvik_CreateEvent(events_, 0, delta);
                e.controller = data1;
                e.data = data2;
                e.value = static_cast<float>(data2) * kBy127;
                Norvik_CloseEvent(events_);
                // These act at once, not at the entry's frame.
                if (data1 == 121) resetControllers();
                if (data1 == 120 || (data1 >= 123 && data1 <= 127)) silenceVoicesNow();
                break;
            }
            case 0xC0:
                if (data1 == 0) {
                    EH_EVENT& e = Norvik_CreateEvent(events_, 0, delta);
                    e.flags = kEhProgram;
                    e.data = 0;
                    Norvik_CloseEvent(events_);
                }
                break;
            case 0xE0: {
                EH_EVENT& e = Norvik_CreateEvent(events_, 0, delta);
                e.controller = kEhPitchBend;
                e.data = data1 | data2 << 7;
                e.value = static_cast<float>(e.data) / 16383.0f;
                Norvik_CloseEvent(events_);
                break;
            }
            default:
                break;
        }
    }
    return 1;
}

// While the gate is closed the user-interface side may be stopping voices itself: the voices are then
// cleared by the next rendered process call, before it applies any entry.
void OS::silenceVoicesNow() {
    if (gate_.enterProcess()) {
        clearVoices();
        gate_.leaveProcess();
    } else {
        voiceClearPending_ = true;
    }
}

void OS::drainUiNotes() {
    EH_EVENT note;
    while (uiNotes_.pop(note)) {
        EH_EVENT& e = Norvik_CreateEvent(events_, 0, 0);
        e = note;
        Norvik_CloseEvent(events_);
    }
}

void OS::process(float** inputs, float** outputs, VstInt32 sampleFrames) {
    if (!gate_.enterProcess()) return;
    {
        ScopedProcessFpuMode fpu;
        if (voiceClearPending_) clearVoices();
        voiceClearPending_ = false;
        drainUiNotes();
        const float stepFrames = hostSampleRate_ / 1000.0f;
        const int dueWindow = static_cast<int>(stepFrames);
        // Entries the host dated past this block are due at its last frame, so none is held back.
        const int lastFrame = std::max(sampleFrames - 1, 0);
        int remaining = sampleFrames;
        int offset = 0;
        while (remaining > 0) {
            const int n = static_cast<int>(stepCountdown_);
            if (remaining < n) {
                renderVoices(outputs, offset, remaining);
                stepCountdown_ -= static_cast<float>(remaining);
                break;
            }
            if (n > 0) {
                renderVoices(outputs, offset, n);
                offset += n;
            }
            remaining -= n;
            stepCountdown_ = stepCountdown_ - static_cast<float>(n) + stepFrames;
            while (const EH_EVENT* e = Norvik_GetEvent(events_)) {
                if (std::min(e->deltaFrames, lastFrame) >= offset + dueWindow) break;
                const EH_EVENT entry = *e;
                Norvik_ForgetEvent(events_);
                applyEvent(entry);
            }
            handleModulationSources();
        }
    }
    gate_.leaveProcess();
}

void OS::applyEvent(const EH_EVENT& e) {
    switch (e.flags) {
        case kEhProgram:
            setProgram(e.data);
            updateDisplay();
            return;
        case kEhNoteOn:
            noteOn(e.channel, e.note, e.value);
            return;
        case kEhNoteOff:
            noteOff(e.channel, e.note, e.value);
            return;
        default:
            break;
    }
    // Controllers the voices read, by channel; 16..63 move loop points; the rest have no effect here.
    static constexpr int kArrays[][2] = {{7, kCC7},   {11, kCC11}, {74, kCC74},
                                         {71, kCC71}, {73, kCC73}, {72, kCC72}};
    for (const auto& [cc, array] : kArrays) {
        if (e.controller == cc) {
            controllers_[array][e.channel & 15] = e.value;
            return;
        }
    }
    if (e.controller >= 16 && e.controller <= 63) moveLoopPoint(e.controller, e.value);
}

// Controllers 16..63 move the loop points of keys 24..47: even ones Start, odd ones End.
void OS::moveLoopPoint(int controller, float value) {
    const int key = (controller - 16) / 2 + kLoopBrowseKeys;
    const int startIndex = loopParamIndex(key, kParamStart);
    const int endIndex = loopParamIndex(key, kParamEnd);
    float start = loadParameter(startIndex);
    float end = loadParameter(endIndex);
    const float position = value * 127.0f * 0.0078125f;
    if (controller % 2 == 1) {
        end = position;
    } else if (loadParameter(loopParamIndex(key, kParamLock)) < 0.5f) {
        start = position;
    } else {
        end = end + (position - start);
        if (end > 1.0f) end -= 1.0f;
        start = position;
        if (end <= 0.0f) end += 1.0f;
    }
    if (start == 1.0f) start = 0.0f;
    if (end == 0.0f) end = 1.0f;
    storeParameter(startIndex, start);
    storeParameter(endIndex, end);
    if (editorOpen_.load(std::memory_order_relaxed) && editorInfo_.selectedKey == key)
        loopChangeCounter_.fetch_add(1, std::memory_order_relaxed);
}

// As each sounding voice's routine in voice order, with the filters side by side.
void OS::renderVoices(float** outputs, int offset, int frames) {
    voiceBank_.render(voices_, kLoopKeys, outputs, offset, frames, playbackStep_, filterSeed_);
}

void OS::keyParameters(int key, float (&out)[kLoopKeyParams]) const {
    for (int p = 0; p < kLoopKeyParams; ++p)
        out[p] = loadParameter(loopParamIndex(key, p));
}

void OS::handleModulationSources() {
    float params[kLoopKeyParams];
    for (OS_VOICE& v : voices_) {
        if (v.state == OS_VOICE::kIdle) continue;
        keyParameters(v.key, params);
        v.controlStep(params, controllers_);
    }
}

OS_VOICE* OS::getVoice(int note) {
    return ::getVoice(voices_, kLoopKeys);
}

void OS::noteOn(int channel, int note, float velocity) {
    const int key = note - kLoopFirstNote;
    if (key < 0 || key >= kLoopKeys) return;
    const RAM_SAMPLEPROPERTIES& record = currentProgram_->keys[key];
    if (record.sample == 255) return;
    RAM_SAMPLE* slot = getRamSample(record);
    if (!OS_VOICE::playable(slot)) return;
    float params[kLoopKeyParams];
    keyParameters(key, params);
    getVoice(note)->start(key, note, velocity, params, slot, hostSampleRate_);
}

void OS::noteOff(int channel, int note, float velocity) {
    if (note - kLoopFirstNote < 0 || note - kLoopFirstNote >= kLoopKeys) return;
    releaseNote(voices_, kLoopKeys, note);
}
