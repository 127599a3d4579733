#include "platform/cf/CFNumber.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool isFloatType(CFNumberType type) {
    return type == kCFNumberFloat32Type || type == kCFNumberFloat64Type || type == kCFNumberFloatType ||
           type == kCFNumberDoubleType;
}

// Byte width of the integer types (0 for floats and unknown types).
int integerWidth(CFNumberType type) {
    switch (type) {
        case kCFNumberSInt8Type:
        case kCFNumberCharType:
            return 1;
        case kCFNumberSInt16Type:
        case kCFNumberShortType:
            return 2;
        case kCFNumberSInt32Type:
        case kCFNumberIntType:
            return 4;
        case kCFNumberSInt64Type:
        case kCFNumberLongType:
        case kCFNumberLongLongType:
        case kCFNumberCFIndexType:
            return 8;
        default:
            return 0;
    }
}

bool isSingle(CFNumberType type) {
    return type == kCFNumberFloat32Type || type == kCFNumberFloatType;
}

template <typename T>
void store(void* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

}  // namespace

bool CFNumberValue::equals(const CFObject& other) const {
    const auto& n = static_cast<const CFNumberValue&>(other);
    if (!isFloat_ && !n.isFloat_) return integer_ == n.integer_;
    const double a = isFloat_ ? real_ : static_cast<double>(integer_);
    const double b = n.isFloat_ ? n.real_ : static_cast<double>(n.integer_);
    return a == b;
}

CFHashCode CFNumberValue::hash() const {
    if (!isFloat_) return static_cast<CFHashCode>(integer_);
    if (real_ == std::floor(real_) && std::fabs(real_) < 9e18) return static_cast<CFHashCode>(int64_t(real_));
    return std::hash<double>()(real_);
}

CFTypeID CFNumberGetTypeID() {
    return kCFNumberTypeID;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
    if (!value) return nullptr;
    if (isFloatType(type)) {
        double real;
        if (isSingle(type)) {
            float f;
            std::memcpy(&f, value, sizeof f);
            real = f;
        } else {
            std::memcpy(&real, value, sizeof real);
        }
        return new CFNumberValue(type, 0, real, true);
    }
    int64_t integer = 0;
    switch (integerWidth(type)) {
        case 1:
            integer = *static_cast<const int8_t*>(value);
            break;
        case 2: {
            int16_t v;
            std::memcpy(&v, value, 2);
            integer = v;
            break;
        }
        case 4: {
            int32_t v;
            std::memcpy(&v, value, 4);
            integer = v;
            break;
        }
        case 8:
            std::memcpy(&integer, value, 8);
            break;
        default:
            return nullptr;
    }
    return new CFNumberValue(type, integer, 0.0, false);
}

CFNumberType CFNumberGetType(CFNumberRef number) {
    return number ? number->numberType() : 0;
}

Boolean CFNumberIsFloatType(CFNumberRef number) {
    return number && number->isFloat();
}

Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
    if (!number || !value) return false;
    if (isFloatType(type)) {
        const double real = number->isFloat() ? number->real() : static_cast<double>(number->integer());
        if (isSingle(type)) {
            const float f = static_cast<float>(real);
            store(value, f);
            return std::isnan(real) || static_cast<double>(f) == real;
        }
        store(value, real);
        return number->isFloat() || static_cast<int64_t>(real) == number->integer();
    }
    const int width = integerWidth(type);
    if (width == 0) return false;
    int64_t integer;
    bool exact = true;
    if (number->isFloat()) {
        const double real = number->real();
        if (!std::isfinite(real)) {
            integer = 0;
            exact = false;
        } else {
            const double cut = std::trunc(std::fmax(-9.2e18, std::fmin(9.2e18, real)));
            integer = static_cast<int64_t>(cut);
            exact = cut == real;
        }
    } else {
        integer = number->integer();
    }
    const int bits = width * 8;
    if (bits < 64) {
        const int64_t low = -(int64_t(1) << (bits - 1));
        const int64_t high = (int64_t(1) << (bits - 1)) - 1;
        if (integer < low || integer > high) {
            exact = false;
            integer = integer < low ? low : high;
        }
    }
    switch (width) {
        case 1:
            store(value, static_cast<int8_t>(integer));
            break;
        case 2:
            store(value, static_cast<int16_t>(integer));
            break;
        case 4:
            store(value, static_cast<int32_t>(integer));
            break;
        default:
            store(value, integer);
            break;
    }
    return exact;
}

namespace {
constinit const CFBooleanValue trueValue(true);
constinit const CFBooleanValue falseValue(false);
}  // namespace
const CFBooleanRef kCFBooleanTrue = &trueValue;
const CFBooleanRef kCFBooleanFalse = &falseValue;

CFTypeID CFBooleanGetTypeID() {
    return kCFBooleanTypeID;
}
Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    return boolean && boolean->value();
}
