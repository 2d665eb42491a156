/*
 * Tests loading nibs: NibBuilder writes nib XML describing objects, outlets and actions, and a
 * bundle or an NSNib loads it against an owner. Part appends to the shared events list each time
 * it is initialised, decoded or woken, so a test can compare the exact order of decoding,
 * connecting and waking. partsAlive counts live Part instances, which lets a test show that a
 * failed load frees what it made. Shared makes every allocation of its class return one immortal
 * instance, so a nib naming it twice still yields a single object.
 */
#include <Foundation/NSArray.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSCoder.h>
#include <Foundation/NSData.h>
#include <Foundation/NSException.h>
#include <Foundation/NSKeyValueCoding.h>
#include <Foundation/NSNib.h>
#include <NibBuilder.h>
#include <TemporaryRoot.h>
#include <gtest/gtest.h>
#include <objc/WeakPtr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Global to all tests, so the fixture clears it; Part appends "init", "decode <title>" or "awake
// ..." in the order the loader calls it.
std::vector<std::string> events;
// Raised in Part's constructor and lowered in its destructor; comparing it before and after a load
// shows whether any Part is still alive.
int partsAlive = 0;
}  // namespace

// Records how it was made and what it had when it woke.
class Part : public NSObject {
  OBJC_CLASS_DECL(Part, NSObject)

 public:
  Part() { ++partsAlive; }
  ~Part() override { --partsAlive; }
  NSObject* init() override {
    events.push_back("init");
    return this;
  }
  // The "inner" key is decoded while this object is still being made, so a nested object logs its
  // "decode" before its parent does; a missing title logs "?".
  NSObject* initWithCoder(NSCoder* coder) override {
    mTitle = RefPtr(static_cast<NSString*>(coder->decodeObjectForKey(NSSTR("title"))));
    mTag = coder->decodeIntegerForKey(NSSTR("tag"));
    mInner = RefPtr(coder->decodeObjectForKey(NSSTR("inner")));
    events.push_back(std::string("decode ") + (mTitle ? mTitle->UTF8String() : "?"));
    return this;
  }
  // The owner is only allocated, never decoded, so its title is null and it logs "owner". The
  // suffixes appear only if the outlets are already set, so the logged text proves that
  // connections were made before waking.
  void awakeFromNib() override {
    events.push_back(std::string("awake ") + (mTitle ? mTitle->UTF8String() : "owner") +
                     (mPeer.get() ? " with peer" : "") + (mTarget.get() ? " with target" : ""));
  }
  SEL action() const { return mAction; }
  void setAction(SEL action) { mAction = action; }

  RefPtr<NSString> mTitle;
  NSInteger mTag = 0;
  RefPtr<NSObject> mInner;
  // Outlets hold weak references. NS_PROPERTIES exposes them as "peer" and "target", and "action"
  // through the accessors; these are the keys that nib outlet and action connections set.
  WeakPtr<Part> mPeer;
  WeakPtr<NSObject> mTarget;
  SEL mAction = nullptr;
};
OBJC_CLASS_DEFINE(Part)
NS_PROPERTIES(Part, NS_OUTLET("peer", &Part::mPeer), NS_OUTLET("target", &Part::mTarget),
              NS_PROPERTY("action", &Part::action, &Part::setAction))

// A class whose instances all resolve to one shared object, as nib singletons do.
class Shared : public Part {
  OBJC_CLASS_DECL(Shared, Part)

 public:
  struct Meta : Part::Meta {
    // The function-local static is built once, from the class passed on the first call; every
    // later call returns that same object whatever class it is given. makeImmortal keeps releases
    // from freeing it.
    NSObject* allocWithZone(Class cls) const override {
      static NSObject* instance = [cls] {
        NSObject* made = cls->allocate();
        made->makeImmortal();
        return made;
      }();
      return instance;
    }
  };
};
OBJC_CLASS_DEFINE(Shared)

struct NibFixture : ::testing::Test {
  // events is global, so each test starts from an empty list.
  NibFixture() { events.clear(); }
  moxicam::test::TemporaryRoot root;
  objc::AutoreleasePool pool;
  // Members are initialised in declaration order, so root exists before bundlePath and resources
  // are built from its path; nib files go into resources so the bundle can find them by name.
  std::string bundlePath = root.path() + "/Test.bundle";
  std::string resources = bundlePath + "/Contents/Resources/";

