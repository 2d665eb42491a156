/*
 * Declares the camera object model's scalar ids, the property address triple, and the status,
 * class, scope, element and selector constants. It also declares five C functions that query and
 * set properties by object id and address. Most constants are FOUR_CHAR_CODE values, four
 * characters packed into one 32-bit integer, so they read as text in logs. The wildcard spelling
 * "****" is shared by class, scope and selector. A caller learns a property's size from
 * GetPropertyDataSize, so it can allocate the buffer it passes to GetPropertyData.
 */
#pragma once
// The object model of the camera system: every plug-in, device and stream is an object with
// a 32-bit id handed out by the system, answering properties by selector, scope and element.
#include <CoreFoundation/CFBase.h>

// Every id kind is a plain UInt32, so the compiler does not stop an object id from being passed
// where a class id or selector is expected.
typedef UInt32 CMIOObjectID;
typedef UInt32 CMIOClassID;
typedef UInt32 CMIOObjectPropertySelector;
typedef UInt32 CMIOObjectPropertyScope;
typedef UInt32 CMIOObjectPropertyElement;

// One property is named by all three fields together; the same selector in another scope or
// element is a different address.
struct CMIOObjectPropertyAddress {
  CMIOObjectPropertySelector mSelector;
  CMIOObjectPropertyScope mScope;
  CMIOObjectPropertyElement mElement;
};

// Status codes of the camera system.
enum : OSStatus {
  // Zero is success. Every other code here begins with a printable ASCII character, so all are
  // positive, unlike the negative CoreMedia error codes. Test against kCMIOHardwareNoError, not
  // against the sign.
  kCMIOHardwareNoError = 0,
  kCMIOHardwareNotStoppedError = FOUR_CHAR_CODE("run "),
  kCMIOHardwareNotRunningError = FOUR_CHAR_CODE("stop"),
  kCMIOHardwareUnspecifiedError = FOUR_CHAR_CODE("what"),
  kCMIOHardwareUnknownPropertyError = FOUR_CHAR_CODE("who?"),
  kCMIOHardwareBadPropertySizeError = FOUR_CHAR_CODE("!siz"),
  kCMIOHardwareIllegalOperationError = FOUR_CHAR_CODE("nope"),
  kCMIOHardwareBadObjectError = FOUR_CHAR_CODE("!obj"),
  kCMIOHardwareBadDeviceError = FOUR_CHAR_CODE("!dev"),
  kCMIOHardwareBadStreamError = FOUR_CHAR_CODE("!str"),
  kCMIOHardwareUnsupportedOperationError = FOUR_CHAR_CODE("unop"),
  kCMIOHardwareSuspendedBySystemError = FOUR_CHAR_CODE("deny"),
  kCMIODeviceUnsupportedFormatError = FOUR_CHAR_CODE("!dat"),
  kCMIODevicePermissionsError = FOUR_CHAR_CODE("!hog"),
};

// 0 names no object. The system object always has id 1, while ids of plug-in objects are handed
// out at run time.
enum : CMIOObjectID {
  kCMIOObjectUnknown = 0,
  kCMIOObjectSystemObject = 1,
};

enum : CMIOClassID {
  kCMIOObjectClassID = FOUR_CHAR_CODE("aobj"),
  kCMIOSystemObjectClassID = FOUR_CHAR_CODE("asys"),
  kCMIOPlugInClassID = FOUR_CHAR_CODE("aplg"),
  kCMIODeviceClassID = FOUR_CHAR_CODE("adev"),
  kCMIOStreamClassID = FOUR_CHAR_CODE("astr"),
  // This has the same value as the scope and selector wildcards; only the enum it is used through
  // tells them apart.
  kCMIOObjectClassIDWildcard = FOUR_CHAR_CODE("****"),
};

enum : CMIOObjectPropertyScope {
  kCMIOObjectPropertyScopeGlobal = FOUR_CHAR_CODE("glob"),
  kCMIOObjectPropertyScopeWildcard = FOUR_CHAR_CODE("****"),
  // The device scopes sit beside the global scope in one enum, so a scope value alone does not say
  // which kind of object it suits.
  kCMIODevicePropertyScopeInput = FOUR_CHAR_CODE("inpt"),
  kCMIODevicePropertyScopeOutput = FOUR_CHAR_CODE("outp"),
  kCMIODevicePropertyScopePlayThrough = FOUR_CHAR_CODE("ptru"),
};

