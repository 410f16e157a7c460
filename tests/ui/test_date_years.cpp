// A date typed with a two-digit year means the same year in every place that
// reads a typed date: the date boxes and the engine's own reading (filter
// texts, boxes bound straight to a field, the filter's calendar date), and
// whatever today's date is.
#include "platform/dbe/FilterExpr.h"
#include "platform/ui/DateEntry.h"

#include <QDate>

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

}  // namespace
