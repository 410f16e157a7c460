// The date picker: spinners, calendar keys and clicks, the two routines that
// open it, and where it opens.
#include "schedule/Pickdate.h"
#include "schedule/PickerControls.h"

#include "PickerTestSupport.h"
#include "core/Utility.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

QString iso(const QDate& date) { return date.toString(Qt::ISODate); }

}  // namespace

// Each case starts on its own date and clicks one button once. Per the cases, the month spinner's
// upper button goes back a month and its lower button forward, while the year spinner's upper
// button goes forward a year. The day is cut to the new month's length, so 31 March 2004 becomes
// 29 February 2004 in the leap year but 28 February 2003 in the year before.
TEST(Pickdate, SpinnersKeepTheDayWithinTheNewMonth) {
  struct Case {
    QDate start;
    bool yearSpinner;
    bool upper;
    QDate want;
  };
  const Case cases[] = {
      {QDate(2004, 3, 31), false, true, QDate(2004, 2, 29)},   // upper: previous month
      {QDate(2003, 3, 31), false, true, QDate(2003, 2, 28)},
      {QDate(2003, 1, 31), false, false, QDate(2003, 2, 28)},  // lower: next month
      {QDate(2003, 12, 15), false, false, QDate(2004, 1, 15)},
      {QDate(2004, 2, 29), true, true, QDate(2005, 2, 28)},    // upper: next year
      {QDate(2004, 2, 29), true, false, QDate(2003, 2, 28)},   // lower: previous year
  };
  // A fresh form for each case keeps one click from adding to the next case's date.
  for (const Case& c : cases) {
    TfrmPickDate form;
    form.initialDate = c.start;
    form.show();
    SpinButton* spinner = c.yearSpinner ? form.YearSpinner : form.MonthSpinner;
    QTest::mouseClick(c.upper ? spinner->upButton() : spinner->downButton(), Qt::LeftButton);
    // The start date is streamed after the check so a failing case can be told apart from the
    // others.
    EXPECT_EQ(iso(form.Calendar->date()), iso(c.want)) << iso(c.start).toStdString();
    // The month panel is compared with the default locale's full month name, so the check holds in
    // whatever locale the run uses.
    EXPECT_EQ(form.pnlMonth->text(), QLocale().toString(c.want, QStringLiteral("MMMM")));
    EXPECT_EQ(form.pnlYear->text(), QString::number(c.want.year()));
  }
}

