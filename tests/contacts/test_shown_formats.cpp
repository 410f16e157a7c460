// Every date and time the windows show is in the run's short date and time
// formats, the locale's as start-up normalises them, under each locale: the
// status bar's date and clock, the calendar's "Today" buttons, day heading
// and slot list, the event editor's date and time, and an export. The names
// of days and months are the program's words, as its captions beside them.
#include "MainFixture.h"

#include "Modal.h"
#include "contacts/Fexport.h"
#include "core/Common.h"
#include "schedule/Calfuncs.h"
#include "schedule/Calscr.h"
#include "schedule/Grtask.h"
#include "schedule/Pickdate.h"
#include "schedule/Picklist.h"
#include "schedule/Remind.h"
#include "platform/ui/data/DbControls.h"

#include <QFile>
#include <QLocale>
#include <QTest>
#include <QToolButton>

namespace {

// 15 December 2026 at 21:09 as the run shows them under each locale: the
// locale's short date with a four-digit year and no month names, its long
// time without seconds or time zone. The formats are the ones Qt gives for
// the locale's name, whatever locales the system has installed.
struct LocaleRow {
  const char* locale;
  const char* date;
  const char* time;
};
const LocaleRow kLocales[] = {
    {"C", "15 Dec 2026", "21:09"},       {"en_US", "12/15/2026", "9:09 PM"},
    {"en_GB", "15/12/2026", "21:09"},    {"de_DE", "15.12.2026", "21:09"},
    {"C.UTF-8", "15 Dec 2026", "21:09"},
};

const QDateTime kNow(QDate(2026, 12, 15), QTime(21, 9, 30));

struct ShownFormats : MainWindowTest {
  void SetUp() override {
    MainWindowTest::SetUp();
    common::SetClock([] { return kNow; });
  }
  void TearDown() override {
    common::SetClock(nullptr);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }

  // The formats a run starts with under `locale`, before it normalises them.
  static void startUnder(const char* locale) {
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    utility::SetShortDateFormat(QLocale().dateFormat(QLocale::ShortFormat));
    utility::SetLongTimeFormat(QLocale().timeFormat(QLocale::LongFormat));
  }

  // A call of the first contact's at kNow, added through the engine.
  static QString addCall() {
    auto contacts = dbe::Session::instance().database("OMBRX").table("CONTACT.DB");
    contacts->open();
    contacts->first();
    const std::string recno = contacts->fieldByName("Recno").asString();
    contacts->edit();
    contacts->fieldByName("DateAdded").setAsDate(dbe::Date{utility::dayOfDate(kNow.date())});
    contacts->fieldByName("TimeAdded").setAsTime(dbe::Time{kNow.time().msecsSinceStartOfDay()});
    contacts->post();
    auto events = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
    events->open();
    events->append();
    events->fieldByName("EventDate").setAsDate(dbe::Date{utility::dayOfDate(kNow.date())});
    events->fieldByName("EventTime").setAsTime(dbe::Time{kNow.time().msecsSinceStartOfDay()});
    events->fieldByName("Recno").setAsString(recno);
    events->fieldByName("Type").setAsString("CALL");
    events->fieldByName("Duration").setAsInteger(15);
    events->post();
    return QString::fromStdString(recno);
  }
};

// The tab-separated line of the exported contact `recno`, by field name.
QMap<QString, QString> exportedRow(const QString& recno) {
  auto c = dbe::Session::instance().database("OMBRX").table("CONTACT.DB");
  c->open();
  c->setRecordFilter([recno](const dbe::RowView& row) { return row.fieldByName("Recno").asString() == recno.toStdString(); });
  c->setFiltered(true);
  const QString path = testenv::scratchDir() + QStringLiteral("/shown.txt");
  QMap<QString, QString> out;
  if (!fexport::ExportContacts(*c, fexport::Format::Tab, path)) return out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
  if (lines.size() < 2) return out;
  const QStringList names = lines[0].split(QLatin1Char('\t')), values = lines[1].split(QLatin1Char('\t'));
  for (qsizetype i = 0; i < names.size() && i < values.size(); ++i) out[names[i]] = values[i];
  return out;
}

}  // namespace

