#pragma once
// Ordered lists of values. With kCFTypeArrayCallBacks the array retains what it holds and compares by
// CFEqual; with null callbacks it holds raw pointers, neither retained nor released (the form hosts
// expect of a factory preset list, whose records their owner frees).

#include <vector>

#include "platform/cf/CFBase.h"

typedef const void* (*CFRetainCallBack)(CFAllocatorRef allocator, const void* value);
typedef void (*CFReleaseCallBack)(CFAllocatorRef allocator, const void* value);
typedef Boolean (*CFEqualCallBack)(const void* a, const void* b);
typedef CFHashCode (*CFHashCallBack)(const void* value);

struct CFArrayCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    const void* copyDescription;  // unused
    CFEqualCallBack equal;
};
extern const CFArrayCallBacks kCFTypeArrayCallBacks;

namespace cf {
// How a container keeps one kind of member: its retain, release and equality (pointer identity when
// no callbacks were given).
struct MemberRules {
    CFRetainCallBack retain = nullptr;
    CFReleaseCallBack release = nullptr;
    CFEqualCallBack equal = nullptr;
    CFHashCallBack hash = nullptr;

    const void* keep(const void* value) const { return retain && value ? retain(nullptr, value) : value; }
    void drop(const void* value) const {
        if (release && value) release(nullptr, value);
    }
    bool same(const void* a, const void* b) const {
        return equal ? a == b || (a && b && equal(a, b)) : a == b;
    }
};

// The CFType callbacks: CFRetain, CFRelease, CFEqual, CFHash.
const void* retainCallBack(CFAllocatorRef allocator, const void* value);
void releaseCallBack(CFAllocatorRef allocator, const void* value);
Boolean equalCallBack(const void* a, const void* b);
CFHashCode hashCallBack(const void* value);

// Rules from an array's or dictionary's callback record; null gives raw pointers.
template <typename Callbacks>
MemberRules rulesOf(const Callbacks* callbacks) {
    MemberRules rules;
    if (callbacks) {
        rules.retain = callbacks->retain;
        rules.release = callbacks->release;
        rules.equal = callbacks->equal;
    }
    return rules;
}
}  // namespace cf

class CFArrayValue : public CFObject {
public:
    explicit CFArrayValue(const cf::MemberRules& rules) : CFObject(kCFArrayTypeID), rules_(rules) {}
    ~CFArrayValue() override;
    const std::vector<const void*>& values() const { return values_; }
    const cf::MemberRules& rules() const { return rules_; }
    void append(const void* value) { values_.push_back(rules_.keep(value)); }
    void removeAt(size_t index);
    void removeAll();
    bool equals(const CFObject& other) const override;

private:
    const cf::MemberRules rules_;
    std::vector<const void*> values_;
};
typedef const CFArrayValue* CFArrayRef;
typedef CFArrayValue* CFMutableArrayRef;

CFTypeID CFArrayGetTypeID();
// callbacks null: raw pointers, not retained.
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                         const CFArrayCallBacks* callbacks);
CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callbacks);
CFIndex CFArrayGetCount(CFArrayRef array);
// Null for an index outside the array.
const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index);
void CFArrayAppendValue(CFMutableArrayRef array, const void* value);
void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index);
void CFArrayRemoveAllValues(CFMutableArrayRef array);
