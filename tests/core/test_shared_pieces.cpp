// The pieces the companion programs take from the shared libraries: this test
// program links only those libraries (no main-window code), so a piece that
// slips back into the main program's library breaks the build here.
#include "core/Common.h"
#include "core/Companions.h"
#include "core/Login.h"
#include "core/Utility.h"
#include "core/noDBfind.h"
#include "TestEnv.h"
#include "platform/dbe/LockManager.h"
#include "platform/sys/Paths.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

TEST(SharedPieces, EngineFilesAreTheLockFileAndSqliteSideFiles) {
  const struct {
    const char* name;
    bool engine;
  } cases[] = {
      {"OMBRX.LCK", true},        {"ombrx.lck", true},          {"CONTACT.DB-journal", true},
      {"EVENT.DB-WAL", true},     {"event.db-shm", true},       {"CONTACT.DB", false},
      {"XOMBRX.LCK", false},      {"journal.txt", false},       {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dbe::isEngineFile(c.name), c.engine) << c.name;
}

TEST(SharedPieces, StartUpDialogsAndMessagesWithoutTheMainWindow) {
  EXPECT_EQ(TfrmLogin::defaultDataFolder(), sys::joinPath(sys::programDir(), QStringLiteral("data")));
  TfrmDBNotFound dialog;
  EXPECT_NE(dialog.btOK, nullptr);

  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_EQ(common::AliasPathOrError(QStringLiteral("NoSuchAlias")), QString());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(QString::fromLatin1(companions::kProgramMissing).arg("Ombrex", "backup program", "/x/obbackup"),
            QStringLiteral("The Ombrex backup program /x/obbackup cannot be located."));
}