enum : CMIOObjectPropertyElement {
  // Master and Main are two names for the same element 0; the enum allows the duplicate value.
  kCMIOObjectPropertyElementMaster = 0,
  kCMIOObjectPropertyElementMain = 0,
  // The element wildcard is all bits set rather than a four-char code, since elements are counted
  // from 0.
  kCMIOObjectPropertyElementWildcard = 0xFFFFFFFF,
};

enum : CMIOObjectPropertySelector {
  // The selectors of every object kind share one flat enum, and the compiler does not reject two
  // selectors with the same code, so a new code must be checked against all the others by hand.
  kCMIOObjectPropertySelectorWildcard = FOUR_CHAR_CODE("****"),

  // Every object.
  kCMIOObjectPropertyClass = FOUR_CHAR_CODE("clas"),
  kCMIOObjectPropertyOwner = FOUR_CHAR_CODE("stdv"),
  kCMIOObjectPropertyCreator = FOUR_CHAR_CODE("oplg"),
  kCMIOObjectPropertyName = FOUR_CHAR_CODE("lnam"),
  kCMIOObjectPropertyManufacturer = FOUR_CHAR_CODE("lmak"),
  kCMIOObjectPropertyElementName = FOUR_CHAR_CODE("lchn"),
  kCMIOObjectPropertyElementCategoryName = FOUR_CHAR_CODE("lccn"),
  kCMIOObjectPropertyElementNumberName = FOUR_CHAR_CODE("lcnn"),
  kCMIOObjectPropertyOwnedObjects = FOUR_CHAR_CODE("ownd"),
  kCMIOObjectPropertyListenerAdded = FOUR_CHAR_CODE("lisa"),
  kCMIOObjectPropertyListenerRemoved = FOUR_CHAR_CODE("lisr"),

  // The system object.
  kCMIOHardwarePropertyProcessIsMaster = FOUR_CHAR_CODE("mast"),
  kCMIOHardwarePropertyIsInitingOrExiting = FOUR_CHAR_CODE("inot"),
  kCMIOHardwarePropertyDevices = FOUR_CHAR_CODE("dev#"),
  kCMIOHardwarePropertyDefaultInputDevice = FOUR_CHAR_CODE("dIn "),
  kCMIOHardwarePropertyDefaultOutputDevice = FOUR_CHAR_CODE("dOut"),
  kCMIOHardwarePropertyDeviceForUID = FOUR_CHAR_CODE("duid"),
  kCMIOHardwarePropertySleepingIsAllowed = FOUR_CHAR_CODE("slep"),
  kCMIOHardwarePropertyUnloadingIsAllowed = FOUR_CHAR_CODE("unld"),
  kCMIOHardwarePropertyPlugInForBundleID = FOUR_CHAR_CODE("pibi"),
  kCMIOHardwarePropertyUserSessionIsActiveOrHeadless = FOUR_CHAR_CODE("user"),
  kCMIOHardwarePropertySuspendedBySystem = FOUR_CHAR_CODE("sbys"),
  // This and the wireless variant below are the two properties that the declarations further down
  // let a process set for itself.
  kCMIOHardwarePropertyAllowScreenCaptureDevices = FOUR_CHAR_CODE("yes "),
  kCMIOHardwarePropertyAllowWirelessScreenCaptureDevices = FOUR_CHAR_CODE("wscd"),

