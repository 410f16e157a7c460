// Every date, date-and-time and time box of the windows, found by walking
// each window's controls, under the run's formats of several locales: a value
// typed as the run shows it is stored and shown back the same, the text shown
// typed again is taken, and the box's calendar or clock button gives the value
// picked, shown the same way.
#include "contacts/Birth.h"
#include "contacts/Fltdlgs.h"
#include "contacts/Main.h"
#include "contacts/Noteprin.h"
#include "contacts/Notes.h"
#include "MainFixture.h"
#include "Tables.h"
#include "RunFormats.h"

#include "core/Utility.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/dbe/TimeText.h"
#include "platform/ui/DateEntry.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"
#include "schedule/Datrange.h"
#include "schedule/Pickdate.h"
#include "schedule/PickerControls.h"
#include "schedule/Recur.h"
#include "schedule/Remind.h"
#include "schedule/Timebar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <vector>

namespace {

constexpr const char* kMeg = "ALBRIGHT2206205032060";    // Megan Albright, with no note
constexpr const char* kMaple = "MAPLRAMA2307195359838";  // has a note

// The locales and the short date format each gives the run; C.UTF-8, the
// locale of a fresh Debian system, is read by Qt as C, with month names and
// blanks.
struct LocaleRow {
  const char* locale;
  const char* shortDate;
};
const LocaleRow kLocales[] = {{"C", "d MMM yyyy"},
                              {"en_US", "M/d/yyyy"},
                              {"en_GB", "dd/MM/yyyy"},
                              {"de_DE", "dd.MM.yyyy"},
                              {"C.UTF-8", "d MMM yyyy"}};

using testenv::restoreFormats;
using testenv::startUnder;

// ---- the boxes of a window --------------------------------------------------------

enum class Kind { Date, Time, DateTime };

struct Box {
  QLineEdit* edit;
  Kind kind;
  dbe::Field* field;   // the bound field; nullptr for a box of a dialog
};

// Every date, date-and-time and time box of `window`, by type: the date and
// time boxes, and the data-aware edits bound to a date, time or date-time field.
std::vector<Box> dateAndTimeBoxes(QWidget* window) {
  std::vector<Box> out;
  for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
    auto* binding = dynamic_cast<ui::data::DataBinding*>(e);
    dbe::Field* f = binding ? binding->link().field() : nullptr;
    if (qobject_cast<ui::DateEntry*>(e)) {
      out.push_back({e, Kind::Date, f});
    } else if (qobject_cast<ui::TimeEntry*>(e)) {
      out.push_back({e, Kind::Time, f});
    } else if (f && qobject_cast<ui::data::DbEdit*>(e)) {
      switch (f->type()) {
        case dbe::FieldType::Date: out.push_back({e, Kind::Date, f}); break;
        case dbe::FieldType::Time: out.push_back({e, Kind::Time, f}); break;
        case dbe::FieldType::DateTime: out.push_back({e, Kind::DateTime, f}); break;
        default: break;
      }
    }
  }
  return out;
}

// A value of any kind of box: the date, the time, or both.
struct When {
  QDate date;
  QTime time;
  bool operator==(const When&) const = default;
};

std::ostream& operator<<(std::ostream& os, const When& w) {
  return os << w.date.toString(Qt::ISODate).toStdString() << ' ' << w.time.toString(Qt::ISODate).toStdString();
}

// The value as the run shows it in a box of `kind`.
QString shown(Kind kind, const When& w) {
  const QString date = w.date.toString(utility::ShortDateFormat());
  const QString time = QLocale::c().toString(w.time, utility::LongTimeFormat());
  return kind == Kind::Date ? date : kind == Kind::Time ? time : date + QLatin1Char(' ') + time;
}

// What the box holds: its field's value, or the box's own.
When taken(const Box& b) {
  When w;
  if (b.field) {
    if (b.field->isNull()) return w;
    if (b.kind != Kind::Time) w.date = utility::dateOfDay(b.field->asDate().day);
    if (b.kind != Kind::Date) w.time = QTime::fromMSecsSinceStartOfDay(b.field->asTime().ms);
  } else if (auto* d = qobject_cast<ui::DateEntry*>(b.edit)) {
    w.date = d->date();
  } else if (auto* t = qobject_cast<ui::TimeEntry*>(b.edit)) {
    w.time = t->time();
  }
  return w;
}

