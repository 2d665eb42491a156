// Controls bound to a model, as a nib binds them: each shows what its bindings observe, and what
// the user sets through it goes back into the model's key path as it sends its action (through a
// transformer that turns values back, never through one that does not), so that a model that
// keeps its values (settings) keeps the user's.
#include <AppKit/AppKit.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSData.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <NibBuilder.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "Headless.h"
#include "WindowClicks.h"

namespace {

// What a channel's controls set: numbers, a switch, a choice by name from a list, a choice by
// position and a colour.
class ControlModel : public NSObject {
  OBJC_CLASS_DECL(ControlModel, NSObject)
 public:
  double threshold() const { return mThreshold; }
  void setThreshold(double value) { mThreshold = value; }
  bool flipped() const { return mFlipped; }
  void setFlipped(bool value) { mFlipped = value; }
  NSString* camera() const { return mCamera.get(); }
  void setCamera(NSString* value) { mCamera = RefPtr<NSString>(value); }
  NSArray* cameras() const { return mCameras.get(); }
  void setCameras(NSArray* value) { mCameras = RefPtr<NSArray>(value); }
  NSInteger source() const { return mSource; }
  void setSource(NSInteger value) { mSource = value; }
  NSColor* keyColor() const { return mKeyColor.get(); }
  void setKeyColor(NSColor* value) { mKeyColor = RefPtr<NSColor>(value); }

 private:
  double mThreshold = 0.5;
  bool mFlipped = false;
  RefPtr<NSString> mCamera;
  RefPtr<NSArray> mCameras;
  NSInteger mSource = 3;
  RefPtr<NSColor> mKeyColor;
};

}  // namespace

OBJC_CLASS_DEFINE(ControlModel)
NS_PROPERTIES(ControlModel, NS_PROPERTY("threshold", &ControlModel::threshold, &ControlModel::setThreshold),
              NS_PROPERTY("flipped", &ControlModel::flipped, &ControlModel::setFlipped),
              NS_PROPERTY("camera", &ControlModel::camera, &ControlModel::setCamera),
              NS_PROPERTY("cameras", &ControlModel::cameras, &ControlModel::setCameras),
              NS_PROPERTY("source", &ControlModel::source, &ControlModel::setSource),
              NS_PROPERTY("keyColor", &ControlModel::keyColor, &ControlModel::setKeyColor))