TEST_F(ShownFormats, EveryWindowShowsDatesAndTimesInTheRunsFormats) {
  const QString recno = addCall();
  for (const LocaleRow& row : kLocales) {
    SCOPED_TRACE(row.locale);
    startUnder(row.locale);
    const QString date = QString::fromLatin1(row.date), time = QString::fromLatin1(row.time);

    // The status bar, filled as the window is made, and its clock.
    auto w = start();
    EXPECT_EQ(w->pnlDate->text(), date);
    w->UpdateClock();
    EXPECT_EQ(w->pnlClock->text(), time);

    // The engine writes the same texts and reads the time it writes.
    auto events = dbe::Session::instance().database("OMBRX").table("EVENT.DB");
    events->open();
    ASSERT_TRUE(events->findKey({dbe::Date{utility::dayOfDate(kNow.date())},
                                 dbe::Time{kNow.time().msecsSinceStartOfDay()}, recno.toStdString(),
                                 std::string("CALL")}));
    EXPECT_EQ(QString::fromStdString(events->fieldByName("EventDate").asString()), date);
    EXPECT_EQ(QString::fromStdString(events->fieldByName("EventTime").asString()), time);
    events->edit();
    events->fieldByName("TimeChanged").setAsString(time.toStdString());
    EXPECT_EQ(events->fieldByName("TimeChanged").asTime().ms, QTime(21, 9).msecsSinceStartOfDay());
    events->cancel();
    events.reset();

    // The calendar: both "Today" buttons, the day heading, the slot's list.
    {
      TfrmShowCals cal;
      cal.show();
      QCoreApplication::processEvents();
      const auto buttons = cal.findChildren<QToolButton*>(QStringLiteral("today"));
      ASSERT_EQ(buttons.size(), 2);
      for (const QToolButton* b : buttons) EXPECT_EQ(b->text(), QStringLiteral("Today ") + date);
      EXPECT_EQ(cal.KLFull->text(), date);
      QLineEdit* slot = cal.Edit[calfuncs::TimeSlotOf(kNow.time())];
      QTest::mouseClick(slot, Qt::LeftButton);
      ASSERT_EQ(cal.PickListDay->count(), 1);
      EXPECT_TRUE(cal.PickListDay->item(0)->text().startsWith(time + QStringLiteral(" - ")))
          << cal.PickListDay->item(0)->text().toStdString();
    }

    // The event editor's date and time.
    {
      TfrmRemind editor;
      editor.eventDate = kNow.date();
      editor.eventTime = kNow.time();
      editor.eventRecno = recno;
      editor.eventType = QStringLiteral("CALL");
      QString shownDate, shownTime;
      whenModal<TfrmRemind>([&](TfrmRemind& f) {
        shownDate = f.cdDate->text();
        shownTime = f.cdTime->text();
        f.btCloseClick();
      });
      editor.exec();
      EXPECT_EQ(shownDate, date);
      EXPECT_EQ(shownTime, time);
    }

    // An export of the contact.
    const QMap<QString, QString> exported = exportedRow(recno);
    EXPECT_EQ(exported.value(QStringLiteral("DateAdded")), date);
    EXPECT_EQ(exported.value(QStringLiteral("TimeAdded")), time);
    quit(w);
  }
}

// Under the locales whose names of days and months are not the program's
// words, no line mixes the two: the day's and the month's names beside the
// program's captions ("Tuesday" over "Today", "Grid of all events for
// December 2026" over "S M T W T F S") are the program's.
TEST_F(ShownFormats, LinesNameDaysAndMonthsInTheProgramsWords) {
  const QString recno = addCall();
  for (const char* locale : {"de_DE", "fr_FR"}) {
    SCOPED_TRACE(locale);
    startUnder(locale);
    utility::NormalizeDateTimeFormats();
    ASSERT_NE(QLocale().dayName(2), QStringLiteral("Tuesday")) << "the locale's own names differ";
    {
      TfrmShowCals cal;
      cal.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(cal.KLDay->text(), QStringLiteral("Tuesday"));
      cal.OvcNotebook1->setCurrentIndex(1);   // the month
      QCoreApplication::processEvents();
      EXPECT_EQ(cal.KingLabel1->text(), QStringLiteral("December 2026"));
      const auto* december = cal.findChild<QLabel*>(QStringLiteral("lblMonthY12"));
      ASSERT_NE(december, nullptr);
      EXPECT_EQ(december->text(), QStringLiteral("December"));
    }
    {
      TfrmRemind editor;
      editor.eventDate = kNow.date();
      editor.eventTime = kNow.time();
      editor.eventRecno = recno;
      editor.eventType = QStringLiteral("CALL");
      QString day;
      whenModal<TfrmRemind>([&](TfrmRemind& f) {
        day = f.lblDow->text();   // beside "Today", "This week" and the like
        f.btCloseClick();
      });
      editor.exec();
      EXPECT_EQ(day, QStringLiteral("Tue"));
    }
    {
      TfrmTaskGrid grid;
      grid.allEvents = true;
      grid.gridMonth = kNow.date();
      grid.show();
      QCoreApplication::processEvents();
      EXPECT_EQ(grid.windowTitle(), QStringLiteral("Grid of all events for December 2026"));
      EXPECT_EQ(grid.grid->cell(1, 1), QStringLiteral("T"));   // 1 December 2026, a Tuesday
    }
    {
      TfrmPickDate pick;
      pick.initialDate = kNow.date();
      pick.show();
      EXPECT_EQ(pick.pnlMonth->text(), QStringLiteral("December"));   // beside "Today", "Next week" and the like
    }
  }
}
