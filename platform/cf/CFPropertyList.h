#pragma once
// Property lists: trees of dictionaries (string keys), arrays, strings, numbers, booleans and data,
// written as and read from XML (or binary) property-list bytes and files.

#include <string>

#include "platform/cf/CFArray.h"
#include "platform/cf/CFData.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"
#include "platform/cf/CFString.h"

typedef CFTypeRef CFPropertyListRef;
typedef CFIndex CFPropertyListFormat;
enum : CFPropertyListFormat {
    kCFPropertyListXMLFormat_v1_0 = 100,
    kCFPropertyListBinaryFormat_v1_0 = 200,
};
enum : CFOptionFlags { kCFPropertyListImmutable = 0 };
// Errors are reported by a null result; the error argument, when given, is set to null.
typedef const void* CFErrorRef;

// Null when the tree holds anything but the kinds above, a dictionary key that is not a string,
// or an array made with null callbacks; or when the format is unknown.
CFDataRef CFPropertyListCreateData(CFAllocatorRef allocator, CFPropertyListRef propertyList,
                                   CFPropertyListFormat format, CFOptionFlags options, CFErrorRef* error);
// Reads XML or binary bytes; format, when given, receives which. Null on malformed bytes. Integers
// come back as 64-bit numbers, reals as 64-bit floats.
CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef allocator, CFDataRef data,
                                               CFOptionFlags options, CFPropertyListFormat* format,
                                               CFErrorRef* error);

namespace cf {
// Writes the list as an XML property-list file. The old file is replaced only once the new one is
// completely written (through a temporary file beside it); false when anything fails.
bool writePropertyListFile(CFPropertyListRef propertyList, const std::string& path);
// Reads a property-list file; null when it is missing, unreadable or malformed.
CFPropertyListRef readPropertyListFile(const std::string& path);
}  // namespace cf
