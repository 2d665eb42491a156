/*
 * Tests the image well, whose reference is a string paired with a kind (resource name, file path
 * or URL) and whose picture is checked by rendering the view offscreen and sampling its centre
 * pixel. Receiver is both the target of the action and the URL delegate: it counts each action it
 * receives, and it maps one web URL to a cached file. The suite setup writes three solid 20×20
 * PDFs, red and green into the bundle resources and blue into HOME. The tests cover setting a
 * reference directly, references that find nothing, fetching a web URL while the run loop turns,
 * the drop-parameter setters, the presets pop-up, nib outlets, and drag and drop.
 */
#include "NSUIImageViewParam.h"

#include <AppKit/AppKit.h>
#include <CaptureOutput.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSBridging.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSData.h>
#include <Foundation/NSNib.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSValue.h>
#include <LoopbackHTTPServer.h>
#include <NibBuilder.h>
#include <RunLoopUntil.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <objc/MethodTable.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "OffscreenDrawing.h"

const char* g_CoreMachDebug_LogPrefix = "ImageViewParamTest";
const char* g_CoreMachDebug_LogFileName = "ImageViewParamTest.log";

namespace {

// Counts the well's actions; caches one web URL as a file.
class Receiver : public NSObject, public NSUIDropViewParamURLDelegate {
  // Receiver lives in the anonymous namespace, but OBJC_CLASS_DEFINE and the method table for
  // "changed:" follow outside it.
  OBJC_CLASS_DECL(Receiver, NSObject)
 public:
  // Registered as the "changed:" action, so each parameter change the well sends adds one to count
  // and records the sender.
  void changed(NSObject* sender) {
    ++count;
    last = sender;
  }
  NSString* getURLCachedPathName(NSURL* url) override {
    return url->absoluteString()->isEqualToString(NSSTR("http://example.invalid/cached.pdf"))
               ? cachedPath.get()
               : nullptr;
  }
  int count = 0;
  NSObject* last = nullptr;
  // Set in SetUp to the blue PDF's path, so a cached URL turns into a reference to that file.
  RefPtr<NSString> cachedPath;
};

}  // namespace

OBJC_CLASS_DEFINE(Receiver)
OBJC_METHODS(Receiver, OBJC_METHOD("changed:", &Receiver::changed))

namespace {

// The lambda runs during static initialisation, before any test, and removes DISPLAY from the
// environment.
const bool kHeadless = [] {
  unsetenv("DISPLAY");
  return true;
}();

using moxicam::test::near;
using moxicam::test::PDFShape;
using moxicam::test::pixelAt;
using moxicam::test::renderView;
using moxicam::test::writeShapePDF;

// The resource directory is where the red and green PDFs are written, so a resource-name reference
// can find them.
std::string resources() { return NSBundle::mainBundle()->resourcePath()->UTF8String(); }

NSString* string(const std::string& text) { return NSString::stringWithUTF8String(text.c_str()); }

class ImageViewParam : public testing::Test {
 protected:
  // Runs once for the suite. The arguments are the path, the size 20×20, the shape, and red, green
  // and blue components from 0 to 1. Blue goes into HOME so it can be reached by a file path and
  // by a file URL.
  static void SetUpTestSuite() {
    ASSERT_TRUE(writeShapePDF(resources() + "/ImageViewParamRed.pdf", 20, 20, PDFShape::Rectangle, 1, 0, 0));
    ASSERT_TRUE(
        writeShapePDF(resources() + "/ImageViewParamGreen.pdf", 20, 20, PDFShape::Rectangle, 0, 1, 0));
    ASSERT_TRUE(
        writeShapePDF(std::string(std::getenv("HOME")) + "/blue.pdf", 20, 20, PDFShape::Rectangle, 0, 0, 1));
  }

