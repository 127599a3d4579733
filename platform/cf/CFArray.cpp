#include "platform/cf/CFArray.h"

namespace cf {
const void* retainCallBack(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void releaseCallBack(CFAllocatorRef, const void* value) {
    CFRelease(value);
}
Boolean equalCallBack(const void* a, const void* b) {
    return CFEqual(a, b);
}
CFHashCode hashCallBack(const void* value) {
    return CFHash(value);
}
}  // namespace cf

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, cf::retainCallBack, cf::releaseCallBack, nullptr,
                                                cf::equalCallBack};

CFArrayValue::~CFArrayValue() {
    removeAll();
}

void CFArrayValue::removeAt(size_t index) {
    rules_.drop(values_[index]);
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
}

void CFArrayValue::removeAll() {
    for (const void* value : values_)
        rules_.drop(value);
    values_.clear();
}

bool CFArrayValue::equals(const CFObject& other) const {
    const auto& a = static_cast<const CFArrayValue&>(other);
    if (a.values_.size() != values_.size()) return false;
    for (size_t i = 0; i < values_.size(); ++i)
        if (!rules_.same(values_[i], a.values_[i])) return false;
    return true;
}

CFTypeID CFArrayGetTypeID() {
    return kCFArrayTypeID;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks* callbacks) {
    return new CFArrayValue(cf::rulesOf(callbacks));
}

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                         const CFArrayCallBacks* callbacks) {
    if (count < 0 || (!values && count > 0)) return nullptr;
    CFMutableArrayRef array = CFArrayCreateMutable(allocator, count, callbacks);
    for (CFIndex i = 0; i < count; ++i)
        array->append(values[i]);
    return array;
}

CFIndex CFArrayGetCount(CFArrayRef array) {
    return array ? static_cast<CFIndex>(array->values().size()) : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
    if (index < 0 || index >= CFArrayGetCount(array)) return nullptr;
    return array->values()[static_cast<size_t>(index)];
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) {
    if (array) array->append(value);
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index) {
    if (index >= 0 && index < CFArrayGetCount(array)) array->removeAt(static_cast<size_t>(index));
}

void CFArrayRemoveAllValues(CFMutableArrayRef array) {
    if (array) array->removeAll();
}
