/*
 * Reads typed dates and times in a box, and keeps the box's value apart from its text. Each box
 * holds the last taken value in date_ or time_, and the text it last showed in shown_. pending()
 * is true while the text differs from shown_, and only then do commit(), leaving the box or Enter
 * in a date box read the text. A reading is Blank, Valid or Invalid: a Valid reading, or a Blank
 * one where allowed, becomes the value, is shown again through showValue() and emits the changed
 * and edited signals. An Invalid reading raises a message box and keeps the focus in the box.
 * Dates are read here field by field against the display format, while times go to the engine's
 * dbe::readTime.
 */
#include "platform/ui/DateEntry.h"
#include "platform/ui/Refusal.h"

#include "platform/dbe/FilterExpr.h"
#include "platform/dbe/Session.h"
#include "platform/dbe/TimeText.h"
#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

namespace {

// 1..12 for a month's name or its start (three letters at least), in
// English or the user's language; 0 for none.
int monthOfWord(const QString& word) {
  // A word of one or two letters gives 0 before any name is tried.
  if (word.size() < 3) return 0;
  // English (the C locale) is tried before the user's locale, long names before short ones, and
  // months in order; the first name that starts with the word wins, so "Mar" gives 3.
  for (const QLocale& l : {QLocale::c(), QLocale()})
    for (int m = 1; m <= 12; ++m)
      for (const auto form : {QLocale::LongFormat, QLocale::ShortFormat}) {
        QString name = l.monthName(m, form);
        // Dots are dropped so that a short name written "Dec." still matches the word, which
        // reaches here without its dot because read() splits at '.'.
        name.remove(QLatin1Char('.'));
        if (name.startsWith(word, Qt::CaseInsensitive)) return m;
      }
  return 0;
}

// '/', '-' and '.' always separate; other characters separate only when the format itself uses
// them and they are not letters or digits, so "MMM d, yyyy" also lets ',' through.
bool isSeparator(QChar c, const QString& formatSeparators) {
  return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
         (formatSeparators.contains(c) && !c.isLetterOrNumber());
}

// The fields of a date format in order: 'd', 'M' or 'y' with their count.
struct FormatField {
  QChar letter;
  int count;
};

// Each run of one letter makes one field, so "M/d/yyyy" gives M×1, d×1 and y×4, with "//" appended
// to separators. Every other run, letters such as 'h' included, goes to separators when a string
// is given.
QList<FormatField> dateFields(const QString& format, QString* separators) {
  QList<FormatField> out;
  for (int i = 0; i < format.size();) {
    const QChar c = format[i];
    int n = 1;
    while (i + n < format.size() && format[i + n] == c) ++n;
    if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) out.append({c, n});
    else if (separators) separators->append(QString(n, c));
    i += n;
  }
  return out;
}

QString fieldWord(QChar letter) {
  return letter == QLatin1Char('d') ? QStringLiteral("day") : letter == QLatin1Char('M') ? QStringLiteral("month")
                                                                                        : QStringLiteral("year");
}

// "month/day/year, for example 3/15/2026"
QString expectedDate(const QString& format) {
  QString seps;
  const auto fields = dateFields(format, &seps);
  // The first non-blank separator is shown, or the first blank one when all are blanks, or '/'
  // when the format has none; "dd.MM.yyyy" gives '.'.
  const QString sep = seps.isEmpty() ? QStringLiteral("/") : QString(seps.trimmed().isEmpty() ? seps[0] : seps.trimmed()[0]);
  QStringList words;
  for (const auto& f : fields) words << fieldWord(f.letter);
  // The example is always 15 March of the current year, written in the format itself.
  return QStringLiteral(" Type the date as %1, for example %2.")
      .arg(words.join(sep), QDate(QDate::currentDate().year(), 3, 15).toString(format));
}

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A down arrow for the calendar button.
QIcon arrowIcon(const QWidget* w) {
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QStyleOption opt;
  opt.initFrom(w);
  opt.rect = pm.rect();
  opt.state |= QStyle::State_Enabled;
  w->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &opt, &p, w);
  return QIcon(pm);
}

