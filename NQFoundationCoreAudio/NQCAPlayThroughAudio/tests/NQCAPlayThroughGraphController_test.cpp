// The play-through controller wired as the application's nib wires it, on simulated devices
// under a manual clock: building and starting once, the meter, rate and drift it publishes,
// the preset and saved device names, rebuilds on a selection change, on a vanished device
// and on a rate change of either device, the output volume, and its release while it runs.
#include <NQCAPlayThroughGraphController.h>
#include <NQCASystemDeviceInputController.h>
#include <NQCASystemDeviceOutputController.h>
#include <NQCoreAudioProperties.h>
#include <RunLoopUntil.h>

#include <functional>

#include "PlayThroughTestSupport.h"

using namespace PlayThroughTest;
using moxicam::test::runLoopUntil;

namespace {

template <class T>
RefPtr<T> Make() {
  // init returns the reference that alloc made, and adopt takes it over so that the RefPtr is the
  // only owner.
  return adopt(static_cast<T*>(T::alloc()->init()));
}

// Output only, so it appears in the output lists but not the input lists. It sits beside the
// speaker as a second output to switch to.
SimulatedDeviceSpec Headphones() {
  SimulatedDeviceSpec spec;
  spec.name = "Headphones";
  spec.uid = "sim-headphones";
  spec.inputChannels = 0;
  spec.outputChannels = 2;
  spec.sampleRate = 44100;
  return spec;
}

// Returns 0 when the unit is null or the query fails, so a comparison with a real rate stays false
// until a unit exists.
Float64 UnitRate(AudioUnit unit, AudioUnitScope scope, AudioUnitElement element) {
  AudioStreamBasicDescription format{};
  UInt32 size = sizeof format;
  if (!unit ||
      AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, scope, element, &format, &size) != noErr)
    return 0;
  return format.mSampleRate;
}

class GraphControllerTest : public SimulatedDevicesTest {
 protected:
  explicit GraphControllerTest(const SimulatedDeviceSpec& microphone = Microphone()) {
    // The speaker is the first output device, and the default one.
    simulated.addDevice(microphone);
    simulated.addDevice(Speaker());
    simulated.addDevice(Headphones());
    server.addDriver(simulated.driver());
    // The class cache is rebuilt after the driver is added, so every list made from now on,
    // including the controllers' lists, sees the simulated devices.
    NQCoreAudioHALOutputDeviceList::updateCachedHALOutputDevicePropertiesDictionary();
    microphoneID = DeviceWithUID("sim-mic");
    speakerID = DeviceWithUID("sim-speaker");
    headphonesID = DeviceWithUID("sim-headphones");
  }
  ~GraphControllerTest() override {
    // Both device controllers are unsubscribed before the members are released. The pool is
    // declared first, so it is destroyed last and drains what the teardown autoreleased.
    for (NQCASystemDeviceControllerBase* controller :
         {static_cast<NQCASystemDeviceControllerBase*>(input.get()),
          static_cast<NQCASystemDeviceControllerBase*>(output.get())})
      available->actionUnsubscribeToAvailableDeviceChanges(controller);
  }

  // Connects the outlets and wakes the objects, as the nib does; without the unit controllers
  // nothing can be built while the selections are made.
  void Wake(bool connectUnits = true) {
    graph->setOutletSystemDevicesAvailableController(available.get());
    graph->setOutletInputDeviceController(input.get());
    graph->setOutletOutputDeviceController(output.get());
    if (connectUnits) ConnectUnits();
    input->setOutletSystemDevicesAvailableController(available.get());
    output->setOutletSystemDevicesAvailableController(available.get());
    input->setDelegate(graph.get());
    output->setDelegate(graph.get());
    // The availability controller wakes first so its lists are current before the device
    // controllers make their selections from them.
    available->awakeFromNib();
    input->awakeFromNib();
    output->awakeFromNib();
    Drain();
  }

  void ConnectUnits() {
    graph->setOutletInputUnitController(inputUnit.get());
    graph->setOutletOutputUnitController(outputUnit.get());
  }

  // Runs the main queue until a block queued now has run.
  void Drain() {
    bool passed = false;
    // The main queue runs blocks in order, so once this block has run, everything queued before it
    // has run too.
    dispatch_async(dispatch_get_main_queue(), [&] { passed = true; });
    ASSERT_TRUE(runLoopUntil([&] { return passed; }));
  }

