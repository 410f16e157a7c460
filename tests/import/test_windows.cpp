// The import program's windows: captions give their access key to a control,
// no Alt key is claimed twice, and a bigger window keeps the height of its
// boxes and buttons.
#include "WindowChecks.h"
#include "WizardFixture.h"
#include "import/Count.h"
#include "import/Dateform.h"
#include "import/Frandom.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using ImportWindows = ImportWizard;

TEST_F(ImportWindows, GiveEveryKeyOnceAndKeepTheirControlsHeights) {
  auto contacts = db->table(tables::kContact);
  contacts->open();
  auto database = databaseRow("ABC");
  auto settings = settingsRow();
  // Windows that start reading the source when shown: checked as built.
  {
    obimport::TfrmCount count;
    // Without a source the importing window says so and ends at once.
    ui::testing::setNextAnswer(ui::IdOk);
    ui::testing::setNextAnswer(ui::IdOk);
    obimport::TfrmDoimp importing(*contacts);
    obimport::TFrmascii assignment(database.get(), settings.get());
    for (const QDialog* w : std::initializer_list<const QDialog*>{&count, &importing, &assignment}) {
      EXPECT_EQ(testenv::report(testenv::labelsWithoutPartner(w)), "");
      EXPECT_EQ(testenv::report(testenv::accessKeyClashes(w)), "");
    }
  }
  const std::pair<const char*, std::function<QDialog*()>> windows[] = {
      {"random", [] { return new obimport::TfrmRandom; }},
      {"database", [] { return new obimport::TfrmGetDatabase; }},
      {"wizard", [] { return new obimport::TfrmImport; }},
      {"date form", [] { return new obimport::TFrmdateform; }},
      {"file type", [] { return new obimport::Tfrmfiletype; }},
      {"advanced", [] { return new obimport::TfrmAdvanced; }},
      {"save", [] { return new obimport::TFrmSaveImp; }},
  };
  for (const auto& [name, make] : windows) {
    SCOPED_TRACE(name);
    std::unique_ptr<QDialog> w(make());
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(testenv::report(testenv::labelsWithoutPartner(w.get())), "");
    EXPECT_EQ(testenv::report(testenv::accessKeyClashes(w.get())), "");
    EXPECT_EQ(testenv::report(testenv::singleLineControlsThatStretch(w.get(), w->size() + QSize(200, 200))), "");
    w->hide();
  }
}