// Leaving for another control of the window, not for another window, a
// menu or a hidden window.
bool leavesForGood(const QFocusEvent* e, const QWidget* box) {
  return userLeaves(e) && box->isVisible() && box->window()->isVisible();
}

// A modal window other than the box's own is up (the refusal the window's OK
// is showing for this very text, say): the box waits for the user there.
bool otherWindowIsModal(const QWidget* box) {
  const QWidget* modal = QApplication::activeModalWidget();
  return modal && modal != box->window();
}

// Takes the box's text as leaving it does: once the event that moved the
// focus is done (a button that took the focus, OK, runs first and may take
// the text itself), and not when the focus went to a button that drops the
// window's edits (then only should the window stay and the focus move on).
template <class Entry>
void takeOnLeaving(Entry* box) {
  // The zero-delay timer runs the check after the current event is handled. By then OK may have
  // committed the text itself, and the pending() and hasFocus() checks stop a second reading and a
  // second message.
  const auto leave = [box] {
    QTimer::singleShot(0, box, [box] {
      if (!box->hasFocus() && box->pending() && box->isVisible() && !otherWindowIsModal(box)) box->commit();
    });
  };
  // When putOffLeaving returns false, the check is scheduled at once; otherwise putOffLeaving is
  // handed the function.
  if (!putOffLeaving(box, leave)) leave();
}

// Says why the box's text was refused and leaves the focus in the box with
// its text selected.
void refuseIn(QLineEdit* box, const QString& message) {
  messageBox(message, QString(), Icon::Error, Buttons::Ok, Sound::Exclamation, box->window());
  takeFocusBack(box, false);
}

}  // namespace

// ---- DateEntry ----

DateEntry::DateEntry(QWidget* parent) : QLineEdit(parent) {}

QString DateEntry::displayFormat() const {
  // The session's short date format is looked up on every call, so a box with no format of its own
  // follows it as it changes.
  return format_.isEmpty() ? QString::fromStdString(dbe::Session::instance().dateFormats().shortDate) : format_;
}

QString DateEntry::expectedText(const QString& format) { return expectedDate(format); }

QDate DateEntry::dateOf(const QString& text, const QString& format) {
  QDate date;
  // Blank is not allowed here, so an empty text reads Invalid and gives an invalid QDate, as does
  // any impossible date or one outside 100 to 9999.
  if (read(text, format, QDate(100, 1, 1), QDate(9999, 12, 31), false, &date).state != EntryReading::Valid) return {};
  return date;
}

void DateEntry::setDisplayFormat(const QString& format) {
  format_ = format;
  showValue();
}

void DateEntry::setDateRange(const QDate& min, const QDate& max) {
  min_ = min;
  max_ = max;
}

void DateEntry::setCalendarPopup(bool on) {
  // Asking for the state the box is already in does nothing, so the button is never added twice.
  if (on == (calendarAction_ != nullptr)) return;
  if (on) {
    calendarAction_ = addAction(arrowIcon(this), QLineEdit::TrailingPosition);
    calendarAction_->setToolTip(QStringLiteral("Calendar"));
    connect(calendarAction_, &QAction::triggered, this, [this] {
      if (!isReadOnly()) pickDate();
    });
  } else {
    // The action is taken off the box before it is deleted.
    removeAction(calendarAction_);
    delete calendarAction_;
    calendarAction_ = nullptr;
  }
}

bool DateEntry::calendarPopup() const { return calendarAction_ != nullptr; }

QString DateEntry::textOf(const QDate& date) const { return date.isValid() ? date.toString(displayFormat()) : QString(); }

void DateEntry::showValue() {
  // shown_ is what pending() compares the text against, so after this the box is not pending.
  shown_ = textOf(date_);
  if (text() != shown_) setText(shown_);
}

void DateEntry::setDate(const QDate& date) {
  const QDate was = date_;
  // Every invalid date is stored as the one null QDate, so blank values compare equal and clearing
  // a blank box emits nothing.
  date_ = date.isValid() ? date : QDate();
  showValue();
  // Only dateChanged is emitted: a value set in code is not a user's edit.
  if (date_ != was) emit dateChanged(date_);
}

EntryReading DateEntry::read(QDate* out) const { return read(text(), displayFormat(), min_, max_, blankAllowed_, out); }

