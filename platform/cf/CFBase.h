#pragma once
// Reference-counted values under the Core Foundation call names: every value starts with one
// reference held by its creator ("Create" and "Copy" calls), "Get" calls hand out a value without a
// reference. Values are immutable unless made by a "CreateMutable" call. Reference counts are atomic,
// so values may be shared between threads; a mutable value belongs to one thread at a time.
//
// Unlike the original calls, null is tolerated everywhere: CFRelease(null) does nothing and a query
// on null answers 0, null or false.

#include <atomic>
#include <cstddef>
#include <cstdint>

typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFHashCode;
typedef unsigned long CFOptionFlags;
typedef unsigned char Boolean;
typedef const void* CFTypeRef;
typedef const void* CFAllocatorRef;

constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

struct CFRange {
    CFIndex location;
    CFIndex length;
};
inline CFRange CFRangeMake(CFIndex location, CFIndex length) {
    return CFRange{location, length};
}

enum CFComparisonResult : CFIndex {
    kCFCompareLessThan = -1,
    kCFCompareEqualTo = 0,
    kCFCompareGreaterThan = 1
};

// The base every value derives from; only the cf sources see more than its address.
class CFObject {
public:
    constexpr explicit CFObject(CFTypeID type, bool immortal = false) : type_(type), immortal_(immortal) {}
    virtual ~CFObject() = default;
    CFObject(const CFObject&) = delete;
    CFObject& operator=(const CFObject&) = delete;

    CFTypeID type() const { return type_; }
    virtual bool equals(const CFObject& other) const { return this == &other; }
    virtual CFHashCode hash() const { return reinterpret_cast<uintptr_t>(this); }

    void retain() const;
    // Deletes the value when the last reference goes.
    void release() const;
    CFIndex retainCount() const;
    // Constant values (CFSTR, the booleans) live for the whole process; retain and release leave them.
    void makeImmortal() { immortal_ = true; }

private:
    const CFTypeID type_;
    mutable std::atomic<CFIndex> references_{1};
    bool immortal_;
};

// Type identifiers of the value kinds.
enum : CFTypeID {
    kCFStringTypeID = 7,
    kCFNumberTypeID = 22,
    kCFBooleanTypeID = 21,
    kCFDataTypeID = 20,
    kCFArrayTypeID = 19,
    kCFDictionaryTypeID = 18,
};

CFTypeRef CFRetain(CFTypeRef value);
void CFRelease(CFTypeRef value);
CFIndex CFGetRetainCount(CFTypeRef value);
// 0 for null.
CFTypeID CFGetTypeID(CFTypeRef value);
// Same kind and same contents (strings, numbers, data, arrays and dictionaries compare by value).
Boolean CFEqual(CFTypeRef a, CFTypeRef b);
CFHashCode CFHash(CFTypeRef value);

namespace cf {
// The object behind a reference, or null when value is null or of another kind.
template <typename T>
const T* as(CFTypeRef value, CFTypeID type) {
    const auto* object = static_cast<const CFObject*>(value);
    return object && object->type() == type ? static_cast<const T*>(object) : nullptr;
}
}  // namespace cf
