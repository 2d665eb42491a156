/*
 * Adds a mix client's clock, one primary client and the start and stop of client I/O to the
 * plug-in base, for the device classes that derive from it. After base initialisation and after
 * each configuration change, the device's sample rate is handed to m_client. Adding and removing
 * clients tracks the application's latest instance in an atomic, and only the instance that is
 * currently primary can clear it. I/O start and stop, zero time stamps and the running state all
 * go through m_client, with ring clearing and checking left to the derived class. The zero time
 * stamp period and the running state are answered here, and every other property goes to the base.
 */
#include "CFAudioServerPlugInMixDevice.h"

#include <syslog.h>

#include "CFAudioServerPlugInAnswers.h"
#include "CFAudioServerRequired.h"

using namespace NQCFAudioServer;

// Matched case-insensitively by IsPrimaryBundleID, so any capitalisation of this identifier makes
// a client primary.
const CFStringRef CFAudioServerPlugInMixDevice::kPrimaryClientBundleID = CFSTR("com.quillfen.Moxicam");

CFAudioServerPlugInMixDevice::CFAudioServerPlugInMixDevice(CFStringRef inPlugInName, CFUUIDRef inFactoryID,
                                                           const char* inClassName)
    : CFAudioServerPlugInBase(inPlugInName, inFactoryID), mClassName(inClassName) {}

void CFAudioServerPlugInMixDevice::LogClientCall(const char* signature, UInt32 clientID) const {
  syslog(LOG_NOTICE, "virtual OSStatus %s::%s inClientID:%04x\n", mClassName, signature, unsigned(clientID));
}

void CFAudioServerPlugInMixDevice::LogPrimaryClientChange() const {
  syslog(LOG_NOTICE, "void %s::SetPrimaryClientID(UInt32)\n", mClassName);
}

// Passes the device's current sample rate, narrowed to Float32, to the mix client, so the client
// always holds the rate in force after Initialize or a configuration change.
void CFAudioServerPlugInMixDevice::SetDeviceHostTicksPerFrameWithMutex() {
  m_client.SetDeviceSampleRateWithMutex(Float32(GetDeviceSampleRateWithMutex()));
}

OSStatus CFAudioServerPlugInMixDevice::Initialize(AudioServerPlugInHostRef inHost) {
  const OSStatus result = CFAudioServerPlugInBase::Initialize(inHost);
  // The rate is only read once the base has initialised without error.
  if (result == kAudioHardwareNoError) SetDeviceHostTicksPerFrameWithMutex();
  return result;
}

OSStatus CFAudioServerPlugInMixDevice::PerformDeviceConfigurationChange(AudioObjectID inDeviceObjectID,
                                                                        UInt64 inChangeAction,
                                                                        void* inChangeInfo) {
  const OSStatus result = CFAudioServerPlugInBase::PerformDeviceConfigurationChange(
      inDeviceObjectID, inChangeAction, inChangeInfo);
  // This runs even when the base change failed, so the client still takes whatever rate the device
  // now reports; the failure is reported and then returned unchanged.
  SetDeviceHostTicksPerFrameWithMutex();
  REQUIRED_CODE(result == kAudioHardwareNoError, "result==kAudioHardwareNoError");
  return result;
}

// ----- Primary clients -----

void CFAudioServerPlugInMixDevice::SetPrimaryClientID(UInt32 inClientID) {
  LogPrimaryClientChange();
  // An unconditional store: the latest instance to join replaces any earlier primary.
  mPrimaryClientID.store(inClientID);
}

void CFAudioServerPlugInMixDevice::ClearPrimaryClientID(UInt32 inClientID) {
  UInt32 expected = inClientID;
  // The exchange succeeds only when the leaving id is the stored one. With primary 7, instance 5
  // leaving finds 7 in place, so it changes nothing and logs nothing. An id of 0 is skipped
  // because 0 already means no primary.
  if (inClientID != 0 && mPrimaryClientID.compare_exchange_strong(expected, 0)) LogPrimaryClientChange();
}

bool CFAudioServerPlugInMixDevice::IsPrimaryClientID(UInt32 inClientID) const {
  // 0 stands for no primary, so id 0 never counts as one even while none is connected.
  return inClientID != 0 && mPrimaryClientID.load() == inClientID;
}

bool CFAudioServerPlugInMixDevice::IsPrimaryClientIDNotConnected() const {
  return mPrimaryClientID.load() == 0;
}

CFStringRef CFAudioServerPlugInMixDevice::BundleIDOf(const AudioServerPlugInClientInfo* inClientInfo) {
  CFStringRef bundleID = inClientInfo ? inClientInfo->mBundleID : nullptr;
  // A missing identifier quietly makes an ordinary client; one of the wrong type is reported
  // before it is refused.
  if (URequirements::isMissing(bundleID)) return nullptr;
  return REQUIRED_CFTYPEOF(bundleID, CFStringGetTypeID()) ? bundleID : nullptr;
}

bool CFAudioServerPlugInMixDevice::IsPrimaryBundleID(CFStringRef bundleID) {
  return bundleID &&
         CFStringCompare(kPrimaryClientBundleID, bundleID, kCFCompareCaseInsensitive) == kCFCompareEqualTo;
}