QDate DateEntry::typedDate() const {
  QDate d;
  switch (read(&d).state) {
    case EntryReading::Valid: return d;
    case EntryReading::Blank: return QDate();
    case EntryReading::Invalid: break;
  }
  // Half-typed or wrong text falls back to the held value.
  return date_;
}

EntryReading DateEntry::read(const QString& raw, const QString& format, const QDate& min, const QDate& max,
                             bool blankAllowed, QDate* out) {
  const QString t = raw.trimmed();
  const QString tail = expectedDate(format);
  if (t.isEmpty()) {
    if (blankAllowed) return {EntryReading::Blank, {}};
    return {EntryReading::Invalid, QStringLiteral("This box needs a date.") + tail};
  }
  QString seps;
  const auto fields = dateFields(format, &seps);
  // The digit groups (and month words), split at separators.
  QStringList groups;
  bool badChar = false, badSeparator = false;
  QString current;
  bool lastWasSep = false;
  // markInRun is set by a non-blank separator and cleared by a digit or letter, so two marks with
  // only blanks between them ("3//15" or "3/ /15") make the text no date.
  bool markInRun = false;
  const bool namesMonth =
      std::any_of(fields.begin(), fields.end(), [](const FormatField& f) { return f.letter == QLatin1Char('M') && f.count >= 3; });
  auto endGroup = [&] {
    if (!current.isEmpty()) groups << current;
    current.clear();
  };
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    // Only ASCII digits count; other Unicode digits fall through to badChar.
    const bool digit = c.isDigit() && c.unicode() < 128;
    // Letters are refused outright unless the format names the month (MMM or longer).
    if (c.isLetter() && !namesMonth) {
      badChar = true;
    } else if (digit || c.isLetter()) {
      // A digit after letters (or a letter after digits) starts a new group.
      if (!current.isEmpty() && current.back().isLetter() != c.isLetter()) endGroup();
      current += c;
      lastWasSep = false;
      markInRun = false;
    } else if (isSeparator(c, seps) || c == QLatin1Char(' ')) {
      // One separator between two groups; blanks beside it do not count
      // ("Dec. 15, 2026").
      if (groups.isEmpty() && current.isEmpty()) badSeparator = true;
      endGroup();
      if (c != QLatin1Char(' ')) {
        if (markInRun) badSeparator = true;
        markInRun = true;
      }
      lastWasSep = true;
    } else {
      badChar = true;
    }
  }
  if (!current.isEmpty()) groups << current;
  const QString notDate = quoted(raw.trimmed()) + QStringLiteral(" is not a date.") + tail;
  // A stray character, a doubled separator or more groups than fields is no date; fewer groups,
  // such as "3/15" in "M/d/yyyy", is an incomplete one.
  if (badChar || badSeparator || groups.size() > fields.size()) return {EntryReading::Invalid, notDate};
  if (groups.size() < fields.size())
    return {EntryReading::Invalid, quoted(t) + QStringLiteral(" is not a complete date.") + tail};
  // A trailing separator, as in "3/15/2026/", is refused even when the group count matches.
  if (lastWasSep) return {EntryReading::Invalid, notDate};
  int day = 0, month = 0, year = 0;
  for (int i = 0; i < fields.size(); ++i) {
    const QString& g = groups[i];
    // Groups are taken by position: the i-th group fills the i-th field, whatever separators split
    // them.
    const int v = g.toInt();
    const bool word = g.front().isLetter();
    if (word) {
      // A month by name where the format shows one.
      if (fields[i].letter != QLatin1Char('M') || fields[i].count < 3) return {EntryReading::Invalid, notDate};
      month = monthOfWord(g);
      if (month == 0) return {EntryReading::Invalid, notDate};
      continue;
    }
    if (fields[i].letter == QLatin1Char('y')) {
      // A year of three digits, or of more than four, is refused; one or two digits go through
      // dbe::expandTwoDigitYear, and four are taken as they stand.
      if (g.size() == 3 || g.size() > 4)
        return {EntryReading::Invalid,
                quoted(t) + QStringLiteral(" is not a complete date: the year takes 2 or 4 digits.") + tail};
      year = g.size() <= 2 ? dbe::expandTwoDigitYear(v) : v;
    } else {
      // Day and month take at most two digits; a field never filled stays 0 and fails the checks
      // below.
      if (g.size() > 2) return {EntryReading::Invalid, notDate};
      (fields[i].letter == QLatin1Char('d') ? day : month) = v;
    }
  }
  // "13/1/2022" in "M/d/yyyy" stops here with month 13.
  if (month < 1 || month > 12)
    return {EntryReading::Invalid,
            quoted(t) + QStringLiteral(" is not a possible date: there is no month %1.").arg(month) + tail};
  // A year typed as "0000" stops here.
  if (year < 1)
    return {EntryReading::Invalid, quoted(t) + QStringLiteral(" is not a possible date: there is no year 0.") + tail};
  const int days = QDate(year, month, 1).daysInMonth();
  // "2/31/2022" stops here, since February 2022 has 28 days; the month is named in English.
  if (day < 1 || day > days)
    return {EntryReading::Invalid,
            quoted(t) + QStringLiteral(" is not a possible date: %1 %2 has %3 days.")
                            .arg(QLocale::c().monthName(month), QString::number(year), QString::number(days)) +
                tail};
  const QDate d(year, month, day);
  // An invalid min or max leaves that end open; the range is written in the box's own format.
  if ((min.isValid() && d < min) || (max.isValid() && d > max))
    return {EntryReading::Invalid, quoted(t) + QStringLiteral(" is outside the dates this box takes (%1 to %2).")
                                                   .arg(min.toString(format), max.toString(format)) +
                                       tail};
  // out is written only for a Valid reading.
  if (out) *out = d;
  return {EntryReading::Valid, {}};
}