  // What the device played in a quarter of a second that ends a quarter of a second ago, after
  // a second of the manual clock.
  std::vector<Float32> PlayFor(const char* uid, Float64 rate) {
    // For example, at 44100 Hz the window starts 22050 samples before now and spans 11025 samples.
    Advance(kSecond);
    AudioTimeStamp now{};
    EXPECT_EQ(AudioDeviceGetCurrentTime(DeviceWithUID(uid), &now), noErr);
    return simulated.played(uid, now.mSampleTime - rate / 2, UInt32(rate / 4));
  }

  objc::AutoreleasePool pool;
  RefPtr<NQCASystemDevicesAvailableController> available = Make<NQCASystemDevicesAvailableController>();
  RefPtr<NQCASystemDeviceInputController> input = Make<NQCASystemDeviceInputController>();
  RefPtr<NQCASystemDeviceOutputController> output = Make<NQCASystemDeviceOutputController>();
  RefPtr<NQCASystemDeviceAudioUnitInputController> inputUnit =
      Make<NQCASystemDeviceAudioUnitInputController>();
  RefPtr<NQCASystemDeviceAudioUnitOutputController> outputUnit =
      Make<NQCASystemDeviceAudioUnitOutputController>();
  RefPtr<NQCAPlayThroughGraphController> graph = Make<NQCAPlayThroughGraphController>();
  AudioDeviceID microphoneID = 0, speakerID = 0, headphonesID = 0;
};

TEST_F(GraphControllerTest, StartsOncePlaysTheToneAndPublishesWhileRunning) {
  // Before wake there is a fixed preset output name and no input name.
  EXPECT_EQ(std::string(graph->selectedAudioOutputDeviceName()->UTF8String()), "Moxicam");
  EXPECT_EQ(graph->selectedAudioInputDeviceName(), nullptr);
  Wake();
  output->setSelectedDeviceID(speakerID);
  graph->actionStartPlayThrough(nullptr);
  // The second start must leave a single running play-through.
  graph->actionStartPlayThrough(nullptr);
  ASSERT_TRUE(graph->isPlaythroughRunning());
  EXPECT_TRUE(graph->playthroughRunningState());
  EXPECT_EQ(inputUnit->currentDeviceID(), microphoneID);
  EXPECT_EQ(outputUnit->currentDeviceID(), speakerID);
  EXPECT_EQ(inputUnit->currentDeviceChannelMappings()->count(), 2u);
  EXPECT_EQ(outputUnit->currentDeviceChannelMappings()->count(), 2u);
  EXPECT_EQ(std::string(graph->selectedAudioInputDeviceLocalizedName()->UTF8String()), "Microphone");
  EXPECT_EQ(std::string(graph->selectedAudioOutputDeviceLocalizedName()->UTF8String()), "Speaker");

  const std::vector<Float32> played = PlayFor("sim-speaker", 44100);
  // At 44100 Hz, 44 samples is about one millisecond, so the tone has no gap that long.
  EXPECT_LT(LongestSilence(played), 44u);
  EXPECT_NEAR(Frequency(played, 44100), 997, 3);
  // The watch timer publishes what the play-through measures.
  ASSERT_TRUE(
      runLoopUntil([&] { return graph->volumeInputUnit() > 0 && graph->atomicVarispeedRateAmount() > 0; }));
  EXPECT_NEAR(graph->atomicVarispeedRateAmount(), 1.0, 1e-3);
  EXPECT_NE(graph->atomicClockDriftAmount(), 0);

  // The toggle stops the play-through but keeps the graph, so setting the running state starts it
  // again without a rebuild.
  graph->actionStartStop(nullptr);
  EXPECT_FALSE(graph->isPlaythroughRunning());
  EXPECT_TRUE(graph->playThroughExists());
  graph->setPlaythroughRunningState(true);
  EXPECT_TRUE(graph->isPlaythroughRunning());
}

TEST_F(GraphControllerTest, WithoutAnInputNothingIsBuiltUntilOneIsSelected) {
  Wake();
  // An empty selection leaves no input device, so there is nothing to build.
  input->setSelectionIndexes(NSIndexSet::indexSet());
  ASSERT_EQ(graph->selectedInputDeviceID(), kAudioObjectUnknown);
  graph->actionStartPlayThrough(nullptr);
  EXPECT_FALSE(graph->playThroughExists());
  EXPECT_FALSE(graph->isPlaythroughRunning());
  EXPECT_EQ(graph->volumeOutputUnit(), 0.0f);
  // A watch event with no graph must leave the meter at zero.
  graph->_playthroughKVCWatchIntervalEvent();
  EXPECT_EQ(graph->volumeInputUnit(), 0.0f);

  // A selection while stopped builds and stays stopped; a start then runs.
  input->setSelectedDeviceID(microphoneID);
  EXPECT_TRUE(graph->playThroughExists());
  EXPECT_FALSE(graph->isPlaythroughRunning());
  graph->actionStartPlayThrough(nullptr);
  EXPECT_TRUE(graph->isPlaythroughRunning());
}

