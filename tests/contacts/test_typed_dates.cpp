// Dates and times typed into every date and time box of the programs, key by
// key as a person types them: into a blank box, over the selected old value,
// one part edited, with and without leading zeros, with two-digit years, with
// AM/PM; impossible, incomplete and out-of-range values and a blank. Each row
// checks what the box took (the field's value, the dialog's result) or the
// message it gave, that a refused text stays as typed with the old value kept
// and the focus left in the box.
#include "contacts/Birth.h"
#include "contacts/Fltdlgs.h"
#include "contacts/Main.h"
#include "contacts/Noteprin.h"
#include "MainFixture.h"
#include "RunFormats.h"

#include "core/Common.h"
#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DataSource.h"
#include "platform/ui/data/DbControls.h"
#include "core/Filterrec.h"
#include "schedule/Datrange.h"
#include "schedule/Pickdate.h"
#include "schedule/Timebar.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// How the row gets at the box's old text before typing.
enum class Prep { None, SelectAll, Backspaces };

struct DateRow {
  const char* what;
  QDate start;     // invalid: a blank box
  Prep prep;
  int backspaces;  // for Prep::Backspaces, from the end
  const char* keys;
  QDate taken;     // what the box takes (invalid: blank)
  const char* refusal = nullptr;  // a fragment of the message, when refused
};

const QDate kOld(1968, 7, 26);

// Two-digit years are 1950 to 2049.
const DateRow kDateRows[] = {
    {"typed into a blank box", {}, Prep::None, 0, "3/15/2022", {2022, 3, 15}},
    {"over the selected value", kOld, Prep::SelectAll, 0, "8/1/1970", {1970, 8, 1}},
    {"one part edited (the year)", kOld, Prep::Backspaces, 4, "1970", {1970, 7, 26}},
    {"one part edited (the day)", kOld, Prep::Backspaces, 7, "4/1968", {1968, 7, 4}},
    {"leading zeros", kOld, Prep::SelectAll, 0, "03/05/2022", {2022, 3, 5}},
    {"two-digit year, this century", kOld, Prep::SelectAll, 0, "3/5/22", {2022, 3, 5}},
    {"two-digit year, last century", {}, Prep::None, 0, "12/31/99", {1999, 12, 31}},
    {"two-digit year, a birthday", {}, Prep::None, 0, "8/1/70", {1970, 8, 1}},
    {"impossible day", kOld, Prep::SelectAll, 0, "2/31/2022", kOld, "February 2022 has 28 days"},
    {"impossible month", kOld, Prep::SelectAll, 0, "13/1/2022", kOld, "there is no month 13"},
    {"incomplete", kOld, Prep::SelectAll, 0, "3/15", kOld, "is not a complete date"},
    {"three-digit year", kOld, Prep::SelectAll, 0, "3/15/202", kOld, "the year takes 2 or 4 digits"},
    {"out of range", kOld, Prep::SelectAll, 0, "1/1/0050", kOld, "is outside the dates"},
    {"not a date", kOld, Prep::SelectAll, 0, "soon", kOld, "is not a date"},
    {"emptied", kOld, Prep::Backspaces, 9, "", {}},
};

// One date box of the programs, driven the same way.
struct DateField {
  QString name;
  bool blankAllowed;
  std::function<QLineEdit*()> open;                  // shows the box's window with the value `start`
  std::function<void(const QDate&)> setStart;
  std::function<void(QLineEdit*)> finish;             // leaves the box / OKs the window
  std::function<std::optional<QDate>()> taken;       // what the box took (nullopt: nothing taken)
  std::function<void(bool refused)> close;
};

void prepare(QLineEdit* box, Prep prep, int backspaces) {
  box->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  if (prep == Prep::SelectAll) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  } else {
    QTest::keyClick(box, Qt::Key_End);
    for (int i = 0; i < backspaces; ++i) QTest::keyClick(box, Qt::Key_Backspace);
  }
}

QString shortDate(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("M/d/yyyy")) : QString(); }