void DateEntry::refuse(const QString& message) { refuseIn(this, message); }

bool DateEntry::commit() {
  // An untouched box keeps its value as it is (a time's hidden seconds too).
  if (!pending()) return true;
  QDate d;
  const EntryReading r = read(&d);
  // A refused text leaves date_ and the text as they are.
  if (r.state == EntryReading::Invalid) {
    refuse(r.message);
    return false;
  }
  const QDate was = date_;
  // An allowed Blank reading clears the value.
  date_ = r.state == EntryReading::Valid ? d : QDate();
  showValue();
  // Retyping the held date in another form shows it again in the format but emits nothing.
  if (date_ != was) {
    emit dateChanged(date_);
    emit dateEdited(date_);
  }
  return true;
}

void DateEntry::pickDate() {
  QDate typed;
  // An Invalid or Blank text starts the calendar on the held value, which may itself be invalid.
  const QDate start = read(&typed).state == EntryReading::Valid ? typed : date_;
  QDate chosen;
  if (picker_) {
    chosen = picker_(this, start);
  } else {
    // A Qt::Popup dialog closes when the user clicks outside it, and exec() then does not return
    // Accepted.
    QDialog pop(this, Qt::Popup);
    auto* cal = new QCalendarWidget(&pop);
    // The names of days and months in the program's language, as every
    // name it shows; the week starts as the user's locale starts it.
    const Qt::DayOfWeek firstDay = QLocale().firstDayOfWeek();
    cal->setLocale(QLocale::c());
    cal->setFirstDayOfWeek(firstDay);
    cal->setDateRange(min_, max_);
    cal->setSelectedDate(start.isValid() ? start : QDate::currentDate());
    auto* lay = new QVBoxLayout(&pop);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->addWidget(cal);
    connect(cal, &QCalendarWidget::clicked, &pop, &QDialog::accept);
    connect(cal, &QCalendarWidget::activated, &pop, &QDialog::accept);
    pop.adjustSize();
    // The popup opens just below the box, at its left edge.
    pop.move(mapToGlobal(QPoint(0, height())));
    if (pop.exec() == QDialog::Accepted) chosen = cal->selectedDate();
  }
  // A cancelled calendar or picker gives an invalid date and changes nothing.
  if (chosen.isValid()) takePicked(chosen);
}

