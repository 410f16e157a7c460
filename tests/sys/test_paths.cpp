/*
 * Checks that the program, config and runtime folders come from the test environment's folders,
 * and that joining two path parts puts exactly one slash between them.
 */
#include "platform/sys/Paths.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

TEST(Paths, ProgramDirFollowsOmbrexHome) {
  EXPECT_EQ(sys::programDir(), testenv::programDir());
  // Only a prefix is checked, so these folders may lie anywhere below the test's folders.
  EXPECT_TRUE(sys::userConfigDir().startsWith(testenv::configDir()));
  EXPECT_TRUE(sys::runtimeDir().startsWith(testenv::runtimeDir()));
}

TEST(Paths, JoinPuttsOneSlash) {
  // A slash on both sides, as in "a/" and "/b", still gives "a/b"; an empty part gives the other
  // part unchanged, with no slash.
  struct Case { const char* a; const char* b; const char* want; } cases[] = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}};
  for (const auto& c : cases) {
    EXPECT_EQ(sys::joinPath(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.want)) << c.a << "+" << c.b;
  }
}
