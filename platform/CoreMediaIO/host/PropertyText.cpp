/*
 * Turns CoreMediaIO property values into text for the camera host. readProperty asks a plug-in
 * whether an object has a selector, whether it is settable and how large it is, then reads the
 * data and hands the bytes to valueText. valueText interprets them by the Kind that kindOf assigns
 * to the selector, and describe joins the reading into one line. fourCharText and statusText
 * render codes. The three selector lists fix which properties are printed for a plug-in, a device
 * and a stream, and in what order.
 */
#include "PropertyText.h"

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFString.h>
#include <CoreMedia/CMFormatDescription.h>

#include <cstdio>
#include <cstring>

namespace CameraHost {

namespace {

// How a property's bytes are shown: a CF string, a signed 32-bit number, a four-character code,
// one byte, a run of Float64 values, one format description or an array of them, any CF object by
// its description, or raw hex.
enum class Kind { String, Integer, FourChar, Byte, Float64s, Format, Formats, Object, Bytes };

Kind kindOf(CMIOObjectPropertySelector selector) {
  switch (selector) {
    case kCMIOObjectPropertyName:
    case kCMIOObjectPropertyManufacturer:
    case kCMIOObjectPropertyElementName:
    case kCMIOObjectPropertyElementCategoryName:
    case kCMIOObjectPropertyElementNumberName:
    case kCMIODevicePropertyDeviceUID:
    case kCMIODevicePropertyModelUID:
    case kCMIODevicePropertyLinkedCoreAudioDeviceUID:
    case kCMIODevicePropertyLinkedAndSyncedCoreAudioDeviceUID:
      return Kind::String;
    case kCMIODevicePropertyTransportType:
      return Kind::FourChar;
    case kCMIODevicePropertyCanProcessAVCCommand:
    case kCMIODevicePropertyCanProcessRS422Command:
      return Kind::Byte;
    case kCMIOStreamPropertyFrameRate:
    case kCMIOStreamPropertyFrameRates:
    case kCMIOStreamPropertyMinimumFrameRate:
    case kCMIOStreamPropertyFrameRateRanges:
      return Kind::Float64s;
    case kCMIOStreamPropertyFormatDescription:
      return Kind::Format;
    case kCMIOStreamPropertyFormatDescriptions:
      return Kind::Formats;
    case kCMIOStreamPropertyClock:
      return Kind::Object;
    case kCMIOObjectPropertyListenerAdded:
    case kCMIOObjectPropertyListenerRemoved:
    case kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio:
    case kCMIODevicePropertyStreamConfiguration:
      return Kind::Bytes;
    // Any selector not listed is read as a signed 32-bit number from the first four bytes, so
    // longer data shows only its first entry.
    default:
      return Kind::Integer;
  }
}

// Quotes a CF string. Null and non-string values get a marker without quotes, so they stay
// distinct from an empty string.
std::string stringText(CFTypeRef value) {
  if (!value) return "null";
  if (CFGetTypeID(value) != CFStringGetTypeID()) return "<not a string>";
  char text[1024] = "";
  CFStringGetCString(static_cast<CFStringRef>(value), text, sizeof text, kCFStringEncodingUTF8);
  return std::string("\"") + text + "\"";
}

std::string formatText(CFTypeRef value) {
  if (!value || CFGetTypeID(value) != CMFormatDescriptionGetTypeID()) return "<not a format description>";
  auto description = static_cast<CMFormatDescriptionRef>(value);
  const CMVideoDimensions size = CMVideoFormatDescriptionGetDimensions(description);
  // A '2vuy' description of 1280 by 720 gives "'2vuy' 1280x720"; camera-host's summary takes the
  // size after the last space.
  return fourCharText(CMFormatDescriptionGetMediaSubType(description)) + " " + std::to_string(size.width) +
         "x" + std::to_string(size.height);
}

std::string objectText(CFTypeRef value) {
  if (!value) return "null";
  // The description is a copied reference, so it is released once it has been turned into text.
  CFStringRef description = CFCopyDescription(value);
  std::string text = stringText(description);
  if (description) CFRelease(description);
  return text;
}

std::string valueText(Kind kind, const std::vector<UInt8>& data) {
  char text[64];
  switch (kind) {
    case Kind::String:
    case Kind::Format:
    case Kind::Formats:
    case Kind::Object: {
      // Data too short to hold a reference falls through to the hex dump below, as do Integer,
      // FourChar and Byte data that are too short.
      if (data.size() < sizeof(CFTypeRef)) break;
      CFTypeRef value;
      std::memcpy(&value, data.data(), sizeof value);
      std::string result;
      if (kind == Kind::String) {
        result = stringText(value);
      } else if (kind == Kind::Format) {
        result = formatText(value);
      } else if (kind == Kind::Formats) {
        if (value && CFGetTypeID(value) == CFArrayGetTypeID()) {
          auto array = static_cast<CFArrayRef>(value);
          result = "[";
          for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
            // Entries are joined with ", ", e.g. "['2vuy' 640x480, '2vuy' 1280x720]".
            result += (i ? ", " : "") + formatText(CFArrayGetValueAtIndex(array, i));
          }
          result += "]";
        } else {
          result = "<not an array>";
        }
      } else {
        result = objectText(value);
      }
      // Object properties hand the reader a reference of its own.
      if (value) CFRelease(value);
      return result;
    }
    case Kind::Integer:
    case Kind::FourChar: {
      if (data.size() < 4) break;
      SInt32 value;
      std::memcpy(&value, data.data(), sizeof value);
      return kind == Kind::FourChar ? fourCharText(UInt32(value)) : std::to_string(value);
    }
    case Kind::Byte:
      if (data.empty()) break;
      return std::to_string(int(data[0]));
    case Kind::Float64s: {
      std::string result;
      // Reads whole Float64 values only, separated by commas: 16 bytes holding 30 and 29.97 give
      // "30,29.97". Trailing bytes are ignored, and empty data gives "".
      for (size_t offset = 0; offset + sizeof(Float64) <= data.size(); offset += sizeof(Float64)) {
        Float64 value;
        std::memcpy(&value, data.data() + offset, sizeof value);
        std::snprintf(text, sizeof text, "%s%g", result.empty() ? "" : ",", value);
        result += text;
      }
      return result;
    }
    case Kind::Bytes:
      break;
  }
  // Bytes kinds and any data too short for its kind end here as lowercase hex, two digits per
  // byte, or "-" when there are none.
  std::string hex;
  for (UInt8 byte : data) {
    std::snprintf(text, sizeof text, "%02x", byte);
    hex += text;
  }
  return hex.empty() ? "-" : hex;
}

}  // namespace