void DateEntry::takePicked(const QDate& date) {
  const QDate was = date_;
  // The picked date becomes the value without the text being read, and replaces the text.
  date_ = date;
  showValue();
  if (date_ != was) {
    emit dateChanged(date_);
    emit dateEdited(date_);
  }
}

void DateEntry::focusOutEvent(QFocusEvent* e) {
  // The base handler runs first; the box then takes its text only when it changed and the focus
  // left for good.
  QLineEdit::focusOutEvent(e);
  if (commitOnLeave_ && pending() && leavesForGood(e, this)) takeOnLeaving(this);
}

void DateEntry::keyPressEvent(QKeyEvent* e) {
  const bool altDown = e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier);
  // Alt+Down opens the calendar with other modifiers held too, F4 only with none, and both only
  // when the button exists and the box is editable.
  if (calendarAction_ && !isReadOnly() && (altDown || (e->key() == Qt::Key_F4 && e->modifiers() == Qt::NoModifier))) {
    pickDate();
    return;
  }
  // A refused text keeps Return inside the box so the window does not act on it; a taken or
  // unchanged text passes the key on to QLineEdit as usual.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && commitOnLeave_ && pending() && !commit()) {
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

// ---- TimeEntry ----

TimeEntry::TimeEntry(QWidget* parent) : QLineEdit(parent) {
  // textEdited comes only from the user's typing, so setText from code never emits typedTime.
  connect(this, &QLineEdit::textEdited, this, [this] {
    QTime t;
    if (read(&t).state == EntryReading::Valid) emit typedTime(t);
  });
}

void TimeEntry::setDisplayFormat(const QString& format) {
  format_ = format;
  showValue();
}

QString TimeEntry::displayFormat() const {
  // The session's long time format is looked up on every call.
  return format_.isEmpty() ? QString::fromStdString(dbe::Session::instance().dateFormats().longTime) : format_;
}

QString TimeEntry::textOf(const QTime& time) const {
  // The C locale writes AM and PM in English, whatever the user's locale.
  return time.isValid() ? QLocale::c().toString(time, displayFormat()) : QString();
}

void TimeEntry::showValue() {
  shown_ = textOf(time_);
  if (text() != shown_) setText(shown_);
}

void TimeEntry::setTime(const QTime& time) {
  const QTime was = time_;
  // As with dates, every invalid time is stored as the one null QTime.
  time_ = time.isValid() ? time : QTime();
  showValue();
  if (time_ != was) emit timeChanged(time_);
}

EntryReading TimeEntry::read(QTime* out) const { return read(text(), displayFormat(), blankAllowed_, out); }

EntryReading TimeEntry::read(const QString& raw, const QString& format, bool blankAllowed, QTime* out) {
  if (raw.trimmed().isEmpty()) {
    if (blankAllowed) return {EntryReading::Blank, {}};
    return {EntryReading::Invalid, QStringLiteral("This box needs a time.") +
                                       QString::fromStdString(dbe::howToTypeTime(format.toStdString()))};
  }
  // The engine's reading, as every time the program reads.
  const dbe::TimeReading r = dbe::readTime(raw.toStdString(), format.toStdString());
  if (!r.ok) return {EntryReading::Invalid, QString::fromStdString(r.refusal)};
  // The engine's time is given in milliseconds since midnight, and all of it is kept in the QTime.
  if (out) *out = QTime::fromMSecsSinceStartOfDay(r.time.ms);
  return {EntryReading::Valid, {}};
}

void TimeEntry::refuse(const QString& message) { refuseIn(this, message); }

bool TimeEntry::commit() {
  // An untouched box keeps its value as it is (a time's hidden seconds too).
  if (!pending()) return true;
  QTime t;
  const EntryReading r = read(&t);
  if (r.state == EntryReading::Invalid) {
    refuse(r.message);
    return false;
  }
  const QTime was = time_;
  // An allowed Blank reading clears the value; the signals go out only when it changed.
  time_ = r.state == EntryReading::Valid ? t : QTime();
  showValue();
  if (time_ != was) {
    emit timeChanged(time_);
    emit timeEdited(time_);
  }
  return true;
}

void TimeEntry::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (commitOnLeave_ && pending() && leavesForGood(e, this)) takeOnLeaving(this);
}

}  // namespace ui
