#pragma once
// The run's date and time formats as start-up makes them under a locale, for
// the tests that type dates and times as each locale's user does.
#include "core/Utility.h"
#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/Session.h"

#include <QLocale>

namespace testenv {

// The engine's formats: the run's short date `date` and time `time`.
inline void setEngineFormats(const QString& date, const QString& time) {
  dbe::Session& s = dbe::Session::instance();
  const dbe::DateFormats now = s.dateFormats();
  s.setDateFormats(date.toStdString(), time.toStdString(), now.dateSep, now.decimalSep);
}

// Under `locale` (a name QLocale knows; the machine needs no such locale):
// its short date and long time, normalised as at start, read and written by
// the windows and the engine alike.
inline void startUnder(const char* locale) {
  QLocale::setDefault(QLocale(QLatin1String(locale)));
  const QLocale l;
  QString time = l.timeFormat(QLocale::LongFormat);
  time.remove(QLatin1Char('t'));   // a time typed has no time zone
  utility::SetShortDateFormat(l.dateFormat(QLocale::ShortFormat));
  utility::SetLongTimeFormat(time.trimmed());
  utility::NormalizeDateTimeFormats();
  setEngineFormats(utility::ShortDateFormat(), utility::LongTimeFormat());
}

// The locale and the formats every test starts with.
inline void restoreFormats(const QLocale& before) {
  QLocale::setDefault(before);
  utility::SetShortDateFormat(QStringLiteral("M/d/yyyy"));
  utility::SetLongTimeFormat(QStringLiteral("h:mm:ss AP"));
  setEngineFormats(QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP"));
}

}  // namespace testenv