// Each list is built once, on the first call, and returned by reference; its order is the order of
// the verbose listing.
const std::vector<CMIOObjectPropertySelector>& plugInSelectors() {
  static const std::vector<CMIOObjectPropertySelector> selectors{kCMIOObjectPropertyName,
                                                                 kCMIOObjectPropertyOwnedObjects};
  return selectors;
}

const std::vector<CMIOObjectPropertySelector>& deviceSelectors() {
  static const std::vector<CMIOObjectPropertySelector> selectors{
      kCMIOObjectPropertyName,
      kCMIOObjectPropertyManufacturer,
      kCMIOObjectPropertyElementCategoryName,
      kCMIOObjectPropertyElementNumberName,
      kCMIODevicePropertyPlugIn,
      kCMIODevicePropertyDeviceUID,
      kCMIODevicePropertyModelUID,
      kCMIODevicePropertyTransportType,
      kCMIODevicePropertyDeviceIsAlive,
      kCMIODevicePropertyDeviceHasChanged,
      kCMIODevicePropertyDeviceIsRunning,
      kCMIODevicePropertyDeviceIsRunningSomewhere,
      kCMIODevicePropertyDeviceCanBeDefaultDevice,
      kCMIODevicePropertyHogMode,
      kCMIODevicePropertyLatency,
      kCMIODevicePropertyStreams,
      kCMIODevicePropertyCanProcessAVCCommand,
      kCMIODevicePropertyCanProcessRS422Command,
      kCMIODevicePropertyStreamConfiguration,
      kCMIODevicePropertyLinkedCoreAudioDeviceUID,
      kCMIODevicePropertyLinkedAndSyncedCoreAudioDeviceUID,
      kCMIOObjectPropertyOwnedObjects,
      kCMIODevicePropertySuspendedByUser,
      kCMIODevicePropertyExcludeNonDALAccess,
      kCMIODevicePropertyDeviceMaster,
      kCMIOObjectPropertyListenerAdded,
      kCMIOObjectPropertyListenerRemoved};
  return selectors;
}

