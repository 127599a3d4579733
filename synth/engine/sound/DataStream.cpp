#include "synth/engine/sound/DataStream.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char* copyText(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    char* p = new (std::nothrow) char[n];
    if (p) std::memcpy(p, s, n);
    return p;
}

// Temporary files are "<target>.tmp<pid>-<8 hex digits>": the pid tells a live save from one
// whose process died, the random part keeps a leftover from ever taking the name of a new one.
constexpr const char* kTempMark = ".tmp";
// No save takes this long; a leftover of a dead process older than this is removed.
constexpr long kStaleSeconds = 60;

bool isTempOf(const char* name, const char* base, long& pid) {
    std::size_t n = std::strlen(base);
    if (std::strncmp(name, base, n) != 0 || std::strncmp(name + n, kTempMark, 4) != 0) return false;
    const char* p = name + n + 4;
    char* end = nullptr;
    pid = std::strtol(p, &end, 10);
    if (end == p || pid <= 0 || *end != '-') return false;
    p = end + 1;
    for (int i = 0; i < 8; ++i, ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return false;
    return *p == 0;
}

// Removes what saves of this target left behind when their process was killed.
void removeStaleTemps(const char* target) {
    const char* slash = std::strrchr(target, '/');
    const char* base = slash ? slash + 1 : target;
    char* folder = copyText(slash ? target : ".");
    if (!folder) return;
    if (slash) folder[slash == target ? 1 : slash - target] = 0;
    DIR* dir = ::opendir(folder);
    delete[] folder;
    if (!dir) return;
    while (const dirent* e = ::readdir(dir)) {
        long pid = 0;
        if (!isTempOf(e->d_name, base, pid)) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still saving
        // A process seen from another pid namespace may still be writing: only old leftovers go.
        struct stat st;
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            std::time(nullptr) - st.st_mtime < kStaleSeconds)
            continue;
        ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// A fresh file beside the target, named after it; created exclusively with the
// usual creation mode so the saved file gets the permissions "wb" would give.
std::FILE* createTempBeside(const char* target, char*& tempPath) {
    removeStaleTemps(target);
    std::size_t n = std::strlen(target) + 48;
    tempPath = new (std::nothrow) char[n];
    if (!tempPath) return nullptr;
    static std::atomic<unsigned> saves{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::minstd_rand random(static_cast<unsigned>(now.tv_nsec) ^ (static_cast<unsigned>(now.tv_sec) << 7) ^
                            (static_cast<unsigned>(getpid()) << 15) ^ saves.fetch_add(1));
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::snprintf(tempPath, n, "%s%s%ld-%08x", target, kTempMark, static_cast<long>(getpid()),
                      static_cast<unsigned>(random()));
        int fd = ::open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* f = fdopen(fd, "wb");
            if (f) return f;
            ::close(fd);
            ::unlink(tempPath);
            break;
        }
        if (errno != EEXIST) break;
    }
    delete[] tempPath;
    tempPath = nullptr;
    return nullptr;
}

}  // namespace

DataStream::~DataStream() {
    release();
}

void DataStream::release() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (tempPath_) {
        ::unlink(tempPath_);  // an abandoned or failed save leaves no trace
        delete[] tempPath_;
        tempPath_ = nullptr;
    }
    delete[] targetPath_;
    targetPath_ = nullptr;
    if (ownsBuffer_) delete[] buffer_;
    buffer_ = nullptr;
    ownsBuffer_ = false;
}

bool DataStream::openRead(const char* path) {
    release();
    mode_ = kReadFile;
    position_ = 0;
    length_ = 0;
    capacity_ = 0;
    failed_ = false;
    if (!path) return false;
    file_ = std::fopen(path, "rb");
    if (!file_) return false;
    buffer_ = new (std::nothrow) unsigned char[kBufferSize];
    if (!buffer_) {
        release();
        return false;
    }
    ownsBuffer_ = true;
    std::size_t got = std::fread(buffer_, 1, kBufferSize, file_);
    if (got == 0 || got >= static_cast<std::size_t>(kBufferSize) || std::ferror(file_)) {
        release();
        return false;
    }
    length_ = static_cast<int32_t>(got);
    return true;
}

bool DataStream::openWrite(const char* path) {
    release();
    mode_ = kWriteFile;
    position_ = 0;
    length_ = 0;
    capacity_ = 0;
    failed_ = false;
    if (!path || !*path) return false;
    // Save where "wb" would write: through a link to the file it names, and
    // never over a file that could not be opened for writing.
    char* resolved = ::realpath(path, nullptr);
    targetPath_ = copyText(resolved ? resolved : path);
    std::free(resolved);
    if (!targetPath_) return false;
    struct stat st;
    bool exists = ::stat(targetPath_, &st) == 0;
    if (exists && (S_ISDIR(st.st_mode) || ::access(targetPath_, W_OK) != 0)) {
        release();
        return false;
    }
    file_ = createTempBeside(targetPath_, tempPath_);
    if (!file_) {
        release();
        return false;
    }
    // A replaced file keeps its permissions.
    if (exists) ::fchmod(fileno(file_), st.st_mode & 07777);
    buffer_ = new (std::nothrow) unsigned char[kBufferSize];
    if (!buffer_) {
        release();
        return false;
    }
    ownsBuffer_ = true;
    capacity_ = kMaxFileSize;
    return true;
}

