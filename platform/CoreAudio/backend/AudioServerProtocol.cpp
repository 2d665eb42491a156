/*
 * Encodes and decodes payloads of the audio server protocol. Writer appends raw values,
 * length-prefixed byte runs and tagged CoreFoundation objects, and Reader takes them back in the
 * same order. Once any read runs past the payload, exceeds a limit or meets a bad tag, the reader
 * stays failed. Strings and URLs cross as UTF-8 text, and other objects as XML property lists.
 * Also gives the server folder's paths and the selectors whose data or qualifier crosses as an
 * object.
 */
#include "AudioServerProtocol.h"

#include <CFPlatform/CFPlatformUserFolder.h>
#include <CoreAudio/AudioHardware.h>
#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFURL.h>
#include <objc/RefPtr.h>

namespace AudioServerProtocol {

namespace {

// The byte written before each object. These values are part of the wire format, so both sides
// must use the same ones.
enum ObjectTag : uint8_t { kNone = 0, kString = 1, kURL = 2, kPropertyList = 3 };

std::vector<uint8_t> utf8Of(CFStringRef string) {
  const CFIndex length = CFStringGetLength(string);
  // Room for the largest UTF-8 form plus a terminator. When conversion fails the result is empty,
  // so the string crosses as an empty string instead of failing the write.
  const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::vector<char> buffer(size_t(capacity), 0);
  if (!CFStringGetCString(string, buffer.data(), capacity, kCFStringEncodingUTF8)) return {};
  // Only the bytes up to the first NUL are kept, so a string with an embedded NUL arrives cut
  // short.
  return std::vector<uint8_t>(buffer.begin(), buffer.begin() + std::strlen(buffer.data()));
}

CFStringRef stringOf(const std::vector<uint8_t>& bytes) {
  // Gives a +1 string, or null when the bytes are not valid UTF-8.
  return CFStringCreateWithBytes(nullptr, bytes.data(), CFIndex(bytes.size()), kCFStringEncodingUTF8, false);
}

}  // namespace

std::string serverFolder() { return CFPlatform::userFolderPath(kServerFolderKind); }
std::string socketPath() { return serverFolder() + "/" + kSocketName; }
std::string pidFilePath() { return serverFolder() + "/" + kPidFileName; }
int openServerFolder(bool make) { return CFPlatform::openUserFolder(kServerFolderKind, make); }

void Writer::putBytes(const void* data, uint32_t size) {
  // Each run is a four-byte length, then the bytes. A zero size writes the length alone, and
  // `data` may then be null.
  put(size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size) mBytes.insert(mBytes.end(), bytes, bytes + size);
}

void Writer::putObject(CFTypeRef object) {
  if (!object) {
    put(uint8_t(kNone));
    return;
  }
  if (CFGetTypeID(object) == CFStringGetTypeID()) {
    const std::vector<uint8_t> text = utf8Of(static_cast<CFStringRef>(object));
    put(uint8_t(kString));
    putBytes(text.data(), uint32_t(text.size()));
    return;
  }
  if (CFGetTypeID(object) == CFURLGetTypeID()) {
    // A relative URL is sent in its absolute form, so the reader can rebuild it with no base. If
    // that copy fails, the URL's own string is sent.
    RefPtr<const __CFURL> absolute = adopt(CFURLCopyAbsoluteURL(static_cast<CFURLRef>(object)));
    const std::vector<uint8_t> text =
        utf8Of(CFURLGetString(absolute ? absolute.get() : static_cast<CFURLRef>(object)));
    put(uint8_t(kURL));
    putBytes(text.data(), uint32_t(text.size()));
    return;
  }
  // Any other type is tried as an XML property list. An object that cannot become one is sent as
  // "none", and the reader gets null.
  RefPtr<const __CFData> data =
      adopt(CFPropertyListCreateData(nullptr, object, kCFPropertyListXMLFormat_v1_0, 0, nullptr));
  if (!data) {
    put(uint8_t(kNone));
    return;
  }
  put(uint8_t(kPropertyList));
  putBytes(CFDataGetBytePtr(data.get()), uint32_t(CFDataGetLength(data.get())));
}

bool Reader::getBytes(std::vector<uint8_t>& bytes, uint32_t limit) {
  uint32_t size = 0;
  if (!get(size)) return false;
  // Comparing against the bytes left, rather than computing `mOffset + size`, keeps a huge
  // declared size from wrapping around. Both failures leave the reader failed.
  if (size > limit || mSize - mOffset < size) return mGood = false;
  bytes.assign(mData + mOffset, mData + mOffset + size);
  mOffset += size;
  return true;
}

bool Reader::getObject(CFTypeRef& object) {
  object = nullptr;
  uint8_t tag = 0;
  if (!get(tag)) return false;
  if (tag == kNone) return true;
  std::vector<uint8_t> bytes;
  // Every object's bytes are limited to kMaxPacket, the largest packet either side takes.
  if (!getBytes(bytes, kMaxPacket)) return false;
  if (tag == kString) {
    object = stringOf(bytes);
  } else if (tag == kURL) {
    RefPtr<const __CFString> text = adopt(stringOf(bytes));
    // Null when the bytes are not UTF-8 or the text is not a valid URL.
    object = text ? CFURLCreateWithString(nullptr, text.get(), nullptr) : nullptr;
  } else if (tag == kPropertyList) {
    RefPtr<const __CFData> data = adopt(CFDataCreate(nullptr, bytes.data(), CFIndex(bytes.size())));
    object = data ? CFPropertyListCreateWithData(nullptr, data.get(), 0, nullptr, nullptr) : nullptr;
  } else {
    return mGood = false;
  }
  // A tagged object that decodes to null, such as bad UTF-8 or an unreadable property list, fails
  // the reader. An explicit "none" does not.
  return mGood = object != nullptr;
}

// Selectors whose value is a CF object reference. For these, the value crosses via putObject and
// getObject rather than as raw bytes.
bool DataIsObject(AudioObjectPropertySelector selector) {
  switch (selector) {
    case kAudioObjectPropertyName:
    case kAudioObjectPropertyModelName:
    case kAudioObjectPropertyManufacturer:
    case kAudioObjectPropertyElementName:
    case kAudioObjectPropertyElementCategoryName:
    case kAudioObjectPropertyElementNumberName:
    case kAudioObjectPropertySerialNumber:
    case kAudioObjectPropertyFirmwareVersion:
    case kAudioPlugInPropertyBundleID:
    case kAudioPlugInPropertyResourceBundle:
    case kAudioBoxPropertyBoxUID:
    case kAudioDevicePropertyDeviceUID:
    case kAudioDevicePropertyModelUID:
    case kAudioDevicePropertyIcon:
    case kAudioDevicePropertyConfigurationApplication:
    case kAudioSelectorControlPropertyItemName:
      return true;
    default:
      return false;
  }
}

// The translate selectors, whose qualifier is a CF object rather than raw bytes.
bool QualifierIsObject(AudioObjectPropertySelector selector) {
  switch (selector) {
    case kAudioHardwarePropertyTranslateUIDToDevice:
    case kAudioHardwarePropertyTranslateUIDToBox:
    case kAudioHardwarePropertyTranslateUIDToClockDevice:
    case kAudioHardwarePropertyTranslateBundleIDToPlugIn:
      return true;
    default:
      return false;
  }
}

}  // namespace AudioServerProtocol