  // The 40×40 frame puts the centre pixel at (20, 20). The pop-up pulls down and holds only its
  // "Presets" title item; it stays unconnected until a test calls setOutletPresets.
  void SetUp() override {
    well = adopt(static_cast<NSUIImageViewParam*>(
        NSUIImageViewParam::alloc()->initWithFrame(NSMakeRect(0, 0, 40, 40))));
    receiver = adopt(static_cast<Receiver*>(Receiver::alloc()->init()));
    receiver->cachedPath = RefPtr<NSString>(bluePath());
    well->setTarget(receiver.get());
    well->setAction(sel_registerName("changed:"));
    presets = adopt(static_cast<NSPopUpButton*>(
        NSPopUpButton::alloc()->initWithFrame_pullsDown(NSMakeRect(0, 0, 80, 20), true)));
    presets->addItemWithTitle(NSSTR("Presets"));
  }

  static NSString* bluePath() { return string(std::string(std::getenv("HOME")) + "/blue.pdf"); }

  // The colour the well shows in its middle.
  moxicam::test::Pixel centre() { return pixelAt(renderView(well.get()).get(), 20, 20); }

  // Returns the titles of the pop-up items in the on state, that is, the presets that carry the
  // check mark.
  std::vector<std::string> checked() {
    std::vector<std::string> titles;
    for (NSInteger i = 0; i < presets->numberOfItems(); ++i) {
      if (presets->itemAtIndex(i)->state() == NSOnState)
        titles.push_back(presets->itemAtIndex(i)->title()->UTF8String());
    }
    return titles;
  }

