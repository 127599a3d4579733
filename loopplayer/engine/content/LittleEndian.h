#pragma once

#include <cstdint>
#include <cstring>

// The loop player's files and chunk are little-endian whatever the processor.
inline uint32_t loadLE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline void storeLE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 32-bit field read as stored (little-endian) into native order, in place.
inline void fromLittleEndian(void* field) {
    const uint32_t bits = loadLE32(field);
    std::memcpy(field, &bits, 4);
}

// A 32-bit field in native order stored little-endian, in place.
inline void toLittleEndian(void* field) {
    uint32_t bits;
    std::memcpy(&bits, field, 4);
    storeLE32(field, bits);
}
