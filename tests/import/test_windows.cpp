// The import program's windows: captions give their access key to a control,
// no Alt key is claimed twice, and a bigger window keeps the height of its
// boxes and buttons.
#include "WindowChecks.h"
#include "import/Count.h"
#include "import/Frandom.h"

#include <gtest/gtest.h>

TEST(ImportWindows, GiveEveryKeyOnceAndKeepTheirControlsHeights) {
  // The counting window starts counting when shown: its captions are checked
  // as built.
  obimport::TfrmCount count;
  EXPECT_EQ(testenv::report(testenv::labelsWithoutPartner(&count)), "");
  EXPECT_EQ(testenv::report(testenv::accessKeyClashes(&count)), "");

  obimport::TfrmRandom random;
  random.show();
  EXPECT_EQ(testenv::report(testenv::labelsWithoutPartner(&random)), "");
  EXPECT_EQ(testenv::report(testenv::accessKeyClashes(&random)), "");
  EXPECT_EQ(testenv::report(testenv::singleLineControlsThatStretch(&random, random.size() + QSize(200, 200))), "");
}
