#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "synth/engine/sound/DataStream.h"

// What every reader target shares: the fuzzer's bytes as a read stream (at most what a file may
// hold), and a way to report a broken promise that the sanitizers would not see.

inline bool openInput(DataStream& stream, const uint8_t* data, size_t size) {
    const size_t n = size < static_cast<size_t>(DataStream::kMaxFileSize) ? size : DataStream::kMaxFileSize;
    return stream.openMemoryRead(data, static_cast<int32_t>(n));
}

// A finding: libFuzzer keeps the input that got here.
[[noreturn]] inline void finding(const char* what) {
    __builtin_printf("finding: %s\n", what);
    std::abort();
}

// Whatever a reader accepted, its writer must write and the reader must accept again.
template <class T>
void expectRoundTrip(const T& loaded, T& again) {
    static unsigned char* buffer = new unsigned char[DataStream::kBufferSize];
    DataStream out;
    out.openMemoryWrite(buffer, DataStream::kMaxFileSize);
    if (!loaded.write(out)) finding("an accepted record does not write");
    const int32_t length = out.position();
    out.close();
    DataStream in;
    in.openMemoryRead(buffer, length);
    if (!again.read(in)) finding("a written record does not read back");
}