void runDateRows(const DateField& field) {
  for (const DateRow& row : kDateRows) {
    SCOPED_TRACE(field.name.toStdString() + ": " + row.what);
    QLineEdit* box = field.open();
    ASSERT_NE(box, nullptr);
    field.setStart(row.start);
    ASSERT_EQ(box->text(), shortDate(row.start));
    prepare(box, row.prep, row.backspaces);
    QTest::keyClicks(box, QLatin1String(row.keys));
    const QString typed = box->text();
    const bool blankRefused = !row.taken.isValid() && !row.refusal && !field.blankAllowed;
    ui::testing::clearShownBoxes();
    if (row.refusal || blankRefused) ui::testing::setNextAnswer(ui::IdOk);
    field.finish(box);
    QCoreApplication::processEvents();
    const auto& boxes = ui::testing::shownBoxes();
    if (row.refusal || blankRefused) {
      ASSERT_EQ(boxes.size(), 1);
      const QString message = boxes.front().text;
      EXPECT_TRUE(message.contains(QLatin1Char('"') + typed.trimmed() + QLatin1Char('"')) || typed.isEmpty())
          << message.toStdString();
      EXPECT_TRUE(message.contains(row.refusal ? QLatin1String(row.refusal) : QLatin1String("needs a date")))
          << message.toStdString();
      EXPECT_TRUE(message.contains(QLatin1String("Type the date as month/day/year"))) << message.toStdString();
      EXPECT_FALSE(field.taken().has_value() && *field.taken() != row.start) << "the old value is kept";
      EXPECT_EQ(box->text(), typed) << "the typed text stays";
      EXPECT_EQ(QApplication::focusWidget(), box) << "the focus stays in the box";
    } else {
      EXPECT_TRUE(boxes.isEmpty()) << (boxes.isEmpty() ? "" : boxes.front().text.toStdString());
      const auto got = field.taken();
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, row.taken) << got->toString(Qt::ISODate).toStdString();
      EXPECT_EQ(box->text(), shortDate(row.taken)) << "shown as taken";
    }
    field.close(row.refusal || blankRefused);
  }
}

struct TimeRow {
  const char* what;
  QTime start;
  Prep prep;
  int backspaces;
  const char* keys;
  QTime taken;
  const char* refusal = nullptr;
};

const QTime kOldTime(3, 30, 43);

const TimeRow kTimeRows[] = {
    {"over the selected value, PM", kOldTime, Prep::SelectAll, 0, "3:30 PM", {15, 30}},
    {"typed over the shown value as the window opens", kOldTime, Prep::None, 0, "3:30 PM", {15, 30}},
    {"leading zero, lower-case pm", kOldTime, Prep::SelectAll, 0, "03:05 pm", {15, 5}},
    {"AM", kOldTime, Prep::SelectAll, 0, "11:45 AM", {11, 45}},
    {"midnight", kOldTime, Prep::SelectAll, 0, "12:00 AM", {0, 0}},
    {"noon", kOldTime, Prep::SelectAll, 0, "12:15 PM", {12, 15}},
    {"24-hour", kOldTime, Prep::SelectAll, 0, "15:30", {15, 30}},
    {"one part edited (the minutes)", QTime(15, 30), Prep::Backspaces, 5, "45 PM", {15, 45}},
    {"out of range hour", kOldTime, Prep::SelectAll, 0, "25:00", {}, "there is no hour 25"},
    {"hour past 12 with PM", kOldTime, Prep::SelectAll, 0, "13:00 PM", {}, "the hour is 1 to 12"},
    {"impossible minute", kOldTime, Prep::SelectAll, 0, "3:75 PM", {}, "there is no minute 75"},
    {"incomplete", kOldTime, Prep::SelectAll, 0, "3", {}, "is not a complete time"},
    {"seconds the box does not show", kOldTime, Prep::SelectAll, 0, "3:30:15 PM", {}, "shown without seconds"},
    {"hour without AM or PM", kOldTime, Prep::SelectAll, 0, "3:30", {}, "type AM or PM after it"},
    {"emptied", kOldTime, Prep::Backspaces, 8, "", {}, "needs a time"},
};

// The run's time format of the Time Entry rows: en_US's, without seconds.
const QString kClockFormat = QStringLiteral("h:mm AP");
QString clockText(const QTime& t) { return QLocale::c().toString(t, kClockFormat); }

class TypedDates : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    w_ = start();
    ui::testing::clearShownBoxes();
  }
  void TearDown() override {
    if (w_) {
      if (w_->tblContact->state() != dbe::State::Browse) w_->tblContact->cancel();
      quit(w_);
    }
  }
  std::unique_ptr<TfrmMain> w_;
};