  // Devices.
  kCMIODevicePropertyPlugIn = FOUR_CHAR_CODE("plug"),
  kCMIODevicePropertyDeviceUID = FOUR_CHAR_CODE("uid "),
  kCMIODevicePropertyModelUID = FOUR_CHAR_CODE("muid"),
  kCMIODevicePropertyTransportType = FOUR_CHAR_CODE("tran"),
  kCMIODevicePropertyDeviceIsAlive = FOUR_CHAR_CODE("livn"),
  kCMIODevicePropertyDeviceHasChanged = FOUR_CHAR_CODE("diff"),
  kCMIODevicePropertyDeviceIsRunning = FOUR_CHAR_CODE("goin"),
  kCMIODevicePropertyDeviceIsRunningSomewhere = FOUR_CHAR_CODE("gone"),
  kCMIODevicePropertyDeviceCanBeDefaultDevice = FOUR_CHAR_CODE("dflt"),
  kCMIODevicePropertyHogMode = FOUR_CHAR_CODE("oink"),
  kCMIODevicePropertyLatency = FOUR_CHAR_CODE("ltnc"),
  kCMIODevicePropertyStreams = FOUR_CHAR_CODE("stm#"),
  kCMIODevicePropertyStreamConfiguration = FOUR_CHAR_CODE("slay"),
  kCMIODevicePropertyDeviceMaster = FOUR_CHAR_CODE("pmnh"),
  kCMIODevicePropertyExcludeNonDALAccess = FOUR_CHAR_CODE("ixna"),
  kCMIODevicePropertyClientSyncDiscontinuity = FOUR_CHAR_CODE("pmcs"),
  kCMIODevicePropertySMPTETimeCallback = FOUR_CHAR_CODE("pmsc"),
  kCMIODevicePropertyCanProcessAVCCommand = FOUR_CHAR_CODE("pmac"),
  kCMIODevicePropertyAVCDeviceType = FOUR_CHAR_CODE("pmat"),
  kCMIODevicePropertyAVCDeviceSignalMode = FOUR_CHAR_CODE("pmsm"),
  kCMIODevicePropertyCanProcessRS422Command = FOUR_CHAR_CODE("r422"),
  kCMIODevicePropertyLocation = FOUR_CHAR_CODE("dloc"),
  kCMIODevicePropertyDeviceHasStreamingError = FOUR_CHAR_CODE("serr"),
  kCMIODevicePropertyCanSwitchFrameRatesWithoutFrameDrops = FOUR_CHAR_CODE("frnd"),
  kCMIODevicePropertyLinkedCoreAudioDeviceUID = FOUR_CHAR_CODE("plud"),
  kCMIODevicePropertyLinkedAndSyncedCoreAudioDeviceUID = FOUR_CHAR_CODE("plsd"),
  kCMIODevicePropertyIIDCInitialUnitSpace = FOUR_CHAR_CODE("iuns"),
  kCMIODevicePropertyIIDCCSRData = FOUR_CHAR_CODE("csrd"),
  kCMIODevicePropertySuspendedByUser = FOUR_CHAR_CODE("sbyu"),
  kCMIODevicePropertyVideoDigitizerComponents = FOUR_CHAR_CODE("vdig"),