TEST(Pickdate, CalendarKeysAndClicks) {
  TfrmPickDate form;
  form.initialDate = QDate(2004, 6, 15);
  form.show();
  // The OK button is expected to carry no text at all.
  EXPECT_EQ(form.btnOk->text(), QString());  // glyphs only
  EXPECT_EQ(form.pnlMonth->text(), QStringLiteral("June"));
  EXPECT_EQ(form.MonthSpinner->toolTip(), QStringLiteral("Change the displayed month"));
  MonthCalendar* cal = form.Calendar;

  // Clicks land on the centre of the day's cell as the calendar reports it, so the test does not
  // depend on cell sizes.
  QTest::mouseClick(cal, Qt::LeftButton, {}, cal->cellRect(QDate(2004, 6, 20)).center());
  EXPECT_EQ(cal->date(), QDate(2004, 6, 20));
  // A grey day of the month before turns the page back.
  ASSERT_EQ(cal->firstShownDay(), QDate(2004, 5, 30));
  // 1 June 2004 is a Tuesday, so a Sunday-first page starts on 30 May, the first grey day.
  QTest::mouseClick(cal, Qt::LeftButton, {}, cal->cellRect(QDate(2004, 5, 30)).center());
  EXPECT_EQ(cal->date(), QDate(2004, 5, 30));
  EXPECT_EQ(form.pnlMonth->text(), QStringLiteral("May"));

  // Right moves one day (30 to 31 May), Down one week (31 May to 7 June), and PageDown one month
  // (7 June to 7 July).
  QTest::keyClick(cal, Qt::Key_Right);
  EXPECT_EQ(cal->date(), QDate(2004, 5, 31));
  QTest::keyClick(cal, Qt::Key_Down);
  EXPECT_EQ(cal->date(), QDate(2004, 6, 7));
  QTest::keyClick(cal, Qt::Key_PageDown);
  EXPECT_EQ(cal->date(), QDate(2004, 7, 7));
  // Home jumps to the real current date, not to the start date, and the panel then reads "Today".
  QTest::keyClick(cal, Qt::Key_Home);
  EXPECT_EQ(cal->date(), QDate::currentDate());
  EXPECT_EQ(form.pnlWhen->text(), QStringLiteral("Today"));
  // The page is moved away a month first, so sbNow is seen to bring the calendar back to today.
  QTest::mouseClick(form.MonthSpinner->downButton(), Qt::LeftButton);
  QTest::mouseClick(form.sbNow, Qt::LeftButton);
  EXPECT_EQ(cal->date(), QDate::currentDate());

  // Return on the calendar accepts the dialog and hides it.
  QTest::keyClick(cal, Qt::Key_Return);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_FALSE(form.isVisible());

  // A second form is needed because the first one is already closed; a double click accepts with
  // the clicked day.
  TfrmPickDate other;
  other.initialDate = QDate(2004, 6, 15);
  other.show();
  doubleClick(other.Calendar, other.Calendar->cellRect(QDate(2004, 6, 3)).center());
  EXPECT_EQ(other.result(), QDialog::Accepted);
  EXPECT_EQ(other.Calendar->date(), QDate(2004, 6, 3));
}

// PickDateForCombo returns whether the picker was accepted. A bound combo writes its date field
// only when the picked date differs, while an unbound combo writes only its edit text.
TEST(Pickdate, ComboRoutineWritesTheFieldOnlyWhenTheDateChanges) {
  struct Case {
    const char* what;
    bool bound;
    QDate field;
    QString text;
    // The last key in each list is the one that closes the picker.
    QList<int> keys;     // sent to the calendar before it closes
    QDate opensOn;
    bool accepted;
    QDate wantField;
    int wantEdits;
    QString wantText;
  };
  const QDate today = QDate::currentDate();
  // Today's text is built with the program's short date format, so the expectation follows the day
  // the test runs.
  const QString todayText = QLocale().toString(today, utility::ShortDateFormat());
  // "soon" is not a date, so the picker opens on today and Return writes today's text into the
  // edit.
  const Case cases[] = {
      {"blank field gets today", true, QDate(), QString(), {Qt::Key_Return}, today, true, today, 1, QString()},
      {"same date: no edit", true, QDate(2004, 3, 10), QString(), {Qt::Key_Return}, QDate(2004, 3, 10), true,
       QDate(2004, 3, 10), 0, QStringLiteral("3/10/2004")},
      {"next day written", true, QDate(2004, 3, 10), QString(), {Qt::Key_Right, Qt::Key_Return},
       QDate(2004, 3, 10), true, QDate(2004, 3, 11), 1, QString()},
      {"cancel", true, QDate(2004, 3, 10), QString(), {Qt::Key_Right, Qt::Key_Escape}, QDate(2004, 3, 10),
       false, QDate(2004, 3, 10), 0, QString()},
      {"text date", false, QDate(), QStringLiteral("2/29/2004"), {Qt::Key_Right, Qt::Key_Enter},
       QDate(2004, 2, 29), true, QDate(), 0, QStringLiteral("3/1/2004")},
      {"text not a date opens on today", false, QDate(), QStringLiteral("soon"), {Qt::Key_Return}, today, true,
       QDate(), 0, todayText},
  };
  for (const Case& c : cases) {
    FakeCombo combo;
    combo.bound = c.bound;
    combo.date = c.field;
    combo.edit.setText(c.text);
    QDate openedOn;
    // The handler runs once the picker is shown modally. It records the date the calendar opened
    // on before any key is sent.
    whenModal<TfrmPickDate>([&](TfrmPickDate* form) {
      openedOn = form->Calendar->date();
      for (int key : c.keys) QTest::keyClick(form->Calendar, Qt::Key(key));
    });
    EXPECT_EQ(PickDateForCombo(combo), c.accepted) << c.what;
    EXPECT_EQ(iso(openedOn), iso(c.opensOn)) << c.what;
    EXPECT_EQ(iso(combo.date), iso(c.wantField)) << c.what;
    EXPECT_EQ(combo.edits, c.wantEdits) << c.what;
    // A null wantText means the edit's text is expected to stay as the case set it.
    EXPECT_EQ(combo.edit.text(), c.wantText.isNull() ? c.text : c.wantText) << c.what;
  }
}

