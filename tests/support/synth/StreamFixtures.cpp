#include "support/synth/StreamFixtures.h"

#include "synth/engine/sound/DataStream.h"

std::vector<uint8_t> captureWrite(const std::function<bool(DataStream&)>& writer, bool* ok) {
    std::vector<uint8_t> memory(DataStream::kBufferSize);
    DataStream stream;
    stream.openMemoryWrite(memory.data(), DataStream::kBufferSize);
    bool result = writer(stream);
    bool notFailed = !stream.failed();
    int32_t n = stream.position();
    stream.close();
    if (ok) *ok = result && notFailed;
    memory.resize(static_cast<std::size_t>(n));
    return memory;
}

bool openOn(DataStream& stream, const ByteBuilder& bytes) {
    return stream.openMemoryRead(bytes.data(), static_cast<int32_t>(bytes.size()));
}