TEST_F(GraphControllerTest, ThePresetOutputNameChoosesTheFirstBuildsDeviceAndSelectsIt) {
  // The preset is set through key-value coding before wake, as a saved setting would be.
  graph->setValue_forKey(NSSTR("Headphones"), NSSTR("defaultAudioOutputDeviceName"));
  Wake(false);
  EXPECT_FALSE(graph->playThroughExists());
  // Until a build happens, the preset is only remembered and the selection stays on the speaker.
  EXPECT_EQ(graph->selectedOutputDeviceID(), speakerID);
  ConnectUnits();
  graph->actionStartPlayThrough(nullptr);
  ASSERT_TRUE(graph->isPlaythroughRunning());
  EXPECT_EQ(outputUnit->currentDeviceID(), headphonesID);
  EXPECT_EQ(graph->selectedOutputDeviceID(), headphonesID);

  // Later builds follow the selection, whatever the preset name says.
  graph->setDefaultAudioOutputDeviceName(NSSTR("Speaker"));
  // Resetting the input's device makes the graph rebuild, and the rebuild keeps the selected
  // headphones.
  input->resetSelectedDeviceIDWithoutChangingSelection();
  EXPECT_EQ(outputUnit->currentDeviceID(), headphonesID);
  EXPECT_TRUE(graph->isPlaythroughRunning());
}

TEST_F(GraphControllerTest, APresetNameNoDeviceHasLeavesTheSelectedOutput) {
  // The lowercase name matches no device, because matching is case-sensitive here.
  graph->setDefaultAudioOutputDeviceName(NSSTR("headphones"));
  Wake();
  output->setSelectedDeviceID(speakerID);
  graph->actionStartPlayThrough(nullptr);
  EXPECT_EQ(outputUnit->currentDeviceID(), speakerID);
}

TEST_F(GraphControllerTest, SavedNamesSelectTheirDevices) {
  Wake();
  output->setSelectedDeviceID(speakerID);
  graph->setSelectedAudioOutputDeviceLocalizedName(NSSTR("Headphones"));
  EXPECT_EQ(graph->selectedOutputDeviceID(), headphonesID);
  EXPECT_EQ(std::string(graph->selectedAudioOutputDeviceName()->UTF8String()), "Headphones");
  // A name that no device has is kept, and changes nothing.
  graph->setSelectedAudioOutputDeviceLocalizedName(NSSTR("Moxicam I/O 2x2"));
  EXPECT_EQ(graph->selectedOutputDeviceID(), headphonesID);
  EXPECT_EQ(std::string(graph->selectedAudioOutputDeviceName()->UTF8String()), "Moxicam I/O 2x2");
  graph->setSelectedAudioInputDeviceLocalizedName(NSSTR("Microphone"));
  EXPECT_EQ(graph->selectedInputDeviceID(), microphoneID);
}

TEST_F(GraphControllerTest, AVanishedOutputFallsBackToTheDefaultAndPlaysOn) {
  Wake();
  output->setSelectedDeviceID(headphonesID);
  graph->actionStartPlayThrough(nullptr);
  ASSERT_EQ(outputUnit->currentDeviceID(), headphonesID);
  EXPECT_LT(LongestSilence(PlayFor("sim-headphones", 44100)), 44u);

  // The removal reaches the graph through the listener and a main-queue notification, so the test
  // runs the loop until the selection moves.
  simulated.removeDevice("sim-headphones");
  ASSERT_TRUE(runLoopUntil([&] { return graph->selectedOutputDeviceID() == speakerID; }));
  EXPECT_TRUE(graph->isPlaythroughRunning());
  EXPECT_EQ(outputUnit->currentDeviceID(), speakerID);
  const std::vector<Float32> played = PlayFor("sim-speaker", 44100);
  EXPECT_LT(LongestSilence(played), 44u);
  EXPECT_NEAR(Frequency(played, 44100), 997, 3);
}