// The window's part of a value typed into a box of `kind`.
When part(Kind kind, const When& w) {
  return {kind == Kind::Time ? QDate() : w.date, kind == Kind::Date ? QTime() : w.time};
}

void activate(QWidget* window) {
  if (!window->isVisible()) window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  QCoreApplication::processEvents();
}

// A box that its window takes only at OK: a dialog's box that leaving does
// not take.
bool takenAtOk(const Box& b) {
  if (b.field) return false;
  if (auto* d = qobject_cast<ui::DateEntry*>(b.edit)) return !d->commitsOnLeave();
  if (auto* t = qobject_cast<ui::TimeEntry*>(b.edit)) return !t->commitsOnLeave();
  return false;
}

// Types `text` over the box's text, key by key, and leaves the box with Tab;
// a box its window takes at OK gets Return, the window's OK.
void typeInto(const Box& b, const QString& text) {
  activate(b.edit->window());
  b.edit->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QTest::keyClick(b.edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(b.edit, text);
  QTest::keyClick(b.edit, takenAtOk(b) ? Qt::Key_Return : Qt::Key_Tab);
  QCoreApplication::processEvents();
}

// ---- the calendar and clock buttons -----------------------------------------------

// The button that picks the box's value: the box's own at its right end, else
// the push or tool button right beside it on its row, on its right where there
// is one (a spin button's arrows step the value, they pick nothing).
QAbstractButton* pickerButtonOf(QLineEdit* box) {
  if (auto* own = box->findChild<QToolButton*>()) return own;
  QWidget* window = box->window();
  const QRect r(box->mapTo(window, QPoint(0, 0)), box->size());
  QAbstractButton* best[2] = {nullptr, nullptr};   // right, left
  int bestGap[2] = {16, 16};
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    auto* tool = qobject_cast<QToolButton*>(b);
    if (!b->isVisible() || (!tool && !qobject_cast<QPushButton*>(b)) || (tool && tool->arrowType() != Qt::NoArrow))
      continue;
    const QRect br(b->mapTo(window, QPoint(0, 0)), b->size());
    if (br.bottom() < r.top() || br.top() > r.bottom()) continue;
    const int side = br.left() > r.right() ? 0 : 1;
    const int gap = side == 0 ? br.left() - r.right() : r.left() - br.right();
    if (gap < 0 || gap >= bestGap[side]) continue;
    best[side] = b;
    bestGap[side] = gap;
  }
  return best[0] ? best[0] : best[1];
}

// Answers the next picker that comes up with `w`: the program's calendar (the
// day chosen, Return), a box's own calendar, or the Time Entry window (the
// time typed as the run shows times, Return). `answered` counts the answers.
void answerPickerWith(const When& w, int& answered) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, w, &answered] {
    auto done = [&] {
      timer->stop();
      timer->deleteLater();
      ++answered;
    };
    if (auto* form = qobject_cast<TfrmPickDate*>(QApplication::activeModalWidget())) {
      done();
      form->Calendar->setDate(w.date);
      QTest::keyClick(form->Calendar, Qt::Key_Return);
    } else if (auto* clock = qobject_cast<TfrmTimePopup*>(QApplication::activeModalWidget())) {
      done();
      QTest::keyClick(clock->ovcTime, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(clock->ovcTime, shown(Kind::Time, w));
      QTest::keyClick(clock->ovcTime, Qt::Key_Return);
    } else if (QWidget* popup = QApplication::activePopupWidget()) {
      if (auto* cal = popup->findChild<QCalendarWidget*>()) {
        done();
        cal->setSelectedDate(w.date);
        QTest::keyClick(cal->findChild<QAbstractItemView*>(), Qt::Key_Return);
      }
    }
  });
  timer->start();
}

// ---- the windows ------------------------------------------------------------------