bool DataStream::openMemoryRead(const void* memory, int32_t length) {
    release();
    mode_ = kReadMemory;
    position_ = 0;
    capacity_ = 0;
    failed_ = false;
    if (!memory && length > 0) return false;
    // Reading never writes through the pointer.
    buffer_ = memory ? static_cast<unsigned char*>(const_cast<void*>(memory)) : &emptyByte_;
    length_ = length > 0 ? length : 0;
    return true;
}

bool DataStream::openMemoryWrite(void* memory, int32_t capacity) {
    release();
    mode_ = kWriteMemory;
    position_ = 0;
    length_ = 0;
    failed_ = false;
    if (!memory) return false;
    buffer_ = static_cast<unsigned char*>(memory);
    capacity_ = capacity > 0 ? capacity : 0;
    return true;
}

bool DataStream::canRead(int32_t n) {
    if (failed_ || !buffer_ || (mode_ != kReadFile && mode_ != kReadMemory) || length_ - position_ < n) {
        failed_ = true;
        return false;
    }
    return true;
}

bool DataStream::canWrite(int32_t n) {
    if (failed_ || !buffer_ || (mode_ != kWriteFile && mode_ != kWriteMemory) || capacity_ - position_ < n) {
        failed_ = true;
        return false;
    }
    return true;
}

int32_t DataStream::readInt() {
    if (!canRead(4)) return 0;
    const unsigned char* p = buffer_ + position_;
    uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                 (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    position_ += 4;
    return static_cast<int32_t>(u);
}

float DataStream::readFloat() {
    if (!canRead(4)) return 0.0f;
    uint32_t u = static_cast<uint32_t>(readInt());
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

bool DataStream::readString(char* destination, int32_t capacity) {
    if (destination && capacity > 0) destination[0] = 0;
    if (!canRead(1)) return false;
    const unsigned char* start = buffer_ + position_;
    const void* zero = std::memchr(start, 0, static_cast<std::size_t>(length_ - position_));
    if (!zero) {
        failed_ = true;
        position_ = length_;
        return false;
    }
    int32_t n = static_cast<int32_t>(static_cast<const unsigned char*>(zero) - start);
    position_ += n + 1;
    if (!destination || n >= capacity) {
        failed_ = true;
        return false;
    }
    std::memcpy(destination, start, static_cast<std::size_t>(n) + 1);
    return true;
}

bool DataStream::skipString() {
    if (!canRead(1)) return false;
    const unsigned char* start = buffer_ + position_;
    const void* zero = std::memchr(start, 0, static_cast<std::size_t>(length_ - position_));
    if (!zero) {
        failed_ = true;
        position_ = length_;
        return false;
    }
    position_ += static_cast<int32_t>(static_cast<const unsigned char*>(zero) - start) + 1;
    return true;
}

bool DataStream::writeInt(int32_t value) {
    if (!canWrite(4)) return false;
    uint32_t u = static_cast<uint32_t>(value);
    unsigned char* p = buffer_ + position_;
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
    position_ += 4;
    return true;
}

bool DataStream::writeFloat(float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return writeInt(static_cast<int32_t>(u));
}

bool DataStream::writeString(const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text) + 1;
    if (n > static_cast<std::size_t>(kBufferSize) || !canWrite(static_cast<int32_t>(n))) {
        failed_ = true;
        return false;
    }
    std::memcpy(buffer_ + position_, text, n);
    position_ += static_cast<int32_t>(n);
    return true;
}

int32_t DataStream::remaining() const {
    int32_t end = (mode_ == kWriteFile || mode_ == kWriteMemory) ? capacity_ : length_;
    return end > position_ ? end - position_ : 0;
}

bool DataStream::close() {
    bool ok = buffer_ != nullptr && !failed_;
    if (mode_ == kWriteFile && file_) {
        bool written = ok;
        if (written && position_ > 0)
            written = std::fwrite(buffer_, 1, static_cast<std::size_t>(position_), file_) ==
                      static_cast<std::size_t>(position_);
        if (written) written = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
        written = (std::fclose(file_) == 0) && written;
        file_ = nullptr;
        if (written && tempPath_ && targetPath_ && std::rename(tempPath_, targetPath_) == 0) {
            delete[] tempPath_;  // now the target; nothing to remove
            tempPath_ = nullptr;
        } else {
            written = false;
        }
        ok = written;
    }
    release();
    return ok;
}
