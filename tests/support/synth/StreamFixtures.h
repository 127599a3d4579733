#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "support/ByteBuilder.h"

class DataStream;

// Runs writer on a memory-write DataStream of the full buffer size and returns
// the bytes written; *ok (when given) is the writer's result and the stream not failed.
std::vector<uint8_t> captureWrite(const std::function<bool(DataStream&)>& writer, bool* ok = nullptr);
// Opens stream for reading on the builder's bytes (which must outlive the stream).
bool openOn(DataStream& stream, const ByteBuilder& bytes);
