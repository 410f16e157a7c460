/*
 * Checks the dialog wrappers without showing any dialog: answers queued with the testing hooks are
 * taken in order by whichever dialog comes next, and each shown dialog is recorded in shownDialogs
 * with its kind, caption, filter and a dir field. A queued empty name acts as Cancel. The file
 * also checks how file filters are rewritten for Qt and which font the font dialog starts on.
 */
#include "platform/ui/Dialogs.h"
#include "platform/ui/print/PrintJob.h"
#include "TestEnv.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using ui::testing::DialogKind;
using ui::testing::shownDialogs;

namespace {
// The failing call sits inside EXPECT_NONFATAL_FAILURE, whose statement may not use local
// variables, so its result is kept at namespace scope.
QString g_answer;
}

TEST(Dialogs, QueuedNamesAnswerDialogsAndEmptyCancels) {
  ui::testing::setNextFileName(QStringLiteral("/tmp/alarm.wav"));
  // This empty name answers the save dialog, which therefore cancels and returns an empty string.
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
  // For the printer choice, dir records the printer it started on, not the queued answer.
  EXPECT_EQ(shownDialogs()[3].dir, QStringLiteral("Old printer"));

  // The queue is empty by now, so the open dialog reports a non-fatal failure that names its
  // caption and returns an empty string.
  EXPECT_NONFATAL_FAILURE(g_answer = ui::getOpenFileName(nullptr, QStringLiteral("Import which file?")),
                          "Import which file?");
  EXPECT_EQ(g_answer, QString());
}

TEST(Dialogs, FiltersConvertToQtForm) {
  // Semicolons in a pattern become spaces, "*.*" becomes "*", and pairs are joined with ";;". A
  // name that already ends in a bracketed pattern gets no second one.
  const struct { const char* in; const char* out; } cases[] = {
      {"Wav files|*.wav", "Wav files (*.wav)"},
      {"Documents (*.doc;*.rtf)|*.doc;*.rtf|All files|*.*", "Documents (*.doc *.rtf);;All files (*)"},
      {"Images (*.png *.xpm)", "Images (*.png *.xpm)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::qtFileFilter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The font dialog starts on the family a font is drawn in: the font's own
// when installed, else the one drawn in its place; size and style kept.
TEST(Dialogs, TheFontDialogStartsOnTheFamilyDrawn) {
  // The made-up family makes the dialog start on the family Qt draws in its place, as QFontInfo
  // reports it.
  for (const char* family : {"Liberation Serif", "Arial", "No Such Family Here"}) {
    SCOPED_TRACE(family);
    QFont font(QString::fromLatin1(family), 13);
    font.setItalic(true);
    const QFont start = ui::fontDialogStart(font);
    EXPECT_TRUE(QFontDatabase::hasFamily(start.family())) << start.family().toStdString();
    EXPECT_EQ(start.family(), QFontInfo(font).family());
    if (QFontDatabase::hasFamily(font.family())) {
      EXPECT_EQ(start.family(), font.family());
    }
    EXPECT_EQ(start.pointSize(), 13);
    EXPECT_TRUE(start.italic());
  }
}

TEST(Dialogs, FontAndColorChoiceTakesItsAnswerAndCancelKeepsTheStart) {
  QFont font(QStringLiteral("Liberation Sans"), 9);
  QColor color(Qt::black);
  QFont chosen(QStringLiteral("Liberation Serif"), 14);
  chosen.setBold(true);
  chosen.setStrikeOut(true);
  ui::testing::setNextFontAndColor(chosen, QColor(0x12, 0x34, 0x56));
  // The shared queue also answers the font dialog, so this empty name cancels the second call.
  ui::testing::setNextFileName(QString());   // Cancel
  EXPECT_TRUE(ui::chooseFontAndColor(nullptr, QStringLiteral("Label font"), font, color));
  EXPECT_EQ(font.family(), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(font.pointSize(), 14);
  EXPECT_TRUE(font.bold() && font.strikeOut() && !font.italic() && !font.underline());
  EXPECT_EQ(color, QColor(0x12, 0x34, 0x56));

  EXPECT_FALSE(ui::chooseFontAndColor(nullptr, QStringLiteral("Data font"), font, color));
  EXPECT_EQ(font.family(), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(color, QColor(0x12, 0x34, 0x56));

  ASSERT_EQ(shownDialogs().size(), 2);
  EXPECT_EQ(shownDialogs()[0].kind, DialogKind::FontAndColor);
  EXPECT_EQ(shownDialogs()[0].caption, QStringLiteral("Label font"));
  // The dialog started from the font and colour it was given.
  QFont started;
  QColor startColor;
  // The dialog's dir field stores its starting font and colour in encoded form, and this hook
  // decodes them.
  ASSERT_TRUE(ui::testing::fontAndColorFromAnswer(shownDialogs()[0].dir, started, startColor));
  EXPECT_EQ(started.family(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(startColor, QColor(Qt::black));
}
