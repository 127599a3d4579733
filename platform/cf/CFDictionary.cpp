#include "platform/cf/CFDictionary.h"

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, cf::retainCallBack, cf::releaseCallBack, nullptr, cf::equalCallBack, cf::hashCallBack};
// Strings are immutable here, so copying a key is retaining it.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = kCFTypeDictionaryKeyCallBacks;
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, cf::retainCallBack, cf::releaseCallBack, nullptr, cf::equalCallBack};

CFDictionaryValue::~CFDictionaryValue() {
    removeAll();
}

const CFDictionaryValue::Entry* CFDictionaryValue::find(const void* key) const {
    for (const Entry& entry : entries_)
        if (keys_.same(entry.first, key)) return &entry;
    return nullptr;
}

void CFDictionaryValue::set(const void* key, const void* value, bool replace) {
    for (Entry& entry : entries_) {
        if (!keys_.same(entry.first, key)) continue;
        if (replace) {
            const void* old = entry.second;
            entry.second = values_.keep(value);
            values_.drop(old);
        }
        return;
    }
    entries_.emplace_back(keys_.keep(key), values_.keep(value));
}

void CFDictionaryValue::remove(const void* key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!keys_.same(it->first, key)) continue;
        const Entry gone = *it;
        entries_.erase(it);
        keys_.drop(gone.first);
        values_.drop(gone.second);
        return;
    }
}

void CFDictionaryValue::removeAll() {
    std::vector<Entry> gone;
    gone.swap(entries_);
    for (const Entry& entry : gone) {
        keys_.drop(entry.first);
        values_.drop(entry.second);
    }
}

bool CFDictionaryValue::equals(const CFObject& other) const {
    const auto& d = static_cast<const CFDictionaryValue&>(other);
    if (d.entries_.size() != entries_.size()) return false;
    for (const Entry& entry : entries_) {
        const Entry* match = d.find(entry.first);
        if (!match || !values_.same(entry.second, match->second)) return false;
    }
    return true;
}

CFTypeID CFDictionaryGetTypeID() {
    return kCFDictionaryTypeID;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks* keyCallBacks,
                                                 const CFDictionaryValueCallBacks* valueCallBacks) {
    return new CFDictionaryValue(cf::rulesOf(keyCallBacks), cf::rulesOf(valueCallBacks));
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (count < 0 || ((!keys || !values) && count > 0)) return nullptr;
    CFMutableDictionaryRef dictionary =
        CFDictionaryCreateMutable(allocator, count, keyCallBacks, valueCallBacks);
    for (CFIndex i = 0; i < count; ++i)
        dictionary->set(keys[i], values[i], true);
    return dictionary;
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
    return dictionary ? static_cast<CFIndex>(dictionary->entries().size()) : 0;
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
    const CFDictionaryValue::Entry* entry = dictionary ? dictionary->find(key) : nullptr;
    return entry ? entry->second : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void* key, const void** value) {
    const CFDictionaryValue::Entry* entry = dictionary ? dictionary->find(key) : nullptr;
    if (entry && value) *value = entry->second;
    return entry != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key) {
    return dictionary && dictionary->find(key);
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys, const void** values) {
    if (!dictionary) return;
    size_t i = 0;
    for (const auto& [key, value] : dictionary->entries()) {
        if (keys) keys[i] = key;
        if (values) values[i] = value;
        ++i;
    }
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    if (dictionary) dictionary->set(key, value, true);
}

void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    if (dictionary) dictionary->set(key, value, false);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) {
    if (dictionary) dictionary->remove(key);
}

void CFDictionaryRemoveAllValues(CFMutableDictionaryRef dictionary) {
    if (dictionary) dictionary->removeAll();
}
