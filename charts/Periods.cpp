/*
 * Builds the 18 consecutive periods that end with the anchor's period, as day numbers with their
 * labels, then answers the questions the charts ask of them. MakeBars fills a Bars whose starts
 * array, ascending and one longer than the bars, gives DateToBar a binary search and Bars::start
 * its dates. StepAnchor moves the anchor for the navigation buttons, and the next MakeBars redraws
 * from it. ScaleBars turns the counts of one walk into meter values against the largest count.
 */
#include "charts/Periods.h"

#include "core/Common.h"
#include "core/Utility.h"

#include <QLocale>

#include <algorithm>

namespace periods {

// dayOfWeek runs from Monday 1 to Sunday 7, so modulo 7 makes Sunday 0; a Wednesday (3) steps back
// three days to its Sunday.
QDate WeekStartDate(const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); }

// Month 5 gives (4 / 3) * 3 + 1 = 4, so any May date yields 1 April.
QDate QuarterStartDate(const QDate& d) { return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1); }

QDate YearStartDate(const QDate& d) { return QDate(d.year(), 1, 1); }

// The double modulo keeps the remainder in 0..9 for negative years as well; 2023 gives 2030, while
// 2020 stays 2020.
QDate RoundUpToDecade(const QDate& d) {
  const int y = d.year();
  const int r = ((y % 10) + 10) % 10;
  return QDate(r == 0 ? y : y + 10 - r, 1, 1);
}

// QDate::addYears lands on the last day of the month when the day is missing.
QDate nextYear(const QDate& d) { return d.addYears(1); }
QDate prevYear(const QDate& d) { return d.addYears(-1); }
QDate nextDecade(const QDate& d) { return d.addYears(10); }
QDate prevDecade(const QDate& d) { return d.addYears(-10); }

// Only the first ampersand goes, so "&&Save" keeps one.
QString StripAccelerator(const QString& text) {
  QString t = text;
  const int at = t.indexOf(QLatin1Char('&'));
  if (at >= 0) t.remove(at, 1);
  return t;
}

QDate Bars::start(int k) const { return utility::dateOfDay(starts[size_t(k)]); }

