#pragma once
// Byte strings.

#include <vector>

#include "platform/cf/CFBase.h"

class CFDataValue : public CFObject {
public:
    CFDataValue(const uint8_t* bytes, size_t length)
        : CFObject(kCFDataTypeID), bytes_(bytes, bytes + length) {}
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    bool equals(const CFObject& other) const override {
        return bytes_ == static_cast<const CFDataValue&>(other).bytes_;
    }

private:
    const std::vector<uint8_t> bytes_;
};
typedef const CFDataValue* CFDataRef;

CFTypeID CFDataGetTypeID();
// Copies length bytes; null for a negative length or null bytes with a length above 0.
CFDataRef CFDataCreate(CFAllocatorRef allocator, const uint8_t* bytes, CFIndex length);
CFIndex CFDataGetLength(CFDataRef data);
// Null for null or empty data.
const uint8_t* CFDataGetBytePtr(CFDataRef data);
// Copies the range, cut to the data's length.
void CFDataGetBytes(CFDataRef data, CFRange range, uint8_t* buffer);
