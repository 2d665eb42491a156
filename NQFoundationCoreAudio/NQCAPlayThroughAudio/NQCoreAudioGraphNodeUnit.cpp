/*
 * Wraps one audio unit, made either as a node of an AUGraph or as a standalone instance built and
 * initialized from the stored component description. Both constructors require the node and the
 * unit to be empty, so a second construction must come after Destruct. Destruct disposes the unit
 * only when IsPartOfGraph is false; a unit made through a graph is left to the graph, and only the
 * handles are cleared. The format setters pass straight to the unit's StreamFormat property on the
 * input or output scope.
 */
#include "NQCoreAudioGraphNodeUnit.h"

#include <URequirements.h>

#include "NQCoreAudioProperties.h"

namespace NQCoreAudio {

// The base Destruct is named outright; inside a destructor a subclass's override would not run
// anyway.
GraphNodeUnit::~GraphNodeUnit() { GraphNodeUnit::Destruct(); }

OSStatus GraphNodeUnit::ConstructWithDescriptionInGraph(AUGraph graph) {
  if (!REQUIREMENT(mAUNodeOrZeroIfNotInAGraph == 0) || !REQUIREMENT(mAudioUnit == nullptr))
    return kAudio_ParamError;
  OSStatus status = AUGraphAddNode(graph, &mDescription, &mAUNodeOrZeroIfNotInAGraph);
  if (!REQUIRED_COREAUDIO(status)) return status;
  // When this lookup fails the node stays set, so any later construct call fails its requirement
  // until Destruct clears it.
  status = AUGraphNodeInfo(graph, mAUNodeOrZeroIfNotInAGraph, nullptr, &mAudioUnit);
  REQUIRED_COREAUDIO(status);
  return status;
}

OSStatus GraphNodeUnit::ConstructWithDescription() {
  if (!REQUIREMENT(mAUNodeOrZeroIfNotInAGraph == 0) ||
                   !REQUIREMENT(mAudioUnit == nullptr) ||
                                !REQUIREMENT(mDescription.componentType != 0) ||
                                             !REQUIREMENT(mDescription.componentSubType != 0))
    return kAudio_ParamError;
  AudioComponent component = AudioComponentFindNext(nullptr, &mDescription);
  if (!REQUIRED_NOT_NULL(component)) return kAudio_ParamError;
  // The first component that matches the description is used; the instance is initialized here
  // because no graph will do it.
  OSStatus status = AudioComponentInstanceNew(component, &mAudioUnit);
  if (!REQUIRED_COREAUDIO(status)) return status;
  status = AudioUnitInitialize(mAudioUnit);
  REQUIRED_COREAUDIO(status);
  return status;
}

OSStatus GraphNodeUnit::Destruct() {
  if (mAudioUnit && !IsPartOfGraph()) {
    AudioUnitUninitialize(mAudioUnit);
    AudioComponentInstanceDispose(mAudioUnit);
  }
  mAudioUnit = nullptr;
  mAUNodeOrZeroIfNotInAGraph = 0;
  return noErr;
}

OSStatus GraphNodeUnit::SetInputStreamFormatForElement(const AudioStreamBasicDescription& format,
                                                       AudioUnitElement element) {
  return UnitSetProperty(mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, element, format);
}

OSStatus GraphNodeUnit::SetOutputStreamFormatForElement(const AudioStreamBasicDescription& format,
                                                        AudioUnitElement element) {
  return UnitSetProperty(mAudioUnit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, element,
                         format);
}

}  // namespace NQCoreAudio