// The ten user dates of the contact: the field takes what was typed when the
// box is left; the row stored after Save reads the same.
TEST_F(TypedDates, ContactDatesTakeWhatIsTyped) {
  TfrmMain& w = *w_;
  dbe::Cursor& c = *w.tblContact;
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  w.Notebook1->setTabVisible(TfrmMain::pgUser2, true);
  w.Notebook1->setCurrentIndex(TfrmMain::pgUser2);
  for (int i = 0; i < 10; ++i) {
    const QString field = QStringLiteral("Date%1").arg(i + 1);
    const std::string name = field.toStdString();
    ui::data::DbDateEdit* box = w.dbeDate[i];
    DateField f{
        field, true,
        [&w, box] {
          for (auto* other : w.dbeDate) other->setVisible(other == box);
          return box;
        },
        [&c, name](const QDate& d) {
          c.edit();
          if (d.isValid())
            c.fieldByName(name).setAsDate(dbe::Date{utility::dayOfDate(d)});
          else
            c.fieldByName(name).clear();
          c.post();
        },
        [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_Tab); },
        [&c, name]() -> std::optional<QDate> {
          const dbe::Field& f = c.fieldByName(name);
          return f.isNull() ? QDate() : utility::dateOfDay(f.asDate().day);
        },
        [&c, name](bool refused) {
          if (c.state() == dbe::State::Browse) return;
          if (refused) {
            // The edit is cancelled, the stored value shown again.
            ui::testing::setNextAnswer(ui::IdYes);
            c.cancel();
            return;
          }
          // What the field holds is what Save stores.
          const QDate before = c.fieldByName(name).isNull() ? QDate() : utility::dateOfDay(c.fieldByName(name).asDate().day);
          c.post();
          c.refresh();
          const dbe::Field& again = c.fieldByName(name);
          EXPECT_EQ(again.isNull() ? QDate() : utility::dateOfDay(again.asDate().day), before);
        }};
    runDateRows(f);
  }
}

// A refused date also refuses Save: the row keeps its stored value.
TEST_F(TypedDates, ContactSaveRefusesAnImpossibleDate) {
  TfrmMain& w = *w_;
  dbe::Cursor& c = *w.tblContact;
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  w.Notebook1->setTabVisible(TfrmMain::pgUser2, true);
  w.Notebook1->setCurrentIndex(TfrmMain::pgUser2);
  ui::data::DbDateEdit* box = w.dbeDate[3];
  box->show();
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(box, "2/31/2022");
  ui::testing::setNextAnswer(ui::IdOk);
  EXPECT_ANY_THROW(c.post());
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_TRUE(ui::testing::shownBoxes().front().text.startsWith(QLatin1String("\"2/31/2022\" is not a possible date")));
  EXPECT_EQ(box->text(), QStringLiteral("2/31/2022"));
  EXPECT_EQ(QApplication::focusWidget(), box);
  ui::testing::setNextAnswer(ui::IdYes);
  c.cancel();
  const dbe::Field& stored = c.fieldByName("Date4");
  EXPECT_EQ(box->text(), stored.isNull() ? QString() : shortDate(utility::dateOfDay(stored.asDate().day)));
}

TEST_F(TypedDates, DialogDatesTakeWhatIsTyped) {
  std::unique_ptr<TfrmDateRange> range;
  std::unique_ptr<Tfrmflttoday> today;
  std::unique_ptr<TfrmNotePrint> notes;
  std::unique_ptr<TfrmBirth> search;
  auto activate = [](QWidget* dlg) {
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg);
    QCoreApplication::processEvents();
  };
  auto setBox = [](ui::DateEntry* box) {
    return [box](const QDate& d) { box->setDate(d); };
  };
  auto tab = [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_Tab); };
  auto ret = [](QLineEdit* b) { QTest::keyClick(b, Qt::Key_Return); };

  // The range of dates: OK (Return) gives the range typed.
  for (int which = 0; which < 2; ++which) {
    DateField f{
        which == 0 ? QStringLiteral("Range of Dates, start") : QStringLiteral("Range of Dates, end"), false,
        [&, which]() -> QLineEdit* {
          range = std::make_unique<TfrmDateRange>();
          range->dateFrom = QDate(1960, 1, 1);
          range->dateTo = QDate(2040, 1, 1);
          activate(range.get());
          return which == 0 ? range->dtStart : range->dtEnd;
        },
        [&, which](const QDate& d) { (which == 0 ? range->dtStart : range->dtEnd)->setDate(d); },
        ret,
        [&, which]() -> std::optional<QDate> {
          if (range->result() != QDialog::Accepted) return std::nullopt;
          return which == 0 ? range->dateFrom : range->dateTo;
        },
        [&](bool) { range.reset(); }};
    runDateRows(f);
  }

  // The filter's calendar date: OK gives the value written.
  DateField flt{QStringLiteral("filter date condition"), false,
                [&]() -> QLineEdit* {
                  today = std::make_unique<Tfrmflttoday>();
                  today->dateText = QStringLiteral("1/1/2000");
                  activate(today.get());
                  return today->Date1;
                },
                [&](const QDate& d) { today->Date1->setDate(d); },
                ret,
                [&]() -> std::optional<QDate> {
                  if (today->result() != QDialog::Accepted) return std::nullopt;
                  return QDate::fromString(today->dateText, QStringLiteral("M/d/yyyy"));
                },
                [&](bool) { today.reset(); }};
  runDateRows(flt);

  // The note printout's range and the date search: the box takes the text when left.
  for (int which = 0; which < 4; ++which) {
    const char* names[] = {"note printout, start", "note printout, end", "date search, start", "date search, end"};
    DateField f{QString::fromLatin1(names[which]), false,
                [&, which]() -> QLineEdit* {
                  if (which < 2) {
                    notes = std::make_unique<TfrmNotePrint>(*w_->tblContact);
                    notes->singleNote = false;
                    activate(notes.get());
                    notes->rbRange->setChecked(true);
                    return which == 0 ? notes->edStart : notes->edEnd;
                  }
                  search = std::make_unique<TfrmBirth>(w_.get());
                  activate(search.get());
                  return which == 2 ? search->Date1 : search->Date2;
                },
                [&, which](const QDate& d) {
                  ui::DateEntry* b = which == 0   ? notes->edStart
                                     : which == 1 ? notes->edEnd
                                     : which == 2 ? search->Date1
                                                  : search->Date2;
                  setBox(b)(d);
                },
                tab,
                [&, which]() -> std::optional<QDate> {
                  ui::DateEntry* b = which == 0   ? notes->edStart
                                     : which == 1 ? notes->edEnd
                                     : which == 2 ? search->Date1
                                                  : search->Date2;
                  return b->date();
                },
                [&](bool) {
                  notes.reset();
                  search.reset();
                }};
    runDateRows(f);
  }
}