namespace {

using appkit_test::click;

// A window (400 x 200 at the origin) whose content view holds the controls of the nib, each
// bound to the model (the nib's "model").
struct BoundScene {
  explicit BoundScene(const std::function<void(NibBuilder&)>& describe) {
    NibBuilder nib;
    nib.object("ControlModel", "model");
    describe(nib);
    const std::string xml = nib.xml();
    RefPtr<NSNib> loaded = adopt(NSNib::alloc()->initWithNibData_bundle(
        NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
    NSArray* objects = nullptr;
    loaded->instantiateWithOwner_topLevelObjects(nullptr, &objects);
    window = adopt(NSWindow::alloc()->initWithContentRect_styleMask_backing_defer(
        NSMakeRect(0, 0, 400, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false));
    for (NSObject* object : *objects) {
      if (auto* found = NSDynamicCast<ControlModel>(object)) model = RefPtr<ControlModel>(found);
      if (auto* control = NSDynamicCast<NSControl>(object)) {
        window->contentView()->addSubview(control);
        controls.push_back(RefPtr<NSControl>(control));
      }
    }
    window->orderFront(nullptr);
  }
  ~BoundScene() { window->orderOut(nullptr); }

  RefPtr<NSWindow> window;
  RefPtr<ControlModel> model;
  std::vector<RefPtr<NSControl>> controls;
};

NSPopUpButton* popUp(const BoundScene& scene, size_t index = 0) {
  return NSDynamicCast<NSPopUpButton>(scene.controls.at(index).get());
}

TEST(ControlBindings, ASliderShowsTheModelsNumberAndTheUsersGoesBack) {
  objc::AutoreleasePool pool;
  BoundScene scene([](NibBuilder& nib) {
    nib.object("NSSlider", "slider").setString("frame", "{{0, 0}, {120, 20}}");
    nib.binding("slider", "value", "model", "threshold");
  });
  auto* slider = NSDynamicCast<NSSlider>(scene.controls.at(0).get());
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->doubleValue(), 0.5);
  scene.model->setValue_forKey(NSNumber::numberWithDouble(0.25), NSSTR("threshold"));
  EXPECT_EQ(slider->doubleValue(), 0.25) << "the model's change shows";

  // The knob is 20 wide: its centre runs from 10 to 110, so 85 is three quarters along.
  click(scene.window.get(), NSMakePoint(85, 10));
  EXPECT_EQ(slider->doubleValue(), 0.75);
  EXPECT_EQ(scene.model->threshold(), 0.75) << "the user's value went back into the model";
}

TEST(ControlBindings, ACheckBoxSetsTheModelsSwitchAndANegatingTransformerTurnsItBack) {
  objc::AutoreleasePool pool;
  BoundScene scene([](NibBuilder& nib) {
    for (const char* id : {"plain", "negated", "oneWay"}) {
      const long long row = id[0] == 'p' ? 0 : id[0] == 'n' ? 1 : 2;
      nib.object("NSButton", id)
          .setString("frame", "{{0, " + std::to_string(10 + 40 * row) + "}, {100, 20}}")
          .object("cell", "NSButtonCell")
          .setInteger("buttonType", 3);
    }
    nib.binding("plain", "value", "model", "flipped");
    nib.binding("negated", "value", "model", "flipped", "NSNegateBoolean");
    // Whether the camera is missing: shown, but nothing the user can set.
    nib.binding("oneWay", "value", "model", "camera", "NSIsNil");
  });
  NSControl* plain = scene.controls.at(0).get();
  NSControl* negated = scene.controls.at(1).get();
  NSControl* oneWay = scene.controls.at(2).get();
  EXPECT_EQ(static_cast<NSButton*>(plain)->state(), NSOffState);
  EXPECT_EQ(static_cast<NSButton*>(negated)->state(), NSOnState);
  EXPECT_EQ(static_cast<NSButton*>(oneWay)->state(), NSOnState);

  click(scene.window.get(), NSMakePoint(8, 20));
  EXPECT_TRUE(scene.model->flipped());
  EXPECT_EQ(static_cast<NSButton*>(negated)->state(), NSOffState) << "the other box follows the model";

  click(scene.window.get(), NSMakePoint(8, 60));
  EXPECT_FALSE(scene.model->flipped()) << "turned back through the transformer";
  EXPECT_EQ(static_cast<NSButton*>(plain)->state(), NSOffState);

  click(scene.window.get(), NSMakePoint(8, 100));
  EXPECT_EQ(scene.model->camera(), nullptr) << "a transformer that cannot turn back sets nothing";
}

TEST(ControlBindings, APopUpChoosesByTitleFromItsBoundContent) {
  objc::AutoreleasePool pool;
  BoundScene scene([](NibBuilder& nib) {
    nib.object("NSPopUpButton", "cameras").setString("frame", "{{0, 0}, {160, 24}}");
    nib.binding("cameras", "contentValues", "model", "cameras");
    nib.binding("cameras", "selectedValue", "model", "camera");
  });
  NSPopUpButton* cameras = popUp(scene);
  ASSERT_NE(cameras, nullptr);
  EXPECT_EQ(cameras->numberOfItems(), 0);

  // A camera chosen before it is listed is selected as soon as the list brings it.
  scene.model->setValue_forKey(NSSTR("Key Red"), NSSTR("camera"));
  scene.model->setValue_forKey(NSArray::arrayWithObjects({NSSTR("No Camera"), NSSTR("Key Blue")}),
                               NSSTR("cameras"));
  EXPECT_EQ(cameras->numberOfItems(), 2);
  scene.model->setValue_forKey(
      NSArray::arrayWithObjects({NSSTR("No Camera"), NSSTR("Key Blue"), NSSTR("Key Red")}), NSSTR("cameras"));
  ASSERT_NE(cameras->titleOfSelectedItem(), nullptr);
  EXPECT_TRUE(cameras->titleOfSelectedItem()->isEqualToString(NSSTR("Key Red")));

  cameras->performClickOnItemAtIndex(1);
  ASSERT_NE(scene.model->camera(), nullptr);
  EXPECT_TRUE(scene.model->camera()->isEqualToString(NSSTR("Key Blue")));
  // A new list keeps the choice by its name, wherever it now stands.
  scene.model->setValue_forKey(NSArray::arrayWithObjects({NSSTR("Key Blue"), NSSTR("No Camera")}),
                               NSSTR("cameras"));
  EXPECT_EQ(cameras->indexOfSelectedItem(), 0);
}

TEST(ControlBindings, APopUpChoosesByPositionOrByTheObjectItsItemRepresents) {
  objc::AutoreleasePool pool;
  BoundScene scene([](NibBuilder& nib) {
    nib.object("NSPopUpButton", "sources").setString("frame", "{{0, 0}, {160, 24}}");
    nib.binding("sources", "selectedIndex", "model", "source");
    // The key colours, each item with its colour, as a nib gives them.
    nib.object("NSPopUpButton", "keys")
        .setString("frame", "{{0, 40}, {160, 24}}")
        .setReference("menu", "menu");
    nib.object("NSMenu", "menu").setReferences("items", {"green", "blue"});
    for (const auto& [id, title, green, blue] :
         {std::tuple{"green", "Green", 1.0, 0.0}, std::tuple{"blue", "Blue", 0.0, 1.0}}) {
      NibBuilder::Object item = nib.object("NSMenuItem", id);
      item.setString("title", title);
      item.object("representedObject", "NSColor")
          .setString("NSColorSpace", "NSCalibratedRGBColorSpace")
          .setReal("NSGreen", green)
          .setReal("NSBlue", blue);
    }
    nib.binding("keys", "selectedObject", "model", "keyColor");
  });
  NSPopUpButton* sources = popUp(scene, 0);
  NSPopUpButton* keys = popUp(scene, 1);
  ASSERT_TRUE(sources && keys);
  for (NSString* title : {NSSTR("Camera"), NSSTR("Camera Filter"), NSSTR("Matte"), NSSTR("Keyed")})
    sources->addItemWithTitle(title);
  scene.model->setValue_forKey(NSNumber::numberWithInteger(2), NSSTR("source"));
  EXPECT_EQ(sources->indexOfSelectedItem(), 2);
  sources->performClickOnItemAtIndex(1);
  EXPECT_EQ(scene.model->source(), 1);

  EXPECT_EQ(keys->selectedItem(), nullptr) << "no item represents the model's (missing) colour";
  scene.model->setValue_forKey(NSColor::colorWithCalibratedRed_green_blue_alpha(0, 1, 0, 1),
                               NSSTR("keyColor"));
  EXPECT_EQ(keys->indexOfSelectedItem(), 0) << "an equal colour selects its item";
  keys->performClickOnItemAtIndex(1);
  ASSERT_NE(scene.model->keyColor(), nullptr);
  EXPECT_TRUE(scene.model->keyColor()->isEqual(NSColor::colorWithCalibratedRed_green_blue_alpha(0, 0, 1, 1)));
}

}  // namespace
