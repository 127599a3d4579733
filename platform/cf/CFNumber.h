#pragma once
// Numbers (held as a 64-bit integer or a 64-bit float, by their creation type) and the two booleans.

#include "platform/cf/CFBase.h"

typedef CFIndex CFNumberType;
enum : CFNumberType {
    kCFNumberSInt8Type = 1,
    kCFNumberSInt16Type = 2,
    kCFNumberSInt32Type = 3,
    kCFNumberSInt64Type = 4,
    kCFNumberFloat32Type = 5,
    kCFNumberFloat64Type = 6,
    kCFNumberCharType = 7,
    kCFNumberShortType = 8,
    kCFNumberIntType = 9,
    kCFNumberLongType = 10,
    kCFNumberLongLongType = 11,
    kCFNumberFloatType = 12,
    kCFNumberDoubleType = 13,
    kCFNumberCFIndexType = 14,
};

class CFNumberValue : public CFObject {
public:
    CFNumberValue(CFNumberType type, int64_t integer, double real, bool isFloat)
        : CFObject(kCFNumberTypeID), type_(type), integer_(integer), real_(real), isFloat_(isFloat) {}
    CFNumberType numberType() const { return type_; }
    bool isFloat() const { return isFloat_; }
    int64_t integer() const { return integer_; }
    double real() const { return real_; }
    bool equals(const CFObject& other) const override;
    CFHashCode hash() const override;

private:
    const CFNumberType type_;
    const int64_t integer_;
    const double real_;
    const bool isFloat_;
};
typedef const CFNumberValue* CFNumberRef;

class CFBooleanValue : public CFObject {
public:
    constexpr explicit CFBooleanValue(bool value) : CFObject(kCFBooleanTypeID, true), value_(value) {}
    bool value() const { return value_; }

private:
    const bool value_;
};
typedef const CFBooleanValue* CFBooleanRef;

CFTypeID CFNumberGetTypeID();
// Null for an unknown type or a null value pointer.
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType type, const void* value);
CFNumberType CFNumberGetType(CFNumberRef number);
Boolean CFNumberIsFloatType(CFNumberRef number);
// Converts into the asked type; false when the conversion loses (out of range, fraction cut, NaN to an
// integer) or the number or type is invalid. The value is written in every valid case.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value);

extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
CFTypeID CFBooleanGetTypeID();
Boolean CFBooleanGetValue(CFBooleanRef boolean);