// The event editor's Time Entry window: OK (Return) gives the time typed,
// without the old value's seconds.
TEST_F(TypedDates, TimeEntryWindowTakesTheTimeTyped) {
  testenv::setEngineFormats(utility::ShortDateFormat(), kClockFormat);
  for (const TimeRow& row : kTimeRows) {
    SCOPED_TRACE(row.what);
    TfrmTimePopup popup;
    popup.settime(row.start);
    popup.show();
    popup.activateWindow();
    QApplication::setActiveWindow(&popup);
    QCoreApplication::processEvents();
    ui::TimeEntry* box = popup.ovcTime;
    ASSERT_EQ(QApplication::focusWidget(), box);
    ASSERT_EQ(box->text(), clockText(row.start));
    if (row.prep == Prep::SelectAll) {
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    } else if (row.prep == Prep::Backspaces) {
      QTest::keyClick(box, Qt::Key_End);
      for (int i = 0; i < row.backspaces; ++i) QTest::keyClick(box, Qt::Key_Backspace);
    }
    QTest::keyClicks(box, QLatin1String(row.keys));
    const QString typed = box->text();
    ui::testing::clearShownBoxes();
    if (row.refusal) ui::testing::setNextAnswer(ui::IdOk);
    QTest::keyClick(box, Qt::Key_Return);
    if (row.refusal) {
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      const QString message = ui::testing::shownBoxes().front().text;
      EXPECT_TRUE(message.contains(QLatin1String(row.refusal))) << message.toStdString();
      if (!typed.isEmpty()) {
        EXPECT_TRUE(message.startsWith(QLatin1Char('"') + typed + QLatin1Char('"')));
      }
      EXPECT_TRUE(message.contains(QLatin1String("Type the time as hours:minutes AM or PM"))) << message.toStdString();
      EXPECT_FALSE(popup.okPressed);
      EXPECT_TRUE(popup.isVisible());
      EXPECT_EQ(popup.returnedTime(), row.start);
      EXPECT_EQ(box->text(), typed);
      EXPECT_EQ(QApplication::focusWidget(), box);
    } else {
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
      EXPECT_TRUE(popup.okPressed);
      EXPECT_EQ(popup.returnedTime(), row.taken) << popup.returnedTime().toString().toStdString();
    }
  }
  testenv::setEngineFormats(utility::ShortDateFormat(), QStringLiteral("h:mm:ss AP"));
}

// Tabbing into a date condition opens the date dialog with its date selected:
// the keys typed next replace it instead of being lost.
TEST_F(TypedDates, KeysTypedIntoTheFilterDateDialogReplaceItsDate) {
  Tfrmflttoday dlg;
  dlg.dateText = QStringLiteral("1/1/2000");
  dlg.show();
  dlg.activateWindow();
  QApplication::setActiveWindow(&dlg);
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), dlg.Date1);
  QTest::keyClicks(QApplication::focusWidget(), "3/15/22");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.dateText, QStringLiteral("3/15/2022"));
}

// ---- one date format under each locale ---------------------------------------

struct LocaleRow {
  const char* locale;
  const char* format;  // the short date format of the run, as start-up normalises the locale's
};

const LocaleRow kLocales[] = {
    {"C", "d MMM yyyy"}, {"en_US", "M/d/yyyy"}, {"en_GB", "dd/MM/yyyy"}, {"de_DE", "dd.MM.yyyy"}};

using testenv::restoreFormats;
using testenv::startUnder;

