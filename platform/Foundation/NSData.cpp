/*
 * Implements NSData and NSMutableData as views over CFData and CFMutableData. Factory methods
 * create CF objects and hand them back autoreleased, and accessors read the CF storage directly.
 * File reads and writes go through backend helpers that report POSIX error codes. Mutable
 * operations grow the data before writing past its end.
 */
#include <Foundation/NSData.h>
#include <Foundation/NSError.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend/FoundationSupport.h"
#include "backend/NSFileReading.h"
#include "backend/NSFileWriting.h"
#include "backend/NSViewClass.h"

NS_VIEW_CLASS_DEFINE(NSData, NSObject)
NS_VIEW_CLASS_DEFINE(NSMutableData, NSData)

using Foundation::autoreleased;

namespace {

const UInt8* bytesOf(const void* bytes) { return static_cast<const UInt8*>(bytes); }

}  // namespace

NSData* NSData::data() { return dataWithBytes_length(nullptr, 0); }

NSData* NSData::dataWithBytes_length(const void* bytes, NSUInteger length) {
  // A null buffer forces length 0, so a nonzero length with no bytes yields empty data instead of
  // a read through null.
  if (!bytes) length = 0;
  return autoreleased<NSData>(CFDataCreate(nullptr, bytesOf(bytes), CFIndex(length)));
}

NSData* NSData::dataWithBytesNoCopy_length_freeWhenDone(void* bytes, NSUInteger length, bool freeWhenDone) {
  // With freeWhenDone the bytes are freed with free() and so must come from malloc. Otherwise
  // kCFAllocatorNull leaves ownership with the caller, and the buffer must outlive the data.
  return autoreleased<NSData>(CFDataCreateWithBytesNoCopy(
      nullptr, bytesOf(bytes), CFIndex(length), freeWhenDone ? kCFAllocatorMalloc : kCFAllocatorNull));
}

NSData* NSData::dataWithData(NSData* data) {
  // A null argument gives empty data.
  return data ? autoreleased<NSData>(CFDataCreateCopy(nullptr, data->cfData())) : NSData::data();
}

NSData* NSData::dataWithContentsOfFile(NSString* path) {
  if (!path) return nullptr;
  std::string contents;
  // Any nonzero result from readFile counts as failure and yields nullptr.
  if (Foundation::readFile(path->UTF8String(), Foundation::FileReading(), contents) != 0) return nullptr;
  return dataWithBytes_length(contents.data(), contents.size());
}

NSData* NSData::dataWithContentsOfURL(NSURL* url) {
  // Only file URLs are read; any other URL gives nullptr.
  if (!url || !url->isFileURL()) return nullptr;
  return dataWithContentsOfFile(url->path());
}

NSUInteger NSData::length() const { return NSUInteger(CFDataGetLength(cfData())); }

const void* NSData::bytes() const { return CFDataGetBytePtr(cfData()); }

void NSData::getBytes_length(void* buffer, NSUInteger length) const {
  // Copies the smaller of the requested and available lengths; buffer bytes past the data's length
  // are left untouched.
  NSUInteger count = length < this->length() ? length : this->length();
  if (count) std::memcpy(buffer, bytes(), count);
}

NSData* NSData::subdataWithRange(NSRange range) const {
  // The second test subtracts instead of adding location + length, which cannot overflow. With 8
  // bytes, {6, 3} fails since 3 > 2, while {8, 0} passes and yields empty data.
  if (range.location > length() || range.length > length() - range.location) {
    std::fprintf(stderr, "-[NSData subdataWithRange:]: range {%lu, %lu} lies outside %lu bytes\n",
                 range.location, range.length, length());
    return nullptr;
  }
  return dataWithBytes_length(static_cast<const char*>(bytes()) + range.location, range.length);
}

bool NSData::isEqualToData(const NSData* other) const { return other && CFEqual(this, other); }