struct Window {
  const char* name;
  std::function<QWidget*()> open;   // shows the window with its boxes
  std::function<void()> close;
};

class DateBoxes : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    testenv::appendRow(dbe::Session::instance().database("OMBRX"), "EVENT.DB",
                       {{"EventDate", dbe::Date{utility::dayOfDate(kEventDay)}},
                        {"EventTime", dbe::Time{QTime(10, 0).msecsSinceStartOfDay()}},
                        {"Recno", kMeg}, {"Type", "CALL"}, {"Summary", "Review"}, {"Status", "H"},
                        {"AlarmLead", int64_t{15}}});
    databaseRow_ = dbe::Session::instance().database("OMBRX").table("DATABASE.DB");
    databaseRow_->open();
    databaseRow_->first();
  }

  // Cancels the edit of the cursor a window's boxes are bound to.
  // `yes` answers the window's "Cancel changes?", where it asks.
  static void cancelEdit(dbe::Cursor& c, int yes = ui::IdYes) {
    if (c.state() == dbe::State::Browse) return;
    ui::testing::setNextAnswer(yes);
    c.cancel();
    ui::testing::clearAnswers();
  }

  std::vector<Window> windows() {
    std::vector<Window> out;
    out.push_back({"contact",
                   [this]() -> QWidget* {
                     main_ = start();
                     main_->Notebook1->setTabVisible(TfrmMain::pgUser2, true);
                     main_->Notebook1->setCurrentIndex(TfrmMain::pgUser2);
                     return main_.get();
                   },
                   [this] {
                     cancelEdit(*main_->tblContact);
                     quit(main_);
                   }});
    out.push_back({"event editor",
                   [this]() -> QWidget* {
                     remind_ = std::make_unique<TfrmRemind>();
                     remind_->eventDate = kEventDay;
                     remind_->eventTime = QTime(10, 0);
                     remind_->eventRecno = QLatin1String(kMeg);
                     remind_->eventType = QStringLiteral("CALL");
                     return remind_.get();
                   },
                   [this] {
                     cancelEdit(remind_->tblEvent());
                     remind_.reset();
                   }});
    out.push_back({"notes",
                   [this]() -> QWidget* {
                     note_ = std::make_unique<TfrmNote>();
                     note_->noteRecno = QLatin1String(kMaple);
                     note_->databaseRow = databaseRow_.get();
                     return note_.get();
                   },
                   [this] {
                     cancelEdit(*note_->tblNote, ui::IdOk);
                     note_.reset();
                   }});
    out.push_back({"recurrence",
                   [this]() -> QWidget* {
                     recur_ = std::make_unique<TfrmRecur>();
                     recur_->startDate = kEventDay;
                     return recur_.get();
                   },
                   [this] { recur_.reset(); }});
    out.push_back({"filter date",
                   [this]() -> QWidget* {
                     filter_ = std::make_unique<Tfrmflttoday>();
                     filter_->dateText = kEventDay.toString(utility::ShortDateFormat());
                     return filter_.get();
                   },
                   [this] { filter_.reset(); }});
    out.push_back({"range of dates",
                   [this]() -> QWidget* {
                     range_ = std::make_unique<TfrmDateRange>();
                     range_->dateFrom = QDate(1960, 1, 1);
                     range_->dateTo = QDate(2040, 1, 1);
                     return range_.get();
                   },
                   [this] { range_.reset(); }});
    out.push_back({"note printout",
                   [this]() -> QWidget* {
                     contacts_ = dbe::Session::instance().database("OMBRX").table("CONTACT.DB");
                     contacts_->open();
                     contacts_->first();
                     print_ = std::make_unique<TfrmNotePrint>(*contacts_);
                     print_->singleNote = false;
                     print_->noteDate = kEventDay;
                     activate(print_.get());
                     QTest::mouseClick(print_->rbRange, Qt::LeftButton);
                     return print_.get();
                   },
                   [this] {
                     print_.reset();
                     contacts_.reset();
                   }});
    out.push_back({"date search",
                   [this]() -> QWidget* {
                     search_ = std::make_unique<TfrmBirth>(nullptr);
                     return search_.get();
                   },
                   [this] { search_.reset(); }});
    out.push_back({"time entry",
                   [this]() -> QWidget* {
                     clock_ = std::make_unique<TfrmTimePopup>(nullptr);
                     clock_->settime(QTime(10, 0));
                     return clock_.get();
                   },
                   [this] { clock_.reset(); }});
    return out;
  }

  static inline const QDate kEventDay{2024, 3, 6};
  std::unique_ptr<dbe::Cursor> databaseRow_, contacts_;
  std::unique_ptr<TfrmMain> main_;
  std::unique_ptr<TfrmRemind> remind_;
  std::unique_ptr<TfrmNote> note_;
  std::unique_ptr<TfrmRecur> recur_;
  std::unique_ptr<Tfrmflttoday> filter_;
  std::unique_ptr<TfrmDateRange> range_;
  std::unique_ptr<TfrmNotePrint> print_;
  std::unique_ptr<TfrmBirth> search_;
  std::unique_ptr<TfrmTimePopup> clock_;
};