OSStatus CFAudioServerPlugInMixDevice::AddDeviceClient(AudioObjectID,
                                                       const AudioServerPlugInClientInfo* inClientInfo) {
  // Null client info is ignored and still answers success.
  if (!inClientInfo) return kAudioHardwareNoError;
  LogClientCall("AddDeviceClient(AudioObjectID, const AudioServerPlugInClientInfo *)",
                inClientInfo->mClientID);
  // A client with another bundle identifier leaves the primary as it is.
  if (IsPrimaryBundleID(BundleIDOf(inClientInfo))) SetPrimaryClientID(inClientInfo->mClientID);
  return kAudioHardwareNoError;
}

OSStatus CFAudioServerPlugInMixDevice::RemoveDeviceClient(AudioObjectID,
                                                          const AudioServerPlugInClientInfo* inClientInfo) {
  if (!inClientInfo) return kAudioHardwareNoError;
  LogClientCall("RemoveDeviceClient(AudioObjectID, const AudioServerPlugInClientInfo *)",
                inClientInfo->mClientID);
  if (IsPrimaryBundleID(BundleIDOf(inClientInfo))) ClearPrimaryClientID(inClientInfo->mClientID);
  return kAudioHardwareNoError;
}

// ----- I/O -----

OSStatus CFAudioServerPlugInMixDevice::CheckIOOperation(AudioObjectID inDeviceObjectID,
                                                        AudioObjectID inStreamObjectID,
                                                        const void* ioMainBuffer,
                                                        const AudioServerPlugInIOCycleInfo* inIOCycleInfo,
                                                        bool& proceed) {
  // Set before any test, so every early return leaves the caller told not to go on.
  proceed = false;
  if (inDeviceObjectID != kObjectID_Device ||
      (inStreamObjectID != kObjectID_Stream_Input && inStreamObjectID != kObjectID_Stream_Output) ||
      !ioMainBuffer || !inIOCycleInfo) {
    return kAudioHardwareBadObjectError;
  }
  // A non-null buffer can still be the null object. It is reported, the call answers no error, and
  // proceed stays false.
  proceed = REQUIRED_PRESENT_AS(ioMainBuffer, "ioMainBuffer");
  return kAudioHardwareNoError;
}

OSStatus CFAudioServerPlugInMixDevice::StartIO(AudioObjectID inDeviceObjectID, UInt32 inClientID) {
  if (inDeviceObjectID != kObjectID_Device) return kAudioHardwareBadObjectError;
  LogClientCall("StartIO(AudioObjectID, UInt32)", inClientID);
  // A device that starts from idle starts with empty rings.
  if (!m_client.GetDeviceIsIORunningWithMutex()) ClearCircularBuffers();
  m_client.ClientStartMixingIO(inClientID);
  // Checked after the client starts, so a missing ring is reported on every start.
  CheckCircularBuffers();
  return kAudioHardwareNoError;
}

OSStatus CFAudioServerPlugInMixDevice::StopIO(AudioObjectID inDeviceObjectID, UInt32 inClientID) {
  if (inDeviceObjectID != kObjectID_Device) return kAudioHardwareBadObjectError;
  LogClientCall("StopIO(AudioObjectID, UInt32)", inClientID);
  m_client.ClientStopMixingIO(inClientID);
  return kAudioHardwareNoError;
}

OSStatus CFAudioServerPlugInMixDevice::GetZeroTimeStamp(AudioObjectID inDeviceObjectID, UInt32 inClientID,
                                                        Float64* outSampleTime, UInt64* outHostTime,
                                                        UInt64* outSeed) {
  // All three out pointers must be present; a missing one answers the same error as a wrong object
  // id.
  if (inDeviceObjectID != kObjectID_Device || !outSampleTime || !outHostTime || !outSeed) {
    return kAudioHardwareBadObjectError;
  }
  return m_client.GetClientZeroTimeStamp(inClientID, outSampleTime, outHostTime, outSeed);
}

OSStatus CFAudioServerPlugInMixDevice::WillDoIOOperation(AudioObjectID inDeviceObjectID, UInt32,
                                                         UInt32 inOperationID, Boolean* outWillDo,
                                                         Boolean* outWillDoInPlace) {
  if (inDeviceObjectID != kObjectID_Device || !outWillDo || !outWillDoInPlace)
    return kAudioHardwareBadObjectError;
  *outWillDo = inOperationID == kAudioServerPlugInIOOperationWriteMix ||
               inOperationID == kAudioServerPlugInIOOperationReadInput;
  *outWillDoInPlace = true;
  return kAudioHardwareNoError;
}

OSStatus CFAudioServerPlugInMixDevice::GetDevicePropertyData(const GetDataMessage_t& message) {
  if (message.in.ObjectID != kObjectID_Device) return kAudioHardwareBadObjectError;
  // Address is dereferenced without a null check.
  switch (message.in.Address->mSelector) {
    case kAudioDevicePropertyZeroTimeStampPeriod:
      MESSAGE_ANSWERED_HERE(message);
      // A constant of the mix client, not a value that changes with the rate.
      return SetOutDataType_T(message, UInt32(CFAudioServerMixClient::kZeroTimeStampPeriod));
    case kAudioDevicePropertyDeviceIsRunning:
      MESSAGE_ANSWERED_HERE(message);
      // Answered as a UInt32 of 1 or 0.
      return SetOutDataType_T(message, UInt32(m_client.GetDeviceIsIORunningWithMutex() ? 1 : 0));
    default:
      return CFAudioServerPlugInBase::GetDevicePropertyData(message);
  }
}