// The devices chosen by name stay the choice while they are away, with the default device
// standing in, and are selected again, playing, when they come back: one device unplugged,
// or every device while their server restarts.
TEST_F(GraphControllerTest, ChosenDevicesAreSelectedAgainWhenTheyComeBack) {
  const struct {
    const char* what;
    std::function<void()> leave, comeBack;
  } cases[] = {
      {"the output leaves", [&] { simulated.removeDevice("sim-headphones"); },
       [&] { simulated.addDevice(Headphones()); }},
      {"the server restarts", [&] { server.removeDriver(simulated.driver()); },
       [&] { server.addDriver(simulated.driver()); }},
  };
  Wake();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    graph->setSelectedAudioOutputDeviceLocalizedName(NSSTR("Headphones"));
    graph->setSelectedAudioInputDeviceLocalizedName(NSSTR("Microphone"));
    graph->actionStartPlayThrough(nullptr);
    // Selecting by name chose the headphones, and the start built the graph on them.
    ASSERT_EQ(graph->selectedOutputDeviceID(), DeviceWithUID("sim-headphones"));
    ASSERT_TRUE(graph->isPlaythroughRunning());

    c.leave();
    ASSERT_TRUE(runLoopUntil([&] { return graph->selectedOutputDeviceID() != headphonesID; }));
    Drain();
    EXPECT_EQ(std::string(graph->chosenAudioOutputDeviceLocalizedName()->UTF8String()), "Headphones");
    EXPECT_EQ(std::string(graph->chosenAudioInputDeviceLocalizedName()->UTF8String()), "Microphone");

    c.comeBack();
    ASSERT_TRUE(runLoopUntil([&] {
      // The id is read again on each pass, because a returning device, or every device after a
      // server restart, may come back under a new id.
      headphonesID = DeviceWithUID("sim-headphones");
      return headphonesID != 0 && graph->selectedOutputDeviceID() == headphonesID;
    }));
    Drain();
    EXPECT_EQ(graph->selectedInputDeviceID(), DeviceWithUID("sim-mic"));
    EXPECT_EQ(std::string(graph->chosenAudioOutputDeviceLocalizedName()->UTF8String()), "Headphones");
    EXPECT_TRUE(graph->isPlaythroughRunning());
    EXPECT_EQ(outputUnit->currentDeviceID(), headphonesID);
    EXPECT_LT(LongestSilence(PlayFor("sim-headphones", 44100)), 44u);
    // Stopping resets the state so the next case starts stopped and selects by name again.
    graph->actionStopPlayThrough(nullptr);
  }
}

struct RateCase {
  const char* what;
  bool inputDevice;
  Float64 rate;
};

class GraphControllerRateTest : public GraphControllerTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(GraphControllerRateTest, ARateChangeRebuildsTheGraphAndItPlaysOn) {
  const RateCase c = GetParam();
  Wake();
  output->setSelectedDeviceID(speakerID);
  graph->actionStartPlayThrough(nullptr);
  // The graph runs for half a second before the rate changes, so the rebuild replaces a live
  // graph.
  Advance(kSecond / 2);
  const AudioDeviceID device = c.inputDevice ? microphoneID : speakerID;
  const AudioObjectPropertyAddress nominalRate = Address(kAudioDevicePropertyNominalSampleRate);
  ASSERT_EQ(AudioObjectSetPropertyData(device, &nominalRate, 0, nullptr, sizeof c.rate, &c.rate), noErr);
  // The test waits until the server has applied the new rate before looking for the rebuild.
  server.waitForConfigurationChanges();
  // The unit controllers are handed the rebuilt graph's units.
  auto rebuilt = [&] {
    // These are the client-side formats: the output scope of the input unit's element 1, and the
    // input scope of the output unit's element 0.
    return c.inputDevice ? UnitRate(inputUnit->deviceAudioUnit(), kAudioUnitScope_Output, 1) == c.rate
                         : UnitRate(outputUnit->deviceAudioUnit(), kAudioUnitScope_Input, 0) == c.rate;
  };
  ASSERT_TRUE(runLoopUntil(rebuilt)) << c.what;
  Drain();
  EXPECT_TRUE(graph->isPlaythroughRunning());
  EXPECT_EQ(outputUnit->deviceAudioUnit(), graph->outputUnit());
  // Only the output case changes the speaker's rate. In the input case the speaker keeps 44100.
  const Float64 speakerRate = c.inputDevice ? 44100 : c.rate;
  const std::vector<Float32> played = PlayFor("sim-speaker", speakerRate);
  EXPECT_LT(LongestSilence(played), 44u) << c.what;
  EXPECT_NEAR(Frequency(played, speakerRate), 997, 3) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Devices, GraphControllerRateTest,
                         ::testing::Values(RateCase{"input", true, 44100}, RateCase{"output", false, 48000}));