  // Writes Info.plist again on every call and then opens the bundle at that path; tests call it
  // after their nib file is written.
  NSBundle* bundle() {
    root.writeFile("Test.bundle/Contents/Info.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                   "<string>com.example.test</string></dict></plist>");
    return NSBundle::bundleWithPath(NSString::stringWithUTF8String(bundlePath.c_str()));
  }
};

// "first" carries a nested "inner"; the outlets connect first.peer to second and owner.peer to
// first, and the action targets owner from second. The expected list has every decode first, then
// every awake, with the owner last.
TEST_F(NibFixture, ConnectsEverythingBeforeAnyObjectOrTheOwnerWakes) {
  NibBuilder nib;
  nib.object("Part", "first")
      .setString("title", "first")
      .setInteger("tag", 4)
      .object("inner", "Part")
      .setString("title", "inner");
  nib.object("Part", "second").setString("title", "second");
  nib.outlet("first", "peer", "second");
  nib.outlet("owner", "peer", "first");
  nib.action("second", "installSender:", "owner");
  ASSERT_TRUE(nib.writeToFile(resources + "Panel.nib"));

  // Allocated without init, so nothing is logged for the owner until it wakes.
  RefPtr<Part> owner = adopt(Part::alloc());
  NSArray* topLevel = nullptr;
  ASSERT_TRUE(bundle()->loadNibNamed_owner_topLevelObjects(NSSTR("Panel"), owner.get(), &topLevel));
  // "first" decodes "inner" while it is being made; nothing wakes before all is connected.
  EXPECT_EQ(events, (std::vector<std::string>{"decode inner", "decode first", "decode second", "awake inner",
                                              "awake first with peer", "awake second with target",
                                              "awake owner with peer"}));
  // Only the two objects the nib names at top level are returned; "inner" is nested and the owner
  // comes from outside.
  ASSERT_EQ(topLevel->count(), 2u);
  auto* first = static_cast<Part*>(topLevel->objectAtIndex(0));
  auto* second = static_cast<Part*>(topLevel->objectAtIndex(1));
  EXPECT_EQ(first->mTag, 4);
  EXPECT_EQ(first->mPeer.get().get(), second);
  EXPECT_EQ(owner->mPeer.get().get(), first);
  EXPECT_EQ(second->mTarget.get().get(), owner.get());
  EXPECT_EQ(second->action(), SELECTOR("installSender:"));
}

// init logs "init", so events is cleared afterwards. Both nib entries allocate Shared and
// therefore get the same instance, which is why owner's peer is the object made here.
TEST_F(NibFixture, WiresTheObjectThatInitAnswers) {
  RefPtr<NSObject> existing = adopt(Shared::alloc()->init());
  events.clear();
  NibBuilder nib;
  nib.object("Shared", "shared").setString("title", "shared");
  nib.object("Shared", "again").setString("title", "shared");
  nib.outlet("owner", "peer", "again");
  RefPtr<Part> owner = adopt(Part::alloc());
  std::string xml = nib.xml();
  // Loads from bytes in memory with no bundle; the second call passes no top-level array.
  RefPtr<NSNib> loaded = adopt(
      NSNib::alloc()->initWithNibData_bundle(NSData::dataWithBytes_length(xml.data(), xml.size()), nullptr));
  ASSERT_TRUE(loaded->instantiateWithOwner_topLevelObjects(owner.get(), nullptr));
  EXPECT_EQ(owner->mPeer.get().get(), existing.get());
  // One object, awakened once however often the nib names it.
  EXPECT_EQ(std::count(events.begin(), events.end(), "awake shared"), 1);
}

TEST_F(NibFixture, InstantiatesAClassThatOnlyTheNibNames) {
  NibBuilder nib;
  nib.object("NibOnlyWidget", "widget");
  ASSERT_TRUE(nib.writeToFile(resources + "Widget.nib"));
  NSArray* topLevel = nullptr;
  ASSERT_TRUE(bundle()->loadNibNamed_owner_topLevelObjects(NSSTR("Widget"), nullptr, &topLevel));
  ASSERT_EQ(topLevel->count(), 1u);
  // The loader is expected to make an instance whose class name is the one written in the nib.
  EXPECT_STREQ(topLevel->objectAtIndex(0)->className(), "NibOnlyWidget");
}

// A missing nib gives nullptr or false without raising; each malformed text below must raise
// NSInternalInconsistencyException, and a load that returns normally counts as a failure.
TEST_F(NibFixture, AMissingNibFailsQuietlyAndABadOneRaises) {
  EXPECT_EQ(NSNib::alloc()->initWithNibNamed_bundle(NSSTR("Absent"), bundle()), nullptr);
  NSArray* topLevel = nullptr;
  EXPECT_FALSE(bundle()->loadNibNamed_owner_topLevelObjects(NSSTR("Absent"), nullptr, &topLevel));

  const char* broken[] = {
      "<nib><object class=\"Part\">",                                                   // not XML
      "<plist/>",                                                                       // not a nib
      "<nib><object class=\"NoSuchClass\"/></nib>",                                     // unknown class
      "<nib><object class=\"Part\" id=\"a\"/><object class=\"Part\" id=\"a\"/></nib>",  // duplicate id
      "<nib><connections><outlet source=\"owner\" key=\"peer\" destination=\"x\"/></connections></nib>",
      "<nib><object class=\"Part\"><integer key=\"tag\">four</integer></object></nib>",
  };
  int index = 0;
  for (const char* text : broken) {
    // Each text gets its own name (Broken0, Broken1, ...), so every load reads the file just
    // written.
    std::string name = "Broken" + std::to_string(index++);
    root.writeFile("Test.bundle/Contents/Resources/" + name + ".nib", text);
    try {
      bundle()->loadNibNamed_owner_topLevelObjects(NSString::stringWithUTF8String(name.c_str()), nullptr,
                                                   &topLevel);
      ADD_FAILURE() << text;
    } catch (const NSException::Raised& raised) {
      EXPECT_TRUE(raised.exception()->name()->isEqualToString(NSInternalInconsistencyException)) << text;
    }
  }
}

// The inner object's tag "four" is not an integer and raises while the outer object is still
// decoding. The check runs before the fixture's pool drains, so both objects must be gone by the
// time the exception reaches the test, not merely left in that pool.
TEST_F(NibFixture, ObjectsMadeBeforeABadValueRaisesAreFreed) {
  const int before = partsAlive;
  // The inner object raises while the outer one is still being made: neither may stay behind.
  root.writeFile(
      "Test.bundle/Contents/Resources/BadInner.nib",
      "<nib><object class=\"Part\"><string key=\"title\">outer</string>"
      "<object key=\"inner\" class=\"Part\"><integer key=\"tag\">four</integer></object></object></nib>");
  NSArray* topLevel = nullptr;
  EXPECT_THROW(bundle()->loadNibNamed_owner_topLevelObjects(NSSTR("BadInner"), nullptr, &topLevel),
               NSException::Raised);
  EXPECT_EQ(partsAlive, before);
}