// The picker should open one pixel right of the control's left edge, just below it, and inside the
// screen. For (100, 100) that is x = 100 + 1 and y = 100 + 24 + 1 = 125. At x = 900, 900 + 348
// would pass 1024, so it is pulled back to 675. At y = 700, 725 + 203 would pass 768, so it opens
// above, at 497.
TEST(Pickdate, OpensBelowTheControlInsideTheScreen) {
  struct Case {
    QPoint host;
    QPoint want;
  };
  // The screen is 1024 x 768; the window is 348 x 203; the control 120 x 24.
  const Case cases[] = {
      {QPoint(100, 100), QPoint(101, 125)},
      {QPoint(900, 100), QPoint(1024 - 348 - 1, 125)},  // pushed left
      {QPoint(100, 700), QPoint(101, 700 - 203)},        // opens above
  };
  for (const Case& c : cases) {
    // A frameless top-level host puts the edit's top-left corner exactly at the case's screen
    // point.
    QWidget host(nullptr, Qt::FramelessWindowHint);
    host.setGeometry(QRect(c.host, QSize(120, 24)));
    QLineEdit edit(&host);
    edit.setGeometry(0, 0, 120, 24);
    host.show();
    QPoint at;
    QDate openedOn;
    whenModal<TfrmPickDate>([&](TfrmPickDate* form) {
      at = form->pos();
      openedOn = form->Calendar->date();
      QTest::keyClick(form->Calendar, Qt::Key_Escape);
    });
    // A blank date opens on today, and Cancel gives the blank date back.
    const QDate blank = utility::dateOfDay(0);
    EXPECT_EQ(PickDateForEdit(&edit, blank), blank);
    EXPECT_EQ(at, c.want) << c.host.x() << "," << c.host.y();
    EXPECT_EQ(openedOn, QDate::currentDate());
  }
  // With a real start date, Left from 1 March 2004 goes to 29 February, which is a leap day, and
  // Return accepts it.
  QLineEdit edit;
  whenModal<TfrmPickDate>([](TfrmPickDate* form) {
    QTest::keyClick(form->Calendar, Qt::Key_Left);
    QTest::keyClick(form->Calendar, Qt::Key_Return);
  });
  EXPECT_EQ(PickDateForEdit(&edit, QDate(2004, 3, 1)), QDate(2004, 2, 29));
}

// The small calendars' weekday columns are headed by letters, Sunday first,
// also where the locale's one-character names are digits.
TEST(Pickdate, WeekdayColumnsAreHeadedByLetters) {
  // In Qt's numbering 7 is Sunday, so the loop walks the week Sunday first. The true flag asks for
  // the one-letter heading and false for the short name.
  const QLocale c(QLocale::C);
  QString narrow, full;
  for (int qtDay : {7, 1, 2, 3, 4, 5, 6}) {
    narrow += pickers::WeekdayHeading(c, qtDay, true);
    full += pickers::WeekdayHeading(c, qtDay, false) + QLatin1Char(' ');
  }
  EXPECT_EQ(narrow, QStringLiteral("SMTWTFS"));
  EXPECT_EQ(full, QStringLiteral("Sun Mon Tue Wed Thu Fri Sat "));
}
