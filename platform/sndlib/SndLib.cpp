#include "platform/sndlib/SndLib.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Header {
    int type = MUS_UNKNOWN_HEADER;
    int srate = 0;
    int64_t samples = 0;
    int chans = 0;
    int baseNote = 0;
};

struct OpenSound {
    std::string path;
    SNDFILE* file = nullptr;
    Header header;
    int channels = 0;
    int64_t position = 0;  // next value to read
};

std::mutex openLock;
std::map<int, OpenSound> openSounds;
int nextDescriptor = 3;
thread_local int lastBaseNote = 0;

bool readAt(int fd, int64_t offset, void* out, size_t n) {
    return pread(fd, out, n, static_cast<off_t>(offset)) == static_cast<ssize_t>(n);
}

uint32_t little32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t big32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

int containerType(const unsigned char* id) {
    if (std::memcmp(id, "RIFF", 4) == 0 && std::memcmp(id + 8, "WAVE", 4) == 0) return MUS_RIFF;
    if (std::memcmp(id, "RF64", 4) == 0) return MUS_RF64;
    if (std::memcmp(id, "FORM", 4) == 0 && std::memcmp(id + 8, "AIFF", 4) == 0) return MUS_AIFF;
    if (std::memcmp(id, "FORM", 4) == 0 && std::memcmp(id + 8, "AIFC", 4) == 0) return MUS_AIFC;
    return MUS_UNKNOWN_HEADER;
}

// The base note from the "smpl" (WAVE, a 32-bit unity note) or "INST" (AIFF, one byte) chunk;
// 0 when absent or outside 1 .. 127. Chunks are walked within the file's own size.
int readBaseNote(int fd, int type, int64_t fileSize) {
    const bool wave = type == MUS_RIFF;
    int64_t offset = 12;
    unsigned char chunk[8];
    while (offset + 8 <= fileSize && readAt(fd, offset, chunk, 8)) {
        const int64_t size = wave ? little32(chunk + 4) : big32(chunk + 4);
        const int64_t body = offset + 8;
        if (wave && std::memcmp(chunk, "smpl", 4) == 0 && size >= 16) {
            unsigned char note[4];
            if (!readAt(fd, body + 12, note, 4)) return 0;
            const uint32_t n = little32(note);
            return n >= 1 && n <= 127 ? static_cast<int>(n) : 0;
        }
        if (!wave && std::memcmp(chunk, "INST", 4) == 0 && size >= 1) {
            signed char note = 0;
            if (!readAt(fd, body, &note, 1)) return 0;
            return note >= 1 ? note : 0;
        }
        offset = body + size + (size & 1);
    }
    return 0;
}

bool decodable(const SF_INFO& info, int type) {
    const int container = info.format & SF_FORMAT_TYPEMASK;
    if (type == MUS_RIFF && container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) return false;
    if (type == MUS_AIFF && container != SF_FORMAT_AIFF) return false;
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return info.channels > 0;
        default:
            return false;
    }
}

// Reads the header of path; for a WAVE or AIFF file that libsndfile can decode it also hands
// back the open file when wanted (else it is closed). The type is set for any container so
// that callers can tell AIFF-C and the like apart from unreadable files.
Header readHeader(const char* path, SNDFILE** keep, int* channels) {
    Header header;
    if (path == nullptr) return header;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return header;
    struct stat st {};
    unsigned char id[12];
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !readAt(fd, 0, id, sizeof id)) {
        close(fd);
        return header;
    }
    const int type = containerType(id);
    if (type != MUS_RIFF && type != MUS_AIFF) {
        header.type = type;
        close(fd);
        return header;
    }
    const int baseNote = readBaseNote(fd, type, st.st_size);
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);
    if (file == nullptr) return header;
    if (!decodable(info, type)) {
        sf_close(file);
        return header;
    }
    header.type = type;
    header.srate = info.samplerate;
    header.samples = static_cast<int64_t>(info.frames) * info.channels;
    header.chans = info.channels;
    header.baseNote = baseNote;
    if (keep != nullptr) {
        *keep = file;
        *channels = info.channels;
    } else {
        sf_close(file);
    }
    return header;
}

Header headerOf(const char* path) {
    Header header;
    bool found = false;
    if (path != nullptr) {
        std::lock_guard<std::mutex> lock(openLock);
        for (auto it = openSounds.rbegin(); it != openSounds.rend(); ++it)
            if (it->second.path == path) {
                header = it->second.header;
                found = true;
                break;
            }
    }
    if (!found) header = readHeader(path, nullptr, nullptr);
    lastBaseNote = header.baseNote;
    return header;
}

}  // namespace

int mus_sound_open_input(const char* path) {
    OpenSound sound;
    sound.header = readHeader(path, &sound.file, &sound.channels);
    if (sound.file == nullptr) return -1;
    sound.path = path;
    lastBaseNote = sound.header.baseNote;
    std::lock_guard<std::mutex> lock(openLock);
    const int fd = nextDescriptor++;
    openSounds.emplace(fd, std::move(sound));
    return fd;
}

int mus_sound_close_input(int fd) {
    SNDFILE* file = nullptr;
    {
        std::lock_guard<std::mutex> lock(openLock);
        auto it = openSounds.find(fd);
        if (it == openSounds.end()) return -1;
        file = it->second.file;
        openSounds.erase(it);
    }
    sf_close(file);
    return 0;
}

int mus_sound_header_type(const char* path) {
    return headerOf(path).type;
}
int mus_sound_srate(const char* path) {
    return headerOf(path).srate;
}
int64_t mus_sound_samples(const char* path) {
    return headerOf(path).samples;
}
int mus_sound_chans(const char* path) {
    return headerOf(path).chans;
}
int mus_header_base_note() {
    return lastBaseNote;
}

int64_t mus_sound_read(int fd, int64_t first, int64_t last, int chans, float** bufs) {
    if (chans != 1 || bufs == nullptr || bufs[0] == nullptr || first < 0 || last < first) return -1;
    SNDFILE* file = nullptr;
    int channels = 0;
    {
        std::lock_guard<std::mutex> lock(openLock);
        auto it = openSounds.find(fd);
        if (it == openSounds.end()) return -1;
        file = it->second.file;
        channels = it->second.channels;
    }
    // libsndfile reads whole frames; partial frames at either end go through one frame's copy.
    if (sf_seek(file, first / channels, SEEK_SET) < 0) return -1;
    const int64_t wanted = last - first + 1;
    float* out = bufs[0];
    int64_t done = 0;
    std::vector<float> frame(channels);
    int64_t skip = first % channels;
    auto partialFrame = [&] {
        if (sf_readf_float(file, frame.data(), 1) != 1) return false;
        for (int64_t c = skip; c < channels && done < wanted; ++c)
            out[done++] = frame[c];
        skip = 0;
        return true;
    };
    bool more = skip == 0 || partialFrame();
    while (more && wanted - done >= channels) {
        const sf_count_t got = sf_readf_float(file, out + done, (wanted - done) / channels);
        if (got <= 0) more = false;
        done += got > 0 ? got * channels : 0;
    }
    if (more && done < wanted) partialFrame();
    if (done == 0 && sf_error(file) != SF_ERR_NO_ERROR) return -1;
    return done;
}