TEST_F(GraphControllerTest, ANoticeOfAFormatTheGraphAlreadyHasCostsNoRebuild) {
  Wake();
  graph->actionStartPlayThrough(nullptr);
  const AudioUnit built = outputUnit->deviceAudioUnit();
  ASSERT_NE(built, nullptr);
  // The delegate is called directly with the devices already in use, so the formats match and the
  // unit must stay the same one.
  graph->systemDeviceControllerSelectedDeviceConfigurationChanged_audioDeviceID(output.get(), speakerID);
  graph->systemDeviceControllerSelectedDeviceConfigurationChanged_audioDeviceID(input.get(), microphoneID);
  EXPECT_EQ(outputUnit->deviceAudioUnit(), built);
  EXPECT_TRUE(graph->isPlaythroughRunning());
}

struct MeterCase {
  Float32 decibels;
  Float32 meter;
};

class GraphControllerMeterTest : public GraphControllerTest, public ::testing::WithParamInterface<MeterCase> {
 protected:
  static SimulatedDeviceSpec MicrophoneAt(Float32 decibels) {
    // For example, -6 dB gives an amplitude of about 0.709 and an RMS of about 0.501.
    SimulatedDeviceSpec spec = Microphone();
    // A sine's mean square is half its amplitude squared.
    spec.toneAmplitude = Float32(std::sqrt(2.0) * std::pow(10.0, decibels / 20.0));
    return spec;
  }
  GraphControllerMeterTest() : GraphControllerTest(MicrophoneAt(GetParam().decibels)) {}
};

// The expected meter is the level plus 20, clamped to 0..20. For example, -6 gives 14, -35 gives
// 0, and 3 gives 20.
TEST_P(GraphControllerMeterTest, TheMeterShowsTheLastTwentyDecibels) {
  Wake();
  output->setSelectedDeviceID(speakerID);
  graph->actionStartPlayThrough(nullptr);
  Advance(kSecond / 2);
  // The watch event is called directly rather than waiting for the timer, so the measurement comes
  // from this half second.
  graph->_playthroughKVCWatchIntervalEvent();
  EXPECT_NEAR(graph->volumeInputUnit(), GetParam().meter, 0.3) << GetParam().decibels << " dB";
}

// Louder than full scale shows full scale.
INSTANTIATE_TEST_SUITE_P(Levels, GraphControllerMeterTest,
                         ::testing::Values(MeterCase{-6, 14}, MeterCase{-35, 0}, MeterCase{3, 20}));

TEST_F(GraphControllerTest, TheOutputVolumeIsTheOutputUnits) {
  Wake();
  graph->actionStartPlayThrough(nullptr);
  // Set through key-value coding, as a bound slider would set it. The value must reach the output
  // unit's volume parameter.
  graph->setValue_forKey(NSNumber::numberWithFloat(0.5f), NSSTR("volumeOutputUnit"));
  EXPECT_EQ(graph->volumeOutputUnit(), 0.5f);
  AudioUnitParameterValue volume = 0;
  ASSERT_EQ(AudioUnitGetParameter(outputUnit->deviceAudioUnit(), kHALOutputParam_Volume,
                                  kAudioUnitScope_Output, 0, &volume),
            noErr);
  EXPECT_EQ(volume, 0.5f);
}

TEST_F(GraphControllerTest, ReleasedWhileRunningItTakesItsUnitsAlong) {
  Wake();
  graph->actionStartPlayThrough(nullptr);
  ASSERT_NE(outputUnit->deviceAudioUnit(), nullptr);
  WeakPtr<NQCAPlayThroughGraphController> weak(graph.get());
  // Dropping the test's reference must free the controller, which the weak pointer going null
  // shows, and freeing it clears the units it handed out.
  graph = nullptr;
  EXPECT_FALSE(weak.get());
  EXPECT_EQ(outputUnit->deviceAudioUnit(), nullptr);
  EXPECT_EQ(inputUnit->deviceAudioUnit(), nullptr);
  EXPECT_EQ(outputUnit->currentDeviceID(), kAudioObjectUnknown);
  // The device lists and the timer go on without it.
  input->resetSelectedDeviceIDWithoutChangingSelection();
  Drain();
}

}  // namespace