NSString* NSData::description() const {
  static const char digits[] = "0123456789abcdef";
  std::string text = "<";
  auto* data = static_cast<const unsigned char*>(bytes());
  for (NSUInteger i = 0; i < length(); ++i) {
    // A space goes before every fourth byte after the first, so bytes 01 02 03 04 05 print as
    // <01020304 05>.
    if (i > 0 && i % 4 == 0) text += ' ';
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  text += ">";
  return NSString::stringWithUTF8String(text.c_str());
}

bool NSData::writeToFile_atomically(NSString* path, bool atomically) const {
  return writeToFile_options_error(path, atomically, nullptr);
}

bool NSData::writeToFile_options_error(NSString* path, bool atomically, NSError** error) const {
  if (!path) {
    // A null path is reported as EINVAL in the POSIX domain.
    if (error) *error = NSError::errorWithDomain_code_userInfo(NSPOSIXErrorDomain, EINVAL, nullptr);
    return false;
  }
  int failure = Foundation::writeFile(path->UTF8String(), bytes(), length(), atomically);
  // The nonzero result of writeFile is a POSIX error code and becomes the NSError's code.
  if (failure && error) *error = NSError::errorWithDomain_code_userInfo(NSPOSIXErrorDomain, failure, nullptr);
  return failure == 0;
}

bool NSData::writeToURL_atomically(NSURL* url, bool atomically) const {
  // Non-file URLs fail without writing.
  return url && url->isFileURL() && writeToFile_atomically(url->path(), atomically);
}

// The new CFData is returned through bridge_cast without autoreleasing, unlike the factory
// methods.
NSData* NSData::copy() const { return bridge_cast<NSData*>(CFDataCreateCopy(nullptr, cfData())); }

NSMutableData* NSData::mutableCopy() const {
  // Capacity 0 leaves the mutable copy unbounded.
  return bridge_cast<NSMutableData*>(CFDataCreateMutableCopy(nullptr, 0, cfData()));
}

NSMutableData* NSMutableData::data() { return dataWithCapacity(0); }

NSMutableData* NSMutableData::dataWithCapacity(NSUInteger capacity) {
  return autoreleased<NSMutableData>(CFDataCreateMutable(nullptr, CFIndex(capacity)));
}

NSMutableData* NSMutableData::dataWithLength(NSUInteger length) {
  NSMutableData* data = dataWithCapacity(length);
  // CFDataSetLength fills the added bytes with zeros, so this gives length zero bytes.
  data->setLength(length);
  return data;
}

NSMutableData* NSMutableData::dataWithBytes_length(const void* bytes, NSUInteger length) {
  NSMutableData* data = dataWithCapacity(length);
  data->appendBytes_length(bytes, length);
  return data;
}

NSMutableData* NSMutableData::dataWithData(NSData* other) {
  return other ? dataWithBytes_length(other->bytes(), other->length()) : data();
}

void* NSMutableData::mutableBytes() { return CFDataGetMutableBytePtr(cfMutableData()); }

void NSMutableData::setLength(NSUInteger length) { CFDataSetLength(cfMutableData(), CFIndex(length)); }

void NSMutableData::increaseLengthBy(NSUInteger extraLength) {
  CFDataIncreaseLength(cfMutableData(), CFIndex(extraLength));
}

void NSMutableData::appendBytes_length(const void* bytes, NSUInteger length) {
  // A null buffer or zero length appends nothing.
  if (bytes && length) CFDataAppendBytes(cfMutableData(), bytesOf(bytes), CFIndex(length));
}

void NSMutableData::appendData(NSData* other) {
  if (other) appendBytes_length(other->bytes(), other->length());
}

void NSMutableData::replaceBytesInRange_withBytes(NSRange range, const void* bytes) {
  replaceBytesInRange_withBytes_length(range, bytes, range.length);
}

void NSMutableData::replaceBytesInRange_withBytes_length(NSRange range, const void* bytes,
                                                         NSUInteger length) {
  // Replacing past the end grows the data, as the platform does.
  if (NSMaxRange(range) > this->length()) setLength(NSMaxRange(range));
  // A null buffer inserts nothing, so the range is deleted. With 4 bytes, range {3, 4} first grows
  // the data to 7 bytes.
  CFDataReplaceBytes(cfMutableData(), CFRangeMake(CFIndex(range.location), CFIndex(range.length)),
                     bytesOf(bytes), CFIndex(bytes ? length : 0));
}

void NSMutableData::resetBytesInRange(NSRange range) {
  if (NSMaxRange(range) > length()) setLength(NSMaxRange(range));
  // The memset stays in bounds because the data has just been grown to cover the range.
  std::memset(static_cast<char*>(mutableBytes()) + range.location, 0, range.length);
}

void NSMutableData::setData(NSData* other) {
  // A null argument leaves the data empty.
  setLength(0);
  appendData(other);
}
