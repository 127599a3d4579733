#include "platform/cf/CFData.h"

#include <algorithm>
#include <cstring>

CFTypeID CFDataGetTypeID() {
    return kCFDataTypeID;
}

CFDataRef CFDataCreate(CFAllocatorRef, const uint8_t* bytes, CFIndex length) {
    if (length < 0 || (!bytes && length > 0)) return nullptr;
    return new CFDataValue(bytes, static_cast<size_t>(length));
}

CFIndex CFDataGetLength(CFDataRef data) {
    return data ? static_cast<CFIndex>(data->bytes().size()) : 0;
}

const uint8_t* CFDataGetBytePtr(CFDataRef data) {
    return data && !data->bytes().empty() ? data->bytes().data() : nullptr;
}

void CFDataGetBytes(CFDataRef data, CFRange range, uint8_t* buffer) {
    const CFIndex length = CFDataGetLength(data);
    if (!buffer || range.location < 0 || range.length <= 0 || range.location >= length) return;
    const CFIndex count = std::min(range.length, length - range.location);
    std::memcpy(buffer, data->bytes().data() + range.location, static_cast<size_t>(count));
}