const std::vector<CMIOObjectPropertySelector>& streamSelectors() {
  static const std::vector<CMIOObjectPropertySelector> selectors{
      kCMIOObjectPropertyOwnedObjects,
      kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio,
      kCMIOObjectPropertyName,
      kCMIOObjectPropertyManufacturer,
      kCMIOObjectPropertyElementName,
      kCMIOObjectPropertyElementCategoryName,
      kCMIOObjectPropertyElementNumberName,
      kCMIOStreamPropertyDirection,
      kCMIOStreamPropertyTerminalType,
      kCMIOStreamPropertyStartingChannel,
      kCMIODevicePropertyLatency,
      kCMIOStreamPropertyFormatDescriptions,
      kCMIOStreamPropertyFormatDescription,
      kCMIOStreamPropertyFrameRate,
      kCMIOStreamPropertyFrameRates,
      kCMIOStreamPropertyMinimumFrameRate,
      kCMIOStreamPropertyClock,
      kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback,
      kCMIOStreamPropertyFrameRateRanges};
  return selectors;
}

PropertyReading readProperty(CMIOHardwarePlugInRef plugIn, CMIOObjectID objectID,
                             CMIOObjectPropertySelector selector) {
  PropertyReading reading;
  reading.selector = selector;
  const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal,
                                          kCMIOObjectPropertyElementMain};
  // Settable and size are asked even when the object lacks the property, so describe can print all
  // three for every selector; the statuses of these two calls are not checked.
  reading.has = (*plugIn)->ObjectHasProperty(plugIn, objectID, &address);
  Boolean settable = false;
  (*plugIn)->ObjectIsPropertySettable(plugIn, objectID, &address, &settable);
  reading.settable = settable;
  (*plugIn)->ObjectGetPropertyDataSize(plugIn, objectID, &address, 0, nullptr, &reading.size);
  if (!reading.has) return reading;
  // The buffer takes the reported size, and only the bytes the plug-in says it wrote are passed
  // on, never more than that size.
  std::vector<UInt8> data(reading.size);
  UInt32 used = 0;
  reading.status = (*plugIn)->ObjectGetPropertyData(plugIn, objectID, &address, 0, nullptr, reading.size,
                                                    &used, data.data());
  // A failed read keeps its status and leaves value empty, which describe prints as status=.
  if (reading.status != kCMIOHardwareNoError) return reading;
  data.resize(std::min<size_t>(used, data.size()));
  reading.value = valueText(kindOf(selector), data);
  return reading;
}

// Accepts only an answer that is non-null and fills exactly one reference. A value that is not a
// CFString is still released and yields "".
std::string readStringProperty(CMIOHardwarePlugInRef plugIn, CMIOObjectID objectID,
                               CMIOObjectPropertySelector selector) {
  const CMIOObjectPropertyAddress address{selector, kCMIOObjectPropertyScopeGlobal,
                                          kCMIOObjectPropertyElementMain};
  CFStringRef value = nullptr;
  UInt32 used = 0;
  if ((*plugIn)->ObjectGetPropertyData(plugIn, objectID, &address, 0, nullptr, sizeof value, &used, &value) !=
          kCMIOHardwareNoError ||
      used != sizeof value || !value) {
    return "";
  }
  std::string text;
  if (CFGetTypeID(value) == CFStringGetTypeID()) {
    char buffer[1024] = "";
    CFStringGetCString(value, buffer, sizeof buffer, kCFStringEncodingUTF8);
    text = buffer;
  }
  CFRelease(value);
  return text;
}

std::string fourCharText(UInt32 code) {
  // Bytes are taken most significant first, so 0x61626364 reads 'abcd'.
  const char chars[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  for (char c : chars) {
    // One unprintable byte makes the whole code decimal, e.g. 0x00000001 gives "1".
    if (c < 0x20 || c >= 0x7f) return std::to_string(code);
  }
  return std::string("'") + std::string(chars, 4) + "'";
}

std::string statusText(OSStatus status) {
  const std::string text = fourCharText(UInt32(status));
  // Unprintable codes are shown as the signed status, so -50 (0xFFFFFFCE) prints "-50", not
  // fourCharText's "4294967246".
  return text[0] == '\'' ? text : std::to_string(status);
}

std::string describe(const PropertyReading& reading) {
  std::string line = "property " + fourCharText(reading.selector) + " has=" + (reading.has ? "1" : "0") +
                     " settable=" + (reading.settable ? "1" : "0") + " size=" + std::to_string(reading.size);
  // Without the property the line ends after size; otherwise it ends with the status of a failed
  // read or with the value.
  if (!reading.has) return line;
  if (reading.status != kCMIOHardwareNoError) return line + " status=" + statusText(reading.status);
  return line + " value=" + reading.value;
}

}  // namespace CameraHost