// Answers the calendar the next calendar button opens (the program's date
// picker, or a box's own calendar) with `date`, as Return on the chosen day.
void answerCalendarWith(const QDate& date) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, date] {
    if (auto* form = qobject_cast<TfrmPickDate*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      form->Calendar->setDate(date);
      QTest::keyClick(form->Calendar, Qt::Key_Return);
    } else if (QWidget* popup = QApplication::activePopupWidget()) {
      if (auto* cal = popup->findChild<QCalendarWidget*>()) {
        timer->stop();
        timer->deleteLater();
        cal->setSelectedDate(date);
        QTest::keyClick(cal->findChild<QAbstractItemView*>(), Qt::Key_Return);
      }
    }
  });
  timer->start();
}

// The button at the right end of a date box.
QToolButton* calendarButtonOf(QLineEdit* box) { return box->findChild<QToolButton*>(); }

// The filter "Date1 is on or before `value`" prepared against the contacts;
// the message boxes it gave are in ui::testing::shownBoxes().
filterstruct dateFilter(const QString& value, dbe::Cursor& contacts) {
  filterstruct f;
  filterrec::loadFilterLines(f, QStringLiteral("field(DATE1) condition(18) value(%1) casebox(FALSE) yearbox(FALSE) "
                                               "daybox(FALSE) punctbox(FALSE) openpara(0) closepara(0) and(0)")
                                    .arg(value));
  f.active = true;
  ui::testing::clearShownBoxes();
  ui::testing::setNextAnswer(ui::IdOk);   // for a message naming the value
  filterrec::filterinit(f, contacts);
  ui::testing::clearAnswers();
  return f;
}

