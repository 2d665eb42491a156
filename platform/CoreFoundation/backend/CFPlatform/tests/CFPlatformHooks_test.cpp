/*
 * Checks the hook registry: an unknown or null name answers null, and a second registration under
 * the same name replaces the first. Requiring a hook nobody registered ends the process with a
 * message naming the hook.
 */
#include <CFPlatform/CFPlatformHooks.h>
#include <gtest/gtest.h>

namespace {

int answerOne() { return 1; }
int answerTwo() { return 2; }

TEST(CFPlatformHooks, AnswersWhatWasRegisteredUnderTheName) {
  EXPECT_EQ(_CFPlatformGetHook("CFPlatformHooksTest.never"), nullptr);
  EXPECT_EQ(_CFPlatformGetHook(nullptr), nullptr);

  ASSERT_TRUE(CFPlatform::registerHook("CFPlatformHooksTest.answer", &answerOne));
  EXPECT_EQ(CFPlatform::hook(&answerOne, "CFPlatformHooksTest.answer", &answerOne)(), 1);
  // A framework loaded again registers again: the latest registration is the one answered.
  ASSERT_TRUE(CFPlatform::registerHook("CFPlatformHooksTest.answer", &answerTwo));
  EXPECT_EQ(CFPlatform::hook(&answerOne, "CFPlatformHooksTest.answer", &answerOne)(), 2);
}

TEST(CFPlatformHooksDeathTest, RequiringAnUnregisteredHookSaysWhichAndStops) {
  // With the threadsafe style, gtest re-runs the test binary to make the dying child, rather than
  // forking the current process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      _CFPlatformRequireHook("CFPlatformHooksTest.missing", reinterpret_cast<const void*>(&answerOne)),
      "no loaded framework offers CFPlatformHooksTest.missing");
}

}  // namespace