  RefPtr<NSUIImageViewParam> well;
  RefPtr<Receiver> receiver;
  RefPtr<NSPopUpButton> presets;
};

TEST_F(ImageViewParam, EachKindOfReferenceShowsItsPicture) {
  objc::AutoreleasePool pool;
  const std::string fileURL = "file://" + std::string(bluePath()->UTF8String());
  struct Case {
    const char* what;
    std::string contents;
    NSUIDropViewParamContentsType type;
    int r, g, b;
  } cases[] = {
      {"resource name", "ImageViewParamRed", kNSUIDropViewParamName, 255, 0, 0},
      {"resource name with its extension", "ImageViewParamGreen.pdf", kNSUIDropViewParamName, 0, 255, 0},
      {"file path", bluePath()->UTF8String(), kNSUIDropViewParamPath, 0, 0, 255},
      {"file URL", fileURL, kNSUIDropViewParamURL, 0, 0, 255},
  };
  for (const Case& c : cases) {
    well->setContents_type(string(c.contents), c.type);
    EXPECT_STREQ(NSDynamicCast<NSString>(well->contents())->UTF8String(), c.contents.c_str()) << c.what;
    EXPECT_EQ(well->contentsType(), c.type) << c.what;
    ASSERT_NE(well->image(), nullptr) << c.what;
    EXPECT_TRUE(near(centre(), c.r, c.g, c.b, 255)) << c.what << ": " << centre();
  }
  // The action count stays 0 because setContents_type alone sends no action.
  EXPECT_EQ(receiver->count, 0) << "setting contents directly is no change of the parameter";
}

// Each case first sets red, so an old picture left showing would make the centre opaque.
TEST_F(ImageViewParam, AReferenceToNothingKeepsTheReferenceAndShowsNothing) {
  objc::AutoreleasePool pool;
  struct Case {
    const char* what;
    const char* contents;
    NSUIDropViewParamContentsType type;
  } cases[] = {
      {"unknown resource", "ImageViewParamNowhere", kNSUIDropViewParamName},
      {"missing file", "/nonexistent/picture.pdf", kNSUIDropViewParamPath},
      {"no URL at all", "not a url", kNSUIDropViewParamURL},
      {"a web URL before its picture comes", "http://127.0.0.1:1/picture.pdf", kNSUIDropViewParamURL},
      {"no kind", "ImageViewParamRed", kNSUIDropViewParamNone},
  };
  for (const Case& c : cases) {
    well->setContents_type(NSSTR("ImageViewParamRed"), kNSUIDropViewParamName);
    well->setContents_type(NSString::stringWithUTF8String(c.contents), c.type);
    // A failed reference is still kept exactly as given; only the picture is empty, so the centre
    // alpha is 0.
    EXPECT_STREQ(NSDynamicCast<NSString>(well->contents())->UTF8String(), c.contents) << c.what;
    EXPECT_EQ(centre().a, 0) << c.what << ": " << centre();
  }
  // No kind shows an empty image rather than none.
  ASSERT_NE(well->image(), nullptr);
  // After the last case, kind None, the well holds an image object that is not valid, rather than
  // no image.
  EXPECT_FALSE(well->image()->isValid());
}

// What standard error has received so far, read through a description of its own so that the
// writer's position is left alone.
std::string saidSoFar() {
  // This relies on /proc. It returns everything that descriptor 2 refers to, read from its start.
  std::ifstream said("/proc/self/fd/" + std::to_string(STDERR_FILENO));
  return std::string(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
}

// A web URL is fetched while the main thread goes on: its picture shows when it comes; a load
// that fails is reported and shows nothing.
TEST_F(ImageViewParam, AWebURLIsFetchedAndItsPictureShowsWhenItComes) {
  // The loopback server answers the blue PDF's bytes with status 200 and "gone" with status 404.
  // The fetch does not block, so runLoopUntil turns the run loop until a valid image arrives.
  objc::AutoreleasePool pool;
  moxicam::test::LoopbackHTTPServer server;
  server.answer("/blue.pdf", 200, moxicam::test::readFile(bluePath()->UTF8String()));
  server.answer("/missing.pdf", 404, "gone");
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  well->setContents_type(string(base + "/blue.pdf"), kNSUIDropViewParamURL);
  EXPECT_EQ(well->contentsType(), kNSUIDropViewParamURL);
  ASSERT_TRUE(moxicam::test::runLoopUntil([&] { return well->image() && well->image()->isValid(); }));
  EXPECT_TRUE(near(centre(), 0, 0, 255, 255)) << centre();

  // The condition reads standard error while the capture is still running, so the loop stops as
  // soon as the "no picture from <URL>" message appears. The captured text must also contain the
  // status 404.
  const std::string said = moxicam::test::captureStandardError([&] {
    well->setContents_type(string(base + "/missing.pdf"), kNSUIDropViewParamURL);
    EXPECT_TRUE(moxicam::test::runLoopUntil(
        [&] { return saidSoFar().find("no picture from " + base + "/missing.pdf") != std::string::npos; }));
  });
  EXPECT_NE(said.find("404"), std::string::npos) << said;
  EXPECT_EQ(centre().a, 0) << centre();
  // After the failed load, the reference stays the failing URL and the centre is transparent.
  EXPECT_STREQ(NSDynamicCast<NSString>(well->contents())->UTF8String(), (base + "/missing.pdf").c_str());
}

// Setting an image directly drops the reference: contents becomes nullptr and the kind becomes
// None, while the given image is kept as is. clearContents likewise leaves no reference and no
// image.
TEST_F(ImageViewParam, AnImageSetDirectlyHasNoReference) {
  objc::AutoreleasePool pool;
  well->setContents_type(NSSTR("ImageViewParamRed"), kNSUIDropViewParamName);
  NSImage* green = NSImage::imageNamed(NSSTR("ImageViewParamGreen"));
  well->setImage(green);
  EXPECT_EQ(well->contents(), nullptr);
  EXPECT_EQ(well->contentsType(), kNSUIDropViewParamNone);
  EXPECT_EQ(well->image(), green);
  EXPECT_TRUE(near(centre(), 0, 255, 0, 255));
  well->setImage(nullptr);
  EXPECT_EQ(well->image(), nullptr);
  well->setContents_type(NSSTR("ImageViewParamRed"), kNSUIDropViewParamName);
  well->clearContents();
  EXPECT_EQ(well->contents(), nullptr);
  EXPECT_EQ(well->contentsType(), kNSUIDropViewParamNone);
  EXPECT_EQ(well->image(), nullptr);
}

// Each drop-parameter setter is a change of the parameter, so it sends the action once with the
// well as sender. After a path is set, the name value reads nullptr.
TEST_F(ImageViewParam, DropParametersSendTheActionAndFollowTheURLCache) {
  objc::AutoreleasePool pool;
  well->setContentsURLDelegate(receiver.get());
  category_NSUIDropViewParam::setPathParamValue(well.get(), bluePath());
  EXPECT_EQ(receiver->count, 1);
  EXPECT_EQ(receiver->last, well.get());
  EXPECT_TRUE(category_NSUIDropViewParam::pathParamValue(well.get())->isEqualToString(bluePath()));
  EXPECT_EQ(category_NSUIDropViewParam::nameParamValue(well.get()), nullptr);

  // A cached web URL is kept as its file, which shows.
  category_NSUIDropViewParam::setURLParamValue(well.get(), NSSTR("http://example.invalid/cached.pdf"));
  EXPECT_EQ(receiver->count, 2);
  // The cached URL is stored as a path reference to the blue file, not as a URL.
  EXPECT_EQ(well->contentsType(), kNSUIDropViewParamPath);
  EXPECT_TRUE(near(centre(), 0, 0, 255, 255));
  category_NSUIDropViewParam::setURLParamValue(well.get(), NSSTR("http://127.0.0.1:1/other.pdf"));
  EXPECT_EQ(receiver->count, 3);
  EXPECT_STREQ(category_NSUIDropViewParam::URLParamValue(well.get())->UTF8String(),
               "http://127.0.0.1:1/other.pdf");
  // A string that is not a URL sends nothing, and the previous URL reference stays.
  category_NSUIDropViewParam::setURLParamValue(well.get(), NSSTR("not a url"));
  EXPECT_EQ(receiver->count, 3) << "a string that is no URL changes nothing";
  EXPECT_EQ(well->contentsType(), kNSUIDropViewParamURL);
}

// The second list replaces "Old" entirely, while the title item at index 0 is kept, which makes 3
// items. Each preset item targets the well with setImageNamedBySenderTitle: and has no key
// equivalent.
TEST_F(ImageViewParam, PresetsPickResourcesAndCarryTheCheckMark) {
  objc::AutoreleasePool pool;
  well->setOutletPresets(presets.get());
  well->setPresetsMenuResourceFileNames(NSArray::arrayWithObjects({NSSTR("Old")}));
  well->setPresetsMenuResourceFileNames(
      NSArray::arrayWithObjects({NSSTR("ImageViewParamRed"), NSSTR("ImageViewParamGreen")}));
  ASSERT_EQ(presets->numberOfItems(), 3);
  EXPECT_STREQ(presets->itemAtIndex(0)->title()->UTF8String(), "Presets") << "the title item stays";
  for (NSInteger i = 1; i < 3; ++i) {
    NSMenuItem* item = presets->itemAtIndex(i);
    EXPECT_EQ(item->target(), well.get());
    EXPECT_EQ(item->action(), sel_registerName("setImageNamedBySenderTitle:"));
    EXPECT_STREQ(item->keyEquivalent()->UTF8String(), "");
  }

  // Clicking index 2 picks the green resource by the item's title, sends the action once, and
  // checks that item.
  presets->performClickOnItemAtIndex(2);
  EXPECT_STREQ(category_NSUIDropViewParam::nameParamValue(well.get())->UTF8String(), "ImageViewParamGreen");
  EXPECT_EQ(receiver->count, 1);
  EXPECT_TRUE(near(centre(), 0, 255, 0, 255));
  EXPECT_EQ(checked(), std::vector<std::string>{"ImageViewParamGreen"});

  // The check mark follows the reference whatever set it. A name set from code checks its item,
  // while a path or an unknown name clears every check.
  well->setContents_type(NSSTR("ImageViewParamRed"), kNSUIDropViewParamName);
  EXPECT_EQ(checked(), std::vector<std::string>{"ImageViewParamRed"})
      << "a name set from code is checked too";
  category_NSUIDropViewParam::setPathParamValue(well.get(), bluePath());
  EXPECT_TRUE(checked().empty()) << "a path is no preset";
  well->setContents_type(NSSTR("ImageViewParamNowhere"), kNSUIDropViewParamName);
  EXPECT_TRUE(checked().empty()) << "a name of no preset checks none";
}

// With no pop-up, removeAllCurrentPresetMenuItems returns nullptr, and a list of names shows
// nowhere. With a pop-up it returns the pop-up's menu and leaves the title item.
TEST_F(ImageViewParam, PresetListsWithoutMenuOrWithBadNamesLoseNothing) {
  objc::AutoreleasePool pool;
  EXPECT_EQ(well->removeAllCurrentPresetMenuItems(), nullptr) << "no presets pop-up";
  well->setPresetsMenuResourceFileNames(NSArray::arrayWithObjects({NSSTR("ImageViewParamRed")}));

  well->setOutletPresets(presets.get());
  EXPECT_EQ(well->removeAllCurrentPresetMenuItems(), presets->menu());
  EXPECT_EQ(presets->numberOfItems(), 1) << "a menu of only its title item is left as it is";

  // A name that is no string ends the list; the items before it stay.
  well->setPresetsMenuResourceFileNames(NSArray::arrayWithObjects(
      {NSSTR("ImageViewParamRed"), NSNumber::numberWithInt(3), NSSTR("ImageViewParamGreen")}));
  // The NSNumber stops the list, so only the red item is added before it and the green one after
  // it is dropped.
  ASSERT_EQ(presets->numberOfItems(), 2);
  EXPECT_STREQ(presets->itemAtIndex(1)->title()->UTF8String(), "ImageViewParamRed");
  well->setPresetsMenuResourceFileNames(nullptr);
  EXPECT_EQ(presets->numberOfItems(), 1);

  // The pop-up going away leaves the well without presets.
  presets = nullptr;
  EXPECT_EQ(well->outletPresets(), nullptr);
  well->setContents_type(NSSTR("ImageViewParamRed"), kNSUIDropViewParamName);
  EXPECT_TRUE(near(centre(), 255, 0, 0, 255));
}

TEST_F(ImageViewParam, NibOutletsConnectThePresetsAndTheURLDelegate) {
  objc::AutoreleasePool pool;
  // The nib is built in memory. Its top-level objects come back in declaration order, well first
  // and pop-up second, and Receiver is the owner that the delegate outlet points to.
  NibBuilder nib;
  nib.object("NSUIImageViewParam", "well").setString("frame", "{{0, 0}, {40, 40}}");
  nib.object("NSPopUpButton", "presets").setString("frame", "{{0, 0}, {80, 20}}");
  nib.outlet("well", "outletPresets", "presets");
  nib.outlet("well", "contentsURLDelegate", NibBuilder::owner);
  const std::string xml = nib.xml();
  RefPtr<NSNib> loaded = adopt(
      NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
  NSArray* objects = nullptr;
  ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(receiver.get(), &objects));
  auto* loadedWell = NSDynamicCast<NSUIImageViewParam>(objects->objectAtIndex(0));
  ASSERT_NE(loadedWell, nullptr);
  EXPECT_EQ(loadedWell->outletPresets(), objects->objectAtIndex(1));
  EXPECT_EQ(loadedWell->contentsURLDelegate(), receiver.get());
}

// awakeFromNib registers the well for URL drags only. Each case writes one URL to its own
// pasteboard, enters with a copy operation, and drops. A file URL becomes a path, a web URL stays
// a URL, and the cached web URL becomes the blue path through the delegate.
TEST_F(ImageViewParam, URLsDroppedFromElsewhereBecomeTheReference) {
  objc::AutoreleasePool pool;
  well->setContentsURLDelegate(receiver.get());
  well->awakeFromNib();
  EXPECT_TRUE(well->registeredDraggedTypes()->isEqual(NSArray::arrayWithObject(NSURLPboardType)));
  struct Case {
    const char* what;
    NSURL* url;
    NSUIDropViewParamContentsType type;
    std::string contents;
  } cases[] = {
      {"a file", NSURL::fileURLWithPath(bluePath()), kNSUIDropViewParamPath, bluePath()->UTF8String()},
      {"a web URL", NSURL::URLWithString(NSSTR("http://example.invalid/picture.pdf")), kNSUIDropViewParamURL,
       "http://example.invalid/picture.pdf"},
      {"a cached web URL", NSURL::URLWithString(NSSTR("http://example.invalid/cached.pdf")),
       kNSUIDropViewParamPath, bluePath()->UTF8String()},
  };
  int sent = 0;
  for (const Case& c : cases) {
    NSPasteboard* board = NSPasteboard::pasteboardWithUniqueName();
    board->declareTypes_owner(NSArray::arrayWithObject(NSURLPboardType), nullptr);
    NSPasteboardSupport::writeToPasteboard(c.url, board);
    RefPtr<NSDraggingSession> drag = adopt(static_cast<NSDraggingSession*>(
        NSDraggingSession::alloc()->initWithPasteboard_source(board, nullptr)));
    EXPECT_EQ(well->draggingEntered(drag.get()), NSDragOperationCopy) << c.what;
    EXPECT_TRUE(well->performDragOperation(drag.get())) << c.what;
    EXPECT_EQ(well->contentsType(), c.type) << c.what;
    EXPECT_STREQ(NSDynamicCast<NSString>(well->contents())->UTF8String(), c.contents.c_str()) << c.what;
    // Each drop must send the action exactly once, so the count rises by one per case.
    EXPECT_EQ(receiver->count, ++sent) << c.what << ": the action once";
  }
  EXPECT_TRUE(near(centre(), 0, 0, 255, 255));
}

// A pasteboard holding only text, even text that looks like a URL, and a URL drag whose source is
// the well itself are both refused: the drag operation is None and the drop fails. The red
// reference stays and no action is sent.
TEST_F(ImageViewParam, DropsWithoutAURLOrFromItselfAreTheImageViews) {
  objc::AutoreleasePool pool;
  well->awakeFromNib();
  well->setContents_type(NSSTR("ImageViewParamRed"), kNSUIDropViewParamName);
  NSPasteboard* text = NSPasteboard::pasteboardWithUniqueName();
  text->declareTypes_owner(NSArray::arrayWithObject(NSStringPboardType), nullptr);
  text->setString_forType(NSSTR("http://example.invalid/picture.pdf"), NSStringPboardType);
  NSPasteboard* url = NSPasteboard::pasteboardWithUniqueName();
  url->declareTypes_owner(NSArray::arrayWithObject(NSURLPboardType), nullptr);
  NSPasteboardSupport::writeToPasteboard(NSURL::fileURLWithPath(bluePath()), url);
  RefPtr<NSDraggingSession> drags[] = {
      adopt(static_cast<NSDraggingSession*>(
          NSDraggingSession::alloc()->initWithPasteboard_source(text, nullptr))),
      adopt(static_cast<NSDraggingSession*>(
          NSDraggingSession::alloc()->initWithPasteboard_source(url, well.get()))),
  };
  for (const RefPtr<NSDraggingSession>& drag : drags) {
    EXPECT_EQ(well->draggingEntered(drag.get()), NSDragOperationNone);
    EXPECT_FALSE(well->performDragOperation(drag.get())) << "a plain image view takes no drops";
  }
  EXPECT_STREQ(category_NSUIDropViewParam::nameParamValue(well.get())->UTF8String(), "ImageViewParamRed");
  EXPECT_EQ(receiver->count, 0);
}

// The import hook for the image well is expected to return 1.
TEST(ImageViewParamImport, AnswersTheDropParameterImport) { EXPECT_EQ(import_NSUIImageViewParam(), 1); }

}  // namespace