// Under C, en_US, en_GB and de_DE one date typed as the box shows dates, or
// picked with the box's calendar button, gives the same date in every date
// box: the contact's date, the Range of Dates, the note printout, the date
// search and the filter's calendar date; the filter written by its dialog
// counts the rows a walk of the contacts counts.
TEST_F(TypedDates, EveryDateBoxTakesOneDateUnderEachLocale) {
  TfrmMain& w = *w_;
  dbe::Cursor& c = *w.tblContact;
  const QLocale before;
  w.activateWindow();
  QApplication::setActiveWindow(&w);
  w.Notebook1->setTabVisible(TfrmMain::pgUser2, true);
  w.Notebook1->setCurrentIndex(TfrmMain::pgUser2);
  ui::data::DbDateEdit* contactBox = w.dbeDate[0];
  for (auto* other : w.dbeDate) other->setVisible(other == contactBox);

  // Day and month both 12 or less: read the wrong way round, they give another date.
  const QDate typedDate(1985, 10, 1), pickedDate(1986, 2, 3);
  // Other contacts' Date1 about the dates, so the filter's count tells a day off.
  ASSERT_GE(c.recordCount(), 4);
  c.first();
  const int around[] = {-1, 1, 0};
  for (int k : around) {
    c.next();
    c.edit();
    c.fieldByName("Date1").setAsDate(dbe::Date{utility::dayOfDate(typedDate.addDays(k))});
    c.post();
  }
  c.first();
  auto walkCount = [&c](const QDate& last) {
    int n = 0;
    for (c.first(); !c.eof(); c.next()) {
      const dbe::Field& f = c.fieldByName("Date1");
      if ((f.isNull() ? 0 : f.asDate().day) <= utility::dayOfDate(last)) ++n;
    }
    c.first();
    return n;
  };

  auto activate = [](QWidget* dlg) {
    dlg->show();
    dlg->activateWindow();
    QApplication::setActiveWindow(dlg);
    QCoreApplication::processEvents();
  };
  auto typeInto = [](QLineEdit* box, const QString& text, Qt::Key leave) {
    box->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, leave);
    QCoreApplication::processEvents();
  };
  auto contactDate = [&c]() {
    c.post();
    c.refresh();
    const dbe::Field& f = c.fieldByName("Date1");
    return f.isNull() ? QDate() : utility::dateOfDay(f.asDate().day);
  };
  // What the filter's date dialog writes, and what the filter made of it.
  struct FilterResult {
    QDate date;
    int count = -1;
  };
  auto applyFilter = [&](const QString& dateText) {
    filterstruct f = dateFilter(dateText, c);
    EXPECT_TRUE(ui::testing::shownBoxes().isEmpty()) << dateText.toStdString();
    FilterResult r;
    if (f.prep[0].valueOk) r.date = utility::dateOfDay(f.prep[0].day);
    r.count = filterrec::countPassing(f, c).matches;
    c.first();
    return r;
  };

  // Each box: the date it took when `typed` was typed into it, or when
  // `picked` was chosen with its calendar button.
  struct Box {
    const char* name;
    std::function<QDate(const QString& typed)> type;
    std::function<QDate(const QDate& picked)> pick;
  };
  std::vector<Box> boxes;
  boxes.push_back({"contact date",
                   [&](const QString& typed) {
                     typeInto(contactBox, typed, Qt::Key_Tab);
                     return contactDate();
                   },
                   [&](const QDate& picked) {
                     answerCalendarWith(picked);
                     QTest::mouseClick(calendarButtonOf(contactBox), Qt::LeftButton);
                     return contactDate();
                   }});
  boxes.push_back({"Range of Dates",
                   [&](const QString& typed) {
                     TfrmDateRange range;
                     range.dateFrom = QDate(1960, 1, 1);
                     range.dateTo = QDate(2040, 1, 1);
                     activate(&range);
                     typeInto(range.dtStart, typed, Qt::Key_Return);
                     return range.result() == QDialog::Accepted ? range.dateFrom : QDate();
                   },
                   [&](const QDate& picked) {
                     TfrmDateRange range;
                     range.dateFrom = QDate(1960, 1, 1);
                     range.dateTo = QDate(2040, 1, 1);
                     activate(&range);
                     answerCalendarWith(picked);
                     QTest::mouseClick(calendarButtonOf(range.dtStart), Qt::LeftButton);
                     QTest::mouseClick(range.btOK, Qt::LeftButton);
                     return range.result() == QDialog::Accepted ? range.dateFrom : QDate();
                   }});
  auto notePrint = [&](const std::function<void(TfrmNotePrint&)>& act) {
    TfrmNotePrint notes(c);
    notes.singleNote = false;
    notes.noteDate = QDate(2000, 6, 15);
    activate(&notes);
    QTest::mouseClick(notes.rbRange, Qt::LeftButton);
    act(notes);
    if (!notes.edStart->commit()) return QDate();
    return NotePrintDate(notes.edStart->text());   // what the printout takes
  };
  boxes.push_back({"note printout",
                   [&](const QString& typed) {
                     return notePrint([&](TfrmNotePrint& n) { typeInto(n.edStart, typed, Qt::Key_Tab); });
                   },
                   [&](const QDate& picked) {
                     return notePrint([&](TfrmNotePrint& n) {
                       answerCalendarWith(picked);
                       QTest::mouseClick(n.btStart, Qt::LeftButton);
                     });
                   }});
  boxes.push_back({"date search",
                   [&](const QString& typed) {
                     TfrmBirth search(&w);
                     activate(&search);
                     typeInto(search.Date1, typed, Qt::Key_Tab);
                     return search.Date1->date();
                   },
                   [&](const QDate& picked) {
                     TfrmBirth search(&w);
                     activate(&search);
                     answerCalendarWith(picked);
                     QTest::mouseClick(search.popStartDate, Qt::LeftButton);
                     return search.Date1->date();
                   }});
  std::optional<FilterResult> lastFilter;
  auto filterDialog = [&](const std::function<void(Tfrmflttoday&)>& act) {
    Tfrmflttoday dlg;
    dlg.dateText = QDate::currentDate().toString(utility::ShortDateFormat());   // as an empty condition starts
    activate(&dlg);
    act(dlg);
    if (dlg.result() != QDialog::Accepted) return QDate();
    lastFilter = applyFilter(dlg.dateText);
    return lastFilter->date;
  };
  boxes.push_back({"filter's calendar date",
                   [&](const QString& typed) {
                     return filterDialog([&](Tfrmflttoday& d) {
                       QTest::keyClicks(QApplication::focusWidget(), typed);   // the date shown is selected
                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                     });
                   },
                   [&](const QDate& picked) {
                     return filterDialog([&](Tfrmflttoday& d) {
                       answerCalendarWith(picked);
                       QTest::mouseClick(d.popStartDate, Qt::LeftButton);
                       QTest::mouseClick(d.btOK, Qt::LeftButton);
                     });
                   }});

  for (const LocaleRow& row : kLocales) {
    SCOPED_TRACE(row.locale);
    startUnder(row.locale);
    ASSERT_EQ(utility::ShortDateFormat(), QLatin1String(row.format));
    c.refresh();
    const QString typed = typedDate.toString(utility::ShortDateFormat());
    for (const Box& box : boxes) {
      SCOPED_TRACE(box.name);
      ui::testing::clearShownBoxes();
      lastFilter.reset();
      EXPECT_EQ(box.type(typed), typedDate) << typed.toStdString();
      EXPECT_EQ(box.pick(pickedDate), pickedDate);
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
    }
    // The contact shows its date as every window does.
    EXPECT_EQ(contactBox->text(), pickedDate.toString(utility::ShortDateFormat()));
    EXPECT_EQ(QString::fromStdString(c.fieldByName("Date1").asString()), contactBox->text());
    // The filter written by the dialog counts what a walk of the rows counts.
    ASSERT_TRUE(lastFilter.has_value());
    EXPECT_EQ(lastFilter->count, walkCount(pickedDate));
    const FilterResult typedFilter = applyFilter(typed);
    EXPECT_EQ(typedFilter.date, typedDate);
    EXPECT_EQ(typedFilter.count, walkCount(typedDate));
  }
  restoreFormats(before);
}