// Under each locale, into every date and time box of every window: the value
// typed as the run shows it, then the text the box shows typed again, then the
// value picked with the box's button.
TEST_F(DateBoxes, EveryBoxTakesWhatItShowsUnderEachLocale) {
  const QLocale before;
  // Day and month both 12 or less: read the wrong way round, they give
  // another date; hours past noon tell a 12-hour reading.
  const When typedValue{QDate(1997, 10, 1), QTime(15, 7)};
  // Before the typed date, so that a range typed first stays in order.
  const When pickedValue{QDate(1986, 2, 3), QTime(9, 40)};
  for (const LocaleRow& row : kLocales) {
    SCOPED_TRACE(row.locale);
    startUnder(row.locale);
    ASSERT_EQ(utility::ShortDateFormat(), QLatin1String(row.shortDate));
    for (const Window& win : windows()) {
      SCOPED_TRACE(win.name);
      QWidget* window = win.open();
      activate(window);
      const std::vector<Box> boxes = dateAndTimeBoxes(window);
      EXPECT_FALSE(boxes.empty()) << "no date or time box found";
      for (size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        SCOPED_TRACE(b.edit->objectName().isEmpty() ? "box " + std::to_string(i) : b.edit->objectName().toStdString());
        ASSERT_TRUE(b.edit->isVisible()) << "a box of the window is hidden";
        ui::testing::clearShownBoxes();

        // Typed as the run shows it, and the text shown typed again.
        const QString typed = shown(b.kind, typedValue);
        typeInto(b, typed);
        EXPECT_TRUE(ui::testing::shownBoxes().isEmpty())
            << typed.toStdString() << ": " << ui::testing::shownBoxes().front().text.toStdString();
        ui::testing::clearShownBoxes();
        EXPECT_EQ(taken(b), part(b.kind, typedValue)) << typed.toStdString();
        EXPECT_EQ(b.edit->text(), typed) << "shown back the same";
        const QString again = b.edit->text();
        typeInto(b, again);
        EXPECT_TRUE(ui::testing::shownBoxes().isEmpty()) << again.toStdString();
        ui::testing::clearShownBoxes();
        EXPECT_EQ(taken(b), part(b.kind, typedValue)) << again.toStdString();
        EXPECT_EQ(b.edit->text(), again);

        // Picked with the box's calendar or clock button.
        activate(window);
        QAbstractButton* button = pickerButtonOf(b.edit);
        if (!button) {
          EXPECT_NE(b.kind, Kind::Date) << "a date box without a calendar button";
          continue;
        }
        int answered = 0;
        answerPickerWith(pickedValue, answered);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_EQ(answered, 1) << "the button opened no picker";
        EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
        EXPECT_EQ(taken(b), part(b.kind, pickedValue));
        EXPECT_EQ(b.edit->text(), shown(b.kind, pickedValue));
      }
      win.close();
    }
  }
  restoreFormats(before);
}

