#include "platform/cf/CFBase.h"

void CFObject::retain() const {
    if (!immortal_) references_.fetch_add(1, std::memory_order_relaxed);
}

void CFObject::release() const {
    if (immortal_) return;
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

CFIndex CFObject::retainCount() const {
    return references_.load(std::memory_order_relaxed);
}

CFTypeRef CFRetain(CFTypeRef value) {
    if (value) static_cast<const CFObject*>(value)->retain();
    return value;
}

void CFRelease(CFTypeRef value) {
    if (value) static_cast<const CFObject*>(value)->release();
}

CFIndex CFGetRetainCount(CFTypeRef value) {
    return value ? static_cast<const CFObject*>(value)->retainCount() : 0;
}

CFTypeID CFGetTypeID(CFTypeRef value) {
    return value ? static_cast<const CFObject*>(value)->type() : 0;
}

Boolean CFEqual(CFTypeRef a, CFTypeRef b) {
    if (a == b) return true;
    if (!a || !b) return false;
    const auto* x = static_cast<const CFObject*>(a);
    const auto* y = static_cast<const CFObject*>(b);
    return x->type() == y->type() && x->equals(*y);
}

CFHashCode CFHash(CFTypeRef value) {
    return value ? static_cast<const CFObject*>(value)->hash() : 0;
}
