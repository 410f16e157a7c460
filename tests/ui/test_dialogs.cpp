#include "platform/ui/Dialogs.h"
#include "platform/ui/print/PrintJob.h"
#include "TestEnv.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using ui::testing::DialogKind;
using ui::testing::shownDialogs;

namespace {
QString g_answer;
}

TEST(Dialogs, QueuedNamesAnswerDialogsAndEmptyCancels) {
  ui::testing::setNextFileName(QStringLiteral("/tmp/alarm.wav"));
  ui::testing::setNextFileName(QString());
  ui::testing::setNextFileName(QStringLiteral("/srv/letters"));
  ui::testing::setNextFileName(QStringLiteral("Office laser"));
  EXPECT_EQ(ui::getOpenFileName(nullptr, QStringLiteral("Alarm sound"), QStringLiteral("/tmp"),
                                QStringLiteral("Wav files|*.wav")),
            QStringLiteral("/tmp/alarm.wav"));
  EXPECT_EQ(ui::getSaveFileName(nullptr, QStringLiteral("Save as")), QString());
  EXPECT_EQ(ui::getExistingDirectory(nullptr, QStringLiteral("Letter folder")), QStringLiteral("/srv/letters"));
  ui::print::PrintChoice printer;
  printer.printerName = QStringLiteral("Old printer");
  EXPECT_TRUE(ui::print::choosePrint(nullptr, printer));
  EXPECT_EQ(printer.printerName, QStringLiteral("Office laser"));

  ASSERT_EQ(shownDialogs().size(), 4);
  EXPECT_EQ(shownDialogs()[0].kind, DialogKind::OpenFile);
  EXPECT_EQ(shownDialogs()[0].filter, QStringLiteral("Wav files|*.wav"));
  EXPECT_EQ(shownDialogs()[1].kind, DialogKind::SaveFile);
  EXPECT_EQ(shownDialogs()[2].caption, QStringLiteral("Letter folder"));
  EXPECT_EQ(shownDialogs()[3].dir, QStringLiteral("Old printer"));

  EXPECT_NONFATAL_FAILURE(g_answer = ui::getOpenFileName(nullptr, QStringLiteral("Import which file?")),
                          "Import which file?");
  EXPECT_EQ(g_answer, QString());
}

TEST(Dialogs, FiltersConvertToQtForm) {
  const struct { const char* in; const char* out; } cases[] = {
      {"Wav files|*.wav", "Wav files (*.wav)"},
      {"Documents (*.doc;*.rtf)|*.doc;*.rtf|All files|*.*", "Documents (*.doc *.rtf);;All files (*)"},
      {"Images (*.png *.xpm)", "Images (*.png *.xpm)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::qtFileFilter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
