/*
 * Tests WeakPtr with Counted, an NSObject whose destructor bumps a shared atomic, so each test
 * sees exactly when the object is freed. A weak pointer and its copies must answer the object
 * until its release and null afterwards. A strong RefPtr taken from it must put off destruction
 * until it is dropped. Readers racing the final release must get either a live object or null.
 */
#include <gtest/gtest.h>
#include <objc/WeakPtr.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class Counted : public NSObject {
 public:
  explicit Counted(std::atomic<int>* destroyed) : mDestroyed(destroyed) {}
  // The counter lives outside the object, so it can still be read after the object is freed.
  ~Counted() override { ++*mDestroyed; }

 private:
  std::atomic<int>* mDestroyed;
};

TEST(WeakPtr, AnswersTheObjectWhileItLivesAndNullOnceItIsFreed) {
  std::atomic<int> destroyed{0};
  auto* object = new Counted(&destroyed);
  WeakPtr<Counted> weak = object;
  WeakPtr<Counted> copy = weak;
  EXPECT_EQ(weak.get().get(), object);
  EXPECT_TRUE(copy.refersTo(object));
  object->release();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_EQ(copy.get(), nullptr);
  EXPECT_FALSE(bool(weak));
}

TEST(WeakPtr, AStrongReferenceFromItKeepsTheObject) {
  std::atomic<int> destroyed{0};
  auto* object = new Counted(&destroyed);
  WeakPtr<Counted> weak = object;
  RefPtr<Counted> strong = weak.get();
  object->release();
  EXPECT_EQ(destroyed, 0);
  strong = nullptr;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(weak.get(), nullptr);
}

// Loads racing the last release never answer a freed object and never free it twice.
TEST(WeakPtr, LoadsRacingTheLastReleaseAreSafe) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> destroyed{0};
    auto* object = new Counted(&destroyed);
    WeakPtr<Counted> weak = object;
    std::atomic<bool> go{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
      readers.emplace_back([&] {
        // Spin until the main thread sets go, so that every reader's loads start close to the
        // release below.
        while (!go) {
        }
        for (int n = 0; n < 50; ++n) {
          if (RefPtr<Counted> strong = weak.get()) {
            // A strong reference keeps the object alive, so a nonzero count here would mean a load
            // answered an object already being freed.
            EXPECT_EQ(destroyed, 0);
          }
        }
      });
    }
    go = true;
    object->release();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(weak.get(), nullptr);
  }
}

}  // namespace