// Under each locale, every time box of every window, and the time of every
// date-and-time box, reads a time typed with key events by one rule: the
// run's form, the other clock's form where it cannot be mistaken, ':' and '.'
// alike, seconds only where they are shown (or ":00"). What one box takes
// every box takes as the same time and shows back in the run's form; what one
// refuses every box refuses with the same message, which says how to type a
// time, and the value stays as it was.
TEST_F(DateBoxes, EveryTimeBoxTakesAndRefusesAlike) {
  const QLocale before;
  struct Typed {
    const char* text;
    QTime on24;   // taken under a 24-hour format; invalid: refused
    QTime on12;   // under a 12-hour one
  };
  const Typed cases[] = {
      {"15:07", {15, 7}, {15, 7}},
      {"3:07 PM", {15, 7}, {15, 7}},
      {"3:07 pm", {15, 7}, {15, 7}},
      {"15.07", {15, 7}, {15, 7}},
      {"0:07", {0, 7}, {0, 7}},
      {"3:07", {3, 7}, {}},           // morning or evening?
      {"15:07:00", {15, 7}, {15, 7}},
      {"15:07:30", {}, {}},           // seconds no box shows
      {"3:07:30 PM", {}, {}},
      {"noon", {}, {}},
      {"25:00", {}, {}},
      {"13:07 PM", {}, {}},
      {"15:7", {}, {}},
      {"15", {}, {}},
  };
  const QDate day(1997, 10, 1);
  for (const char* locale : {"de_DE", "en_US", "fr_FR", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    startUnder(locale);
    const bool twelve = dbe::twelveHourClock(utility::LongTimeFormat().toStdString());
    EXPECT_EQ(twelve, QLatin1String(locale) == QLatin1String("en_US")) << utility::LongTimeFormat().toStdString();
    std::map<std::string, std::set<QString>> refusals;   // by text typed
    int boxesSeen = 0;
    for (const Window& win : windows()) {
      SCOPED_TRACE(win.name);
      QWidget* window = win.open();
      activate(window);
      for (const Box& b : dateAndTimeBoxes(window)) {
        if (b.kind == Kind::Date) continue;
        SCOPED_TRACE(b.edit->objectName().toStdString());
        ++boxesSeen;
        for (const Typed& c : cases) {
          SCOPED_TRACE(c.text);
          const QTime want = twelve ? c.on12 : c.on24;
          const QString time = QLatin1String(c.text);
          const QString typed = b.kind == Kind::Time ? time : shown(Kind::Date, {day, {}}) + QLatin1Char(' ') + time;
          const When was = taken(b);
          ui::testing::clearShownBoxes();
          if (!want.isValid()) ui::testing::setNextAnswer(ui::IdOk);
          typeInto(b, typed);
          const auto& said = ui::testing::shownBoxes();
          if (want.isValid()) {
            EXPECT_TRUE(said.isEmpty()) << said.front().text.toStdString();
            EXPECT_EQ(taken(b), part(b.kind, {day, want}));
            EXPECT_EQ(b.edit->text(), shown(b.kind, {day, want})) << "shown back in the run's form";
          } else {
            ASSERT_EQ(said.size(), 1) << "taken: " << b.edit->text().toStdString();
            EXPECT_TRUE(said.front().text.startsWith(QLatin1Char('"') + time + QLatin1Char('"')))
                << said.front().text.toStdString();
            EXPECT_TRUE(said.front().text.contains(QLatin1String(". Type the time as hours")))
                << said.front().text.toStdString();
            refusals[c.text].insert(said.front().text);
            EXPECT_EQ(taken(b), was) << "the value stays";
          }
          ui::testing::clearAnswers();
          ui::testing::clearShownBoxes();
        }
      }
      win.close();
    }
    EXPECT_GE(boxesSeen, 3) << "the event editor's, Time Entry's and a date-and-time box at least";
    for (const auto& [text, messages] : refusals)
      EXPECT_EQ(messages.size(), 1u) << text << ": " << QStringList(messages.begin(), messages.end()).join(QLatin1String(" | ")).toStdString();
  }
  restoreFormats(before);
}

}  // namespace
