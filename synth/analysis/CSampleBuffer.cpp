#include "synth/analysis/CSampleBuffer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "platform/sndlib/SndLib.h"

namespace {

// The descriptor is closed on every path out of load.
struct OpenSound {
    explicit OpenSound(const char* path) : fd(mus_sound_open_input(path)) {}
    ~OpenSound() {
        if (fd >= 0) mus_sound_close_input(fd);
    }
    int fd;
};

}  // namespace

bool CSampleBuffer::load(const char* path) {
    OpenSound sound(path);
    if (sound.fd < 0) return false;
    const int type = mus_sound_header_type(path);
    if (type != MUS_RIFF && type != MUS_AIFF) return false;

    const int rate = mus_sound_srate(path);
    const int64_t values = mus_sound_samples(path);
    const int channels = mus_sound_chans(path);
    const int note = mus_header_base_note();
    if (rate < 1 || rate > kMaxSampleRate || channels < 1) return false;
    if (values < channels || values > std::numeric_limits<int32_t>::max()) return false;

    std::unique_ptr<float[]> read(new (std::nothrow) float[values]);
    if (!read) return false;
    float* bufs[] = {read.get()};
    const int64_t got = mus_sound_read(sound.fd, 0, values - 1, 1, bufs);
    if (got < 0) return false;
    // A file shorter than its header says keeps the whole frames it holds.
    const int32_t frames = static_cast<int32_t>(got / channels);
    if (frames == 0) return false;
    const int64_t kept = static_cast<int64_t>(frames) * channels;
    for (int64_t i = 0; i < kept; ++i)
        if (!std::isfinite(read[i])) read[i] = 0.0f;

    if (channels > 1) {
        std::unique_ptr<float[]> mono(new (std::nothrow) float[frames]);
        if (!mono) return false;
        for (int32_t j = 0; j < frames; ++j) {
            const float* frame = read.get() + static_cast<int64_t>(j) * channels;
            float total = 0.0f;
            for (int c = 0; c < channels; ++c)
                total += frame[c];
            mono[j] = total / static_cast<float>(channels);
        }
        read = std::move(mono);
    }
    samples_ = std::move(read);
    count_ = frames;
    sampleRate_ = static_cast<float>(rate);
    baseNote_ = note >= 1 && note <= 127 ? note : -1;
    return true;
}

void CSampleBuffer::trimSilence(float threshold) {
    if (count_ <= 0) return;
    const float* x = samples_.get();
    int32_t start = 0;
    for (int32_t i = 0; i < count_; ++i)
        if (x[i] != x[0]) {
            start = i;
            break;
        }
    int32_t end = count_ - 1;
    for (int32_t i = count_ - 1; i >= 0; --i)
        if (x[i] > threshold || x[i] < -threshold) {
            end = i;
            break;
        }
    const int32_t n = end >= start ? end - start + 1 : 0;
    std::unique_ptr<float[]> kept(new float[n > 0 ? n : 1]);
    if (n > 0) std::memcpy(kept.get(), x + start, sizeof(float) * n);
    samples_ = std::move(kept);
    count_ = n;
}

void CSampleBuffer::normalize(float target) {
    float peak = 0.0f;
    for (int32_t i = 0; i < count_; ++i) {
        const float x = samples_[i];
        if (x > peak) peak = x;
        if (-x > peak) peak = -x;
    }
    if (!(peak > 0.0f)) return;
    const float factor = target / peak;
    for (int32_t i = 0; i < count_; ++i)
        samples_[i] *= factor;
}

float CSampleBuffer::duration() const {
    return count_ > 0 ? static_cast<float>(count_) / sampleRate_ : 0.0f;
}

void CSampleBuffer::truncate(float seconds) {
    const float wanted = seconds * sampleRate_;
    if (!(wanted >= 0.0f)) {
        count_ = 0;
    } else if (wanted < static_cast<float>(count_)) {
        count_ = static_cast<int32_t>(wanted);
    }
}
