#pragma once
// The period arithmetic the event chart and the date chart share: 18 bars of
// consecutive decades, years, quarters, months, weeks or days ending with the
// anchor's period, their labels, which bar a date falls into, the steps of
// the navigation buttons, and the scaling of counts onto the meters.
#include <QDate>
#include <QString>

#include <array>
#include <vector>

namespace periods {

enum Kind { Decade, Year, Quarter, Month, Week, Day };
inline constexpr int kBars = 18;

// The Sunday on or before the date.
QDate WeekStartDate(const QDate& d);
// The first day of the date's quarter.
QDate QuarterStartDate(const QDate& d);
// 1 January of the date's year.
QDate YearStartDate(const QDate& d);
// 1 January of the date's year rounded up to a multiple of ten.
QDate RoundUpToDecade(const QDate& d);
// The same day a year (ten years) later or earlier; 29 February becomes 28
// February in a common year.
QDate nextYear(const QDate& d);
QDate prevYear(const QDate& d);
QDate nextDecade(const QDate& d);
QDate prevDecade(const QDate& d);
// The text without its first "&".
QString StripAccelerator(const QString& text);

struct Bars {
  Kind kind = Month;
  // Bar k (1..18) covers starts[k-1] up to, not including, starts[k]; as
  // day numbers (days since 30 December 1899) for the walks.
  std::array<int, kBars + 1> starts{};
  std::array<QString, kBars> upper, lower;   // the labels over and under the bars
  QDate start(int k) const;                  // starts[k] as a date
};
// The 18 bars ending with the anchor's period (a decade page: the decade that
// starts at RoundUpToDecade(anchor)).
Bars MakeBars(Kind kind, const QDate& anchor);

// Which bar the day number falls into, 1..18; 0 outside, counting it into
// past (before bar 1) or future (from the end of bar 18 on).
int DateToBar(const Bars& bars, int day, int& past, int& future);

// The anchor after a navigation step: one period (or eight) back or ahead.
QDate StepAnchor(Kind kind, const QDate& anchor, bool forward, bool eight);

// At least the 2 % stub for a bar with something in it.
double val01(double value, int count);
// The meter values of counts (0 to 100, not rounded): each count on the
// scale where the largest fills its meter, so a meter draws it to the pixel;
// with stubs when withStub. All 0 when the total is 0.
std::vector<double> ScaleBars(const std::vector<int>& counts, int total, bool withStub = true);

}  // namespace periods