// A date condition written under one locale and read under another is read
// as that date where no other date could be meant, or named when the filter
// is applied; the filter's date dialog shows a read one in the run's format.
TEST_F(TypedDates, ADateConditionFromAnotherLocaleIsReadOrNamed) {
  dbe::Cursor& c = *w_->tblContact;
  const QLocale before;
  // 25 December reads one way only; 1 October also as 10 January.
  for (const QDate date : {QDate(1997, 12, 25), QDate(1985, 10, 1)}) {
    for (const LocaleRow& written : kLocales) {
      startUnder(written.locale);
      const QString text = date.toString(utility::ShortDateFormat());
      for (const LocaleRow& read : kLocales) {
        SCOPED_TRACE(std::string(written.locale) + " -> " + read.locale + ": " + text.toStdString());
        startUnder(read.locale);
        filterstruct f = dateFilter(text, c);
        const auto& shown = ui::testing::shownBoxes();
        if (f.prep[0].valueOk) {
          EXPECT_EQ(utility::dateOfDay(f.prep[0].day), date);
          EXPECT_TRUE(shown.isEmpty());
        } else {
          ASSERT_EQ(shown.size(), 1);
          EXPECT_TRUE(shown.front().text.contains(QLatin1Char('"') + text + QLatin1Char('"')))
              << shown.front().text.toStdString();
        }
        // Read where it is the run's own text and wherever it reads one way only.
        if (std::string_view(written.locale) == read.locale || date.day() > 12 || written.locale == std::string_view("C")) {
          EXPECT_TRUE(f.prep[0].valueOk);
        }
        Tfrmflttoday dlg;
        dlg.dateText = text;
        dlg.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dlg.Date1->text(), f.prep[0].valueOk ? date.toString(utility::ShortDateFormat()) : text);
      }
    }
  }
  restoreFormats(before);
}

