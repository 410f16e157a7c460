// The date box on its own: the year a two-digit year means, the same as the
// engine's own reading, and one message for one refused text.
#include "platform/dbe/FilterExpr.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

int engineYear(const char* text) {
  dbe::DateFormats fmt;  // M/d/yyyy
  const dbe::Date d = dbe::parseDate(text, fmt);
  return QDate(1899, 12, 30).addDays(d.day).year();
}

int boxYear(const char* text) {
  QDate out;
  const ui::EntryReading r = ui::DateEntry::read(QString::fromLatin1(text), QStringLiteral("M/d/yyyy"),
                                                 QDate(100, 1, 1), QDate(9999, 12, 31), false, &out);
  EXPECT_EQ(r.state, ui::EntryReading::Valid) << text << " " << r.message.toStdString();
  return out.year();
}

// A date typed with a two-digit year means the same year in every place that
// reads a typed date: the date boxes and the engine's own reading (filter
// texts, boxes bound straight to a field, the filter's calendar date), and
// whatever today's date is.
TEST(TwoDigitYears, EveryReaderTakesTheSameCentury) {
  const struct {
    const char* text;
    int year;
  } rows[] = {
      {"3/1/00", 2000}, {"3/1/07", 2007}, {"3/1/49", 2049}, {"3/1/50", 1950},
      {"3/1/60", 1960}, {"3/1/75", 1975}, {"3/1/99", 1999}, {"3/1/1960", 1960},
      {"3/1/2060", 2060},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(engineYear(row.text), row.year);
    EXPECT_EQ(boxYear(row.text), row.year);
  }
  // A year written with three or four digits is taken as written.
  EXPECT_EQ(engineYear("3/1/0060"), 60);
}

// A click on the window's OK moves the focus out of a box holding an
// impossible date, and OK's own reading says so in a modal message. The box
// does not say it a second time from under that message.
TEST(DateEntryLeaving, OneMessageForTheTextTheWindowsOkRefuses) {
  QDialog w;
  auto* box = new ui::DateEntry(&w);
  box->setDisplayFormat(QStringLiteral("M/d/yyyy"));
  auto* ok = new QPushButton(QStringLiteral("OK"), &w);
  auto* l = new QVBoxLayout(&w);
  l->addWidget(box);
  l->addWidget(ok);
  w.show();
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  box->setFocus();
  QTest::keyClicks(box, QStringLiteral("2/30/2027"));
  ui::testing::clearShownBoxes();

  ok->setFocus(Qt::MouseFocusReason);
  QDialog message(&w);  // stands for the refusal OK shows on screen
  message.setModal(true);
  message.show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  message.close();

  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_FALSE(box->commit());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().front().text.contains(QStringLiteral("\"2/30/2027\" is not a possible date")));
  EXPECT_EQ(box->text(), QStringLiteral("2/30/2027"));
}

}  // namespace
