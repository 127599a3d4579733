#pragma once
// Key-value tables. With the CFType callbacks keys compare by CFEqual and both keys and values are
// retained; with null callbacks they are raw pointers compared by identity. Keys keep the order of
// their first insertion.

#include <utility>
#include <vector>

#include "platform/cf/CFArray.h"

struct CFDictionaryKeyCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    const void* copyDescription;  // unused
    CFEqualCallBack equal;
    CFHashCallBack hash;
};
struct CFDictionaryValueCallBacks {
    CFIndex version;
    CFRetainCallBack retain;
    CFReleaseCallBack release;
    const void* copyDescription;  // unused
    CFEqualCallBack equal;
};
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;
extern const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks;
extern const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks;

class CFDictionaryValue : public CFObject {
public:
    using Entry = std::pair<const void*, const void*>;
    CFDictionaryValue(const cf::MemberRules& keys, const cf::MemberRules& values)
        : CFObject(kCFDictionaryTypeID), keys_(keys), values_(values) {}
    ~CFDictionaryValue() override;
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* find(const void* key) const;
    // Adds or replaces; replace false keeps an existing entry.
    void set(const void* key, const void* value, bool replace);
    void remove(const void* key);
    void removeAll();
    bool equals(const CFObject& other) const override;

private:
    const cf::MemberRules keys_;
    const cf::MemberRules values_;
    std::vector<Entry> entries_;
};
typedef const CFDictionaryValue* CFDictionaryRef;
typedef CFDictionaryValue* CFMutableDictionaryRef;

CFTypeID CFDictionaryGetTypeID();
CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks);
CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks);
CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary);
// Null when the key is absent (or the dictionary null).
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key);
Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void* key, const void** value);
Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key);
// keys and values may each be null; each receives CFDictionaryGetCount entries in order.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values);
void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void* key, const void* value);
void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key);
void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dictionary);
