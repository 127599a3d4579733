#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Little-endian reader and writer of int32, float32 and zero-terminated strings
// over one byte buffer, bound to a file or to the caller's memory.
//
// Hardened: a read past the data or a write past the capacity does nothing,
// returns 0 / false and sets a sticky failure; every later read or write is then
// refused too, so a record reader may check failed() once at its end. A file
// save goes to a temporary file beside the target and is renamed over it by
// close() only when every write succeeded; otherwise the old file stays, and
// the temporary file goes on every path. One left by a killed process never
// blocks a save; the next save of the same target removes it once it is a
// minute old.
//
// Threads: one thread at a time per stream (the user-interface thread).
class DataStream {
public:
    static constexpr int32_t kBufferSize = 1536000;
    // A readable file is 1 .. kBufferSize - 1 bytes, so file writes stop there.
    static constexpr int32_t kMaxFileSize = kBufferSize - 1;

    enum Mode : int32_t { kReadFile = 0, kWriteFile = 1, kReadMemory = 2, kWriteMemory = 3 };

    DataStream() = default;
    // Frees a buffer the stream allocated; an unclosed write is abandoned (the
    // target is left as it was).
    ~DataStream();
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;

    bool openRead(const char* path);
    bool openWrite(const char* path);
    // The memory stays the caller's; false only for a null pointer. A negative
    // length counts as 0.
    bool openMemoryRead(const void* memory, int32_t length);
    bool openMemoryWrite(void* memory, int32_t capacity = kBufferSize);

    // 0 past the data (and the stream fails).
    int32_t readInt();
    float readFloat();
    // Copies the string up to its zero into destination (capacity bytes with the
    // terminator) and moves past the zero. False, with the stream failed and
    // destination "", when no zero lies within the data or the string does not
    // fit; an overlong string is consumed.
    bool readString(char* destination, int32_t capacity);
    template <std::size_t N>
    bool readString(char (&destination)[N]) {
        return readString(destination, static_cast<int32_t>(N));
    }
    // Moves past the next zero-terminated string without copying it.
    bool skipString();

    // False when the value did not fit (the stream fails, nothing is written).
    bool writeInt(int32_t value);
    bool writeFloat(float value);
    bool writeString(const char* text);

    // Unread bytes when reading, free capacity when writing; never negative.
    int32_t remaining() const;
    bool failed() const { return failed_; }
    bool isOpen() const { return buffer_ != nullptr; }
    int32_t position() const { return position_; }
    int32_t length() const { return length_; }
    int32_t mode() const { return mode_; }

    // Write file: commits the bytes written (temporary file renamed over the
    // target) unless the stream failed. File modes free the buffer; memory modes
    // only detach. False when the stream failed or the commit did not happen.
    bool close();

private:
    bool canRead(int32_t n);
    bool canWrite(int32_t n);
    void release();

    std::FILE* file_ = nullptr;
    int32_t position_ = 0;
    int32_t length_ = 0;
    unsigned char* buffer_ = nullptr;
    int32_t mode_ = kReadFile;
    int32_t capacity_ = 0;
    bool ownsBuffer_ = false;
    bool failed_ = false;
    char* targetPath_ = nullptr;   // write file: final name
    char* tempPath_ = nullptr;     // write file: where the bytes go first
    unsigned char emptyByte_ = 0;  // buffer of an empty memory read
};