namespace {

// A positive count steps back and a negative count steps forward, each step landing on the first
// of a month; zero returns the date unchanged.
QDate stepMonths(QDate d, int months) {
  for (int i = 0; i < months; ++i) d = common::FirstOfPreviousMonth(d);
  for (int i = 0; i > months; --i) d = common::FirstOfNextMonth(d);
  return d;
}

// Two letters of the short month name, then the day as two digits, so the 5th ends in "05".
QString monthAndDay(const QDate& d) {
  return utility::NamesLocale().monthName(d.month(), QLocale::ShortFormat).left(2) +
         QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace

Bars MakeBars(Kind kind, const QDate& anchorDate) {
  Bars b;
  b.kind = kind;
  const QDate anchor = anchorDate;
  QDate d;
  switch (kind) {
    case Decade: d = RoundUpToDecade(anchor); break;
    case Year: d = YearStartDate(anchor); break;
    case Quarter: d = QuarterStartDate(anchor); break;
    case Week: d = WeekStartDate(anchor); break;
    default: d = anchor; break;
  }
  const QLocale locale = utility::NamesLocale();
  // Bars are filled from 18 down to 1: each takes the start of d's period, then moves d one period
  // back, so bar 18 is the anchor's period. With a decade anchor in 2023, bar 18 starts in 2030
  // and bar 1 in 1860.
  for (int k = kBars; k >= 1; --k) {
    QDate start;
    QString upper, lower;
    switch (kind) {
      case Decade:
        start = QDate(d.year(), 1, 1);
        lower = start.toString(QStringLiteral("yyyy"));
        d = prevDecade(d);
        break;
      case Year:
        start = QDate(d.year(), 1, 1);
        lower = start.toString(QStringLiteral("yyyy"));
        d = prevYear(d);
        break;
      case Quarter:
        start = QDate(d.year(), d.month(), 1);
        upper = QStringLiteral("Q%1").arg((d.month() - 1) / 3 + 1);
        lower = start.toString(QStringLiteral("yyyy"));
        d = stepMonths(d, 3);
        break;
      case Month:
        start = QDate(d.year(), d.month(), 1);
        upper = locale.monthName(d.month(), QLocale::LongFormat).left(3);
        lower = start.toString(QStringLiteral("yyyy"));
        d = stepMonths(d, 1);
        break;
      case Week:
        start = WeekStartDate(d);
        upper = monthAndDay(start);
        lower = start.toString(QStringLiteral("yyyy"));
        d = start.addDays(-7);
        break;
      case Day:
        start = d;
        upper = monthAndDay(d);
        lower = locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
        d = d.addDays(-1);
        break;
    }
    b.starts[size_t(k - 1)] = utility::dayOfDate(start);
    b.upper[size_t(k - 1)] = upper;
    b.lower[size_t(k - 1)] = lower;
  }
  // The end of bar 18, one period after its start. A quarter goes three months forward through
  // stepMonths' negative count.
  QDate end;
  switch (kind) {
    case Decade: end = nextDecade(RoundUpToDecade(anchor)); break;
    case Year: end = QDate(anchor.year() + 1, 1, 1); break;
    case Quarter: end = stepMonths(QuarterStartDate(anchor), -3); break;
    case Month: end = common::FirstOfNextMonth(anchor); break;
    case Week: end = WeekStartDate(anchor).addDays(7); break;
    case Day: end = anchor.addDays(1); break;
  }
  b.starts[kBars] = utility::dayOfDate(end);
  return b;
}

int DateToBar(const Bars& bars, int day, int& past, int& future) {
  if (day < bars.starts[0]) {
    ++past;
    return 0;
  }
  if (day >= bars.starts[kBars]) {
    ++future;
    return 0;
  }
  // The first start after the day ends its bar.
  const auto it = std::upper_bound(bars.starts.begin(), bars.starts.end(), day);
  return int(it - bars.starts.begin());
}

QDate StepAnchor(Kind kind, const QDate& anchor, bool forward, bool eight) {
  const int n = eight ? 8 : 1;
  const int sign = forward ? 1 : -1;
  switch (kind) {
    case Decade: {
      QDate d = anchor;
      for (int i = 0; i < n; ++i) d = forward ? nextDecade(d) : prevDecade(d);
      return d;
    }
    case Year: {
      QDate d = anchor;
      for (int i = 0; i < n; ++i) d = forward ? nextYear(d) : prevYear(d);
      return d;
    }
    // Going forward makes the count negative, which stepMonths reads as forward; the result is
    // always a first of month.
    case Quarter: return stepMonths(anchor, -sign * 3 * n);
    case Month: return stepMonths(anchor, -sign * n);
    // The anchor snaps to its Sunday before the shift.
    case Week: return WeekStartDate(anchor).addDays(sign * 7 * n);
    case Day: return anchor.addDays(sign * n);
  }
  return anchor;
}

// A nonzero count scaled to 2 or less is raised to 2, so 1 of 200 (0.5) still shows; a zero count
// stays 0.
double val01(double value, int count) { return count > 0 && value <= 2 ? 2 : value; }

std::vector<double> ScaleBars(const std::vector<int>& counts, int total, bool withStub) {
  std::vector<double> values(counts.size(), 0.0);
  if (total <= 0) return values;
  // Each count's share of the total, scaled so the largest share is 100,
  // is the count against the largest count: computed once, in full, so no
  // bar loses the whole percents a rounded share would cut off.
  const int largest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  // Counts 1, 50 and 200 give 2 (the stub), 25 and 100. The total only decides the all-zero case.
  if (largest <= 0) return values;
  for (size_t k = 0; k < counts.size(); ++k) {
    const double scaled = 100.0 * counts[k] / largest;
    values[k] = withStub ? val01(scaled, counts[k]) : scaled;
  }
  return values;
}

}  // namespace periods