// What a window shows beside a box follows the box as typed, before the box
// is left, as an en_GB user types: the age beside a user date, the
// relative-date window's answer and date, and Range of Dates' count of days.
// A half-typed text, or one the box would refuse, leaves shown what the box
// holds; the box itself takes nothing until it is left.
TEST_F(TypedDates, WhatIsShownBesideABoxFollowsTheTyping) {
  TfrmMain& w = *w_;
  dbe::Cursor& c = *w.tblContact;
  const QLocale before;
  const QDate today(2026, 12, 16);
  common::SetClock([today] { return QDateTime(today, QTime(12, 0)); });
  startUnder("en_GB");
  c.refresh();
  auto activate = [](QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
  };
  struct Step {
    const char* keys;   // typed at the end of the box ("\b" a backspace)
    QString shown;      // what the window shows then
  };
  auto typeSteps = [](QWidget* box, const std::vector<Step>& steps, const std::function<QString()>& shown) {
    for (const Step& step : steps) {
      for (const char* k = step.keys; *k; ++k) {
        if (*k == '\b') QTest::keyClick(box, Qt::Key_Backspace);
        else QTest::keyClicks(box, QString(QLatin1Char(*k)));
      }
      SCOPED_TRACE(step.keys);
      EXPECT_EQ(shown(), step.shown);
      // A spin box's text is typed into its line edit.
      QWidget* keeper = qobject_cast<QAbstractSpinBox*>(box->parentWidget()) ? box->parentWidget() : box;
      EXPECT_TRUE(keeper->hasFocus()) << "the box was not left";
    }
  };
  auto selectAll = [](QWidget* box) {
    box->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  };

  {
    SCOPED_TRACE("the age beside the birthday");
    activate(&w);
    w.Notebook1->setCurrentIndex(TfrmMain::pgUser2);
    ui::data::DbDateEdit* birthday = w.dbeDate[0];
    QLabel* age = w.lblAge[0];
    ASSERT_FALSE(age->isHidden());
    ASSERT_EQ(birthday->text(), QStringLiteral("26/07/1968"));
    ASSERT_EQ(age->text(), QStringLiteral("58"));
    const auto shown = [age] { return age->text(); };
    selectAll(birthday);
    // "01/01/20" is 2020 as a two-digit year; "01/01/200" is no date yet.
    typeSteps(birthday, {{"01/01/", "58"}, {"20", "6"}, {"0", "58"}, {"0", "26"}, {"\b\b\b\b", "58"}, {"1990", "36"}},
              shown);
    EXPECT_EQ(c.state(), dbe::State::Edit);
    EXPECT_EQ(QString::fromStdString(c.fieldByName("Date1").asString()), QStringLiteral("26/07/1968"));
    QTest::keyClick(birthday, Qt::Key_Tab);   // taken, not saved
    EXPECT_EQ(age->text(), QStringLiteral("36"));
    selectAll(birthday);
    typeSteps(birthday, {{"31/02/2001", "36"}}, shown);   // no such day: the date taken stands
    QTest::keyClick(birthday, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(birthday, Qt::Key_Delete);
    EXPECT_EQ(age->text(), QStringLiteral("0")) << "no date, as a contact without one shows";
    typeSteps(birthday, {{"15/06/1990", "36"}}, shown);
    c.post();
    EXPECT_EQ(c.state(), dbe::State::Browse);
    EXPECT_EQ(age->text(), QStringLiteral("36"));
    EXPECT_EQ(QString::fromStdString(c.fieldByName("Date1").asString()), QStringLiteral("15/06/1990"));
  }

  {
    SCOPED_TRACE("the relative date");
    Tfrmflttoday dlg;
    dlg.dateText = QStringLiteral("TODAY");
    activate(&dlg);
    QWidget* days = dlg.Spindays->findChild<QLineEdit*>();
    ASSERT_TRUE(dlg.Spindays->hasFocus());
    const QDate now = QDate::currentDate();
    const auto shown = [&dlg] { return dlg.pnlAnswer->text() + QStringLiteral(" | ") + dlg.lblComputeDate->text(); };
    const auto answer = [](const char* words, const QDate& d) {
      return QString::fromUtf8(words) + QStringLiteral(" | ") + DayAndDateText(d);
    };
    const QString none = answer("TODAY ", now);
    typeSteps(days,
              {{"-", none},
               {"5", answer("TODAY -5dy ", now.addDays(-5))},
               {"0", answer("TODAY -50dy ", now.addDays(-50))}},
              shown);
    EXPECT_EQ(dlg.Spindays->value(), 0) << "nothing taken before the box is left";
    selectAll(days);
    // Past the box's 365 days: what it holds stands.
    typeSteps(days, {{"400", none}, {"\b", answer("TODAY +40dy ", now.addDays(40))}}, shown);
    QTest::keyClick(days, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.dateText, QStringLiteral("TODAY +40dy "));
  }

  {
    SCOPED_TRACE("Range of Dates");
    TfrmDateRange range;
    range.dateFrom = QDate(2026, 12, 1);
    range.dateTo = QDate(2026, 12, 31);
    activate(&range);
    ASSERT_EQ(range.Label1->text(), QStringLiteral("31 days"));
    const auto shown = [&range] { return range.Label1->text(); };
    selectAll(range.dtEnd);
    typeSteps(range.dtEnd, {{"15/12/202", "31 days"}, {"6", "15 days"}}, shown);
    EXPECT_EQ(range.dtEnd->date(), QDate(2026, 12, 31)) << "nothing taken before the box is left";
    selectAll(range.dtStart);   // the end taken on the way
    EXPECT_EQ(range.dtEnd->date(), QDate(2026, 12, 15));
    // A start past the end moves the end to it once taken: one day.
    typeSteps(range.dtStart, {{"1", "15 days"}, {"0/12/2026", "6 days"}, {"\b\b\b\b\b\b\b\b\b\b20/12/2026", "1 days"}},
              shown);
    QTest::keyClick(range.dtStart, Qt::Key_Return);
    EXPECT_EQ(range.result(), QDialog::Accepted);
    EXPECT_EQ(range.dateFrom, QDate(2026, 12, 20));
    EXPECT_EQ(range.dateTo, QDate(2026, 12, 20));
  }
  EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
  common::SetClock(nullptr);
  restoreFormats(before);
}

}  // namespace

namespace {

// A short date format that names the month (the locale's, as "d MMM yyyy")
// reads the month by name or by number.
TEST(DateEntryReading, AMonthByNameOrNumber) {
  const QString format = QStringLiteral("d MMM yyyy");
  const struct {
    const char* text;
    QDate want;  // invalid: refused
  } rows[] = {
      {"15 Dec 2026", {2026, 12, 15}}, {"15 december 2026", {2026, 12, 15}}, {"15/12/2026", {2026, 12, 15}},
      {"1 Mar 70", {1970, 3, 1}},      {"15 Dex 2026", {}},                  {"31 Feb 2026", {}},
      {"Dec 15 2026", {}},             {"15 Dec", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    QDate got;
    const auto r = ui::DateEntry::read(QLatin1String(row.text), format, QDate(100, 1, 1), QDate(9999, 12, 31), true, &got);
    EXPECT_EQ(r.state == ui::EntryReading::Valid, row.want.isValid()) << r.message.toStdString();
    if (row.want.isValid()) {
      EXPECT_EQ(got, row.want);
    }
  }
}

}  // namespace