  // Streams.
  kCMIOStreamPropertyDirection = FOUR_CHAR_CODE("sdir"),
  kCMIOStreamPropertyTerminalType = FOUR_CHAR_CODE("term"),
  kCMIOStreamPropertyStartingChannel = FOUR_CHAR_CODE("schn"),
  kCMIOStreamPropertyFormatDescription = FOUR_CHAR_CODE("pft "),
  kCMIOStreamPropertyFormatDescriptions = FOUR_CHAR_CODE("pfta"),
  kCMIOStreamPropertyStillImage = FOUR_CHAR_CODE("stmg"),
  kCMIOStreamPropertyStillImageFormatDescriptions = FOUR_CHAR_CODE("stft"),
  kCMIOStreamPropertyFrameRate = FOUR_CHAR_CODE("nfrt"),
  kCMIOStreamPropertyMinimumFrameRate = FOUR_CHAR_CODE("mfrt"),
  kCMIOStreamPropertyFrameRates = FOUR_CHAR_CODE("nfr#"),
  kCMIOStreamPropertyFrameRateRanges = FOUR_CHAR_CODE("frrg"),
  kCMIOStreamPropertyNoDataTimeoutInMSec = FOUR_CHAR_CODE("pmn1"),
  kCMIOStreamPropertyDeviceSyncTimeoutInMSec = FOUR_CHAR_CODE("pmn2"),
  kCMIOStreamPropertyNoDataEventCount = FOUR_CHAR_CODE("pmn3"),
  kCMIOStreamPropertyOutputBufferUnderrunCount = FOUR_CHAR_CODE("pmou"),
  kCMIOStreamPropertyOutputBufferRepeatCount = FOUR_CHAR_CODE("pmor"),
  kCMIOStreamPropertyOutputBufferQueueSize = FOUR_CHAR_CODE("pmoq"),
  kCMIOStreamPropertyOutputBuffersRequiredForStartup = FOUR_CHAR_CODE("pmos"),
  kCMIOStreamPropertyOutputBuffersNeededForThrottledPlayback = FOUR_CHAR_CODE("miff"),
  kCMIOStreamPropertyFirstOutputPresentationTimeStamp = FOUR_CHAR_CODE("popt"),
  kCMIOStreamPropertyEndOfData = FOUR_CHAR_CODE("pmed"),
  kCMIOStreamPropertyClock = FOUR_CHAR_CODE("pmcl"),
  kCMIOStreamPropertyCanProcessDeckCommand = FOUR_CHAR_CODE("pdck"),
  kCMIOStreamPropertyDeck = FOUR_CHAR_CODE("deck"),
  kCMIOStreamPropertyDeckFrameNumber = FOUR_CHAR_CODE("tcod"),
  kCMIOStreamPropertyDeckDropness = FOUR_CHAR_CODE("drop"),
  kCMIOStreamPropertyDeckThreaded = FOUR_CHAR_CODE("thrd"),
  kCMIOStreamPropertyDeckLocal = FOUR_CHAR_CODE("locl"),
  kCMIOStreamPropertyDeckCueing = FOUR_CHAR_CODE("cuei"),
  kCMIOStreamPropertyInitialPresentationTimeStampForLinkedAndSyncedAudio = FOUR_CHAR_CODE("ipls"),
  kCMIOStreamPropertyScheduledOutputNotificationProc = FOUR_CHAR_CODE("sonp"),
  kCMIOStreamPropertyPreferredFormatDescription = FOUR_CHAR_CODE("prfd"),
  kCMIOStreamPropertyPreferredFrameRate = FOUR_CHAR_CODE("prfr"),

  // Controls.
  kCMIOControlPropertyScope = FOUR_CHAR_CODE("cscp"),
  kCMIOControlPropertyElement = FOUR_CHAR_CODE("celm"),
  kCMIOControlPropertyVariant = FOUR_CHAR_CODE("cvar"),
};

// Properties of the system object that a process sets for itself: whether screen-capture
// devices (a phone's screen, wired or wireless) may show among its cameras. Each is a UInt32,
// 0 at the start, in the global scope of element 0; a process's cameras are listed as the
// values stand when they are read. Another object, or another property, is not one this
// process sets ('!obj', 'who?'); a value of another size is refused ('!siz').
CF_EXPORT Boolean CMIOObjectHasProperty(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address);
// The answer goes to *isSettable, while the returned status only reports whether the question
// could be answered.
CF_EXPORT OSStatus CMIOObjectIsPropertySettable(CMIOObjectID objectID,
                                                const CMIOObjectPropertyAddress* address,
                                                Boolean* isSettable);
// The qualifier is passed through with its byte count. For the screen-capture properties the size
// is sizeof(UInt32), which is 4.
CF_EXPORT OSStatus CMIOObjectGetPropertyDataSize(CMIOObjectID objectID,
                                                 const CMIOObjectPropertyAddress* address,
                                                 UInt32 qualifierDataSize, const void* qualifierData,
                                                 UInt32* dataSize);
// dataSize is the capacity of data, and *dataUsed receives the number of bytes written.
CF_EXPORT OSStatus CMIOObjectGetPropertyData(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                             UInt32 qualifierDataSize, const void* qualifierData,
                                             UInt32 dataSize, UInt32* dataUsed, void* data);
// Example: to allow screen-capture devices, pass kCMIOObjectSystemObject with address
// {kCMIOHardwarePropertyAllowScreenCaptureDevices, kCMIOObjectPropertyScopeGlobal,
// kCMIOObjectPropertyElementMain}, dataSize 4 and data pointing at a UInt32 of 1.
CF_EXPORT OSStatus CMIOObjectSetPropertyData(CMIOObjectID objectID, const CMIOObjectPropertyAddress* address,
                                             UInt32 qualifierDataSize, const void* qualifierData,
                                             UInt32 dataSize, const void* data);
