// Every number box of the windows, found by walking each window's controls,
// under the number forms of several locales: typed with keys, the locale's
// form and a whole number are stored as typed and shown back so; the other
// decimal mark, a fraction in a box of whole numbers and a value the box
// cannot hold are refused with a message, and the box keeps what it held.
// Never another number.
#include "contacts/Contlist.h"
#include "contacts/Fltconta.h"
#include "contacts/Fltdlgs.h"
#include "contacts/Main.h"
#include "contacts/goodbye.h"
#include "MainFixture.h"
#include "RunFormats.h"
#include "Tables.h"

#include "core/Globals.h"
#include "import/Dateform.h"
#include "letters/Mmfltr.h"
#include "letters/Preview.h"
#include "letters/numlbls.h"
#include "letters/wpDialogs.h"
#include "platform/dbe/Cursor.h"
#include "platform/dbe/Field.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NumberEntry.h"
#include "platform/ui/data/DbControls.h"
#include "platform/ui/data/FieldLink.h"
#include "platform/ui/print/PageRecorder.h"
#include "schedule/Getmin.h"
#include "schedule/Recur.h"
#include "schedule/Remind.h"
#include "setup/Logutil.h"

#include <QApplication>
#include <QComboBox>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

// de_DE and fr_FR write a decimal comma, en_US and C.UTF-8 (read by Qt as C)
// a decimal point.
const char* const kLocales[] = {"de_DE", "en_US", "fr_FR", "C.UTF-8"};

constexpr const char* kMeg = "ALBRIGHT2206205032060";   // Megan Albright
const QDate kEventDay{2024, 3, 6};

using testenv::restoreFormats;
using testenv::startUnder;

// ---- the boxes of a window --------------------------------------------------------

enum class Kind { Spin, Line, Field };

struct Box {
  QWidget* widget;
  QLineEdit* edit;   // where the keys go
  Kind kind;
  int decimals;      // ui::kAnyDecimals: any
  double low, high;
  dbe::Field* field = nullptr;
};

bool isNumberField(const dbe::Field* f) {
  if (!f) return false;
  const dbe::FieldType t = f->type();
  return t == dbe::FieldType::Short || t == dbe::FieldType::Integer || t == dbe::FieldType::Number ||
         t == dbe::FieldType::Money;
}

// Every number box of `window` the user can reach now, by type: the number
// spin boxes, the line boxes of one number and the data-aware edits bound to
// a number field. A spin box that does not read as the others do fails.
std::vector<Box> numberBoxes(QWidget* window) {
  std::vector<Box> out;
  auto reachable = [window](QWidget* w) { return w->isVisibleTo(window) && w->isEnabled(); };
  for (QAbstractSpinBox* s : window->findChildren<QAbstractSpinBox*>()) {
    if (!dynamic_cast<ui::TypedNumber*>(s)) {
      ADD_FAILURE() << s->metaObject()->className() << " " << s->objectName().toStdString()
                    << ": a number box that is no typed number box";
      continue;
    }
    if (!reachable(s)) continue;
    QLineEdit* e = s->findChild<QLineEdit*>();
    if (auto* d = qobject_cast<QDoubleSpinBox*>(s)) out.push_back({s, e, Kind::Spin, d->decimals(), d->minimum(), d->maximum()});
    else if (auto* i = qobject_cast<QSpinBox*>(s)) out.push_back({s, e, Kind::Spin, 0, double(i->minimum()), double(i->maximum())});
  }
  for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
    if (!reachable(e)) continue;
    if (auto* line = dynamic_cast<ui::NumberLine*>(e)) {
      out.push_back({e, e, Kind::Line, line->decimals(), line->minimum(), line->maximum()});
      continue;
    }
    auto* binding = dynamic_cast<ui::data::DataBinding*>(e);
    dbe::Field* f = binding ? binding->link().field() : nullptr;
    if (!qobject_cast<ui::data::DbEdit*>(e) || !isNumberField(f) || e->isReadOnly()) continue;
    const bool whole = f->type() == dbe::FieldType::Short || f->type() == dbe::FieldType::Integer;
    const double most = f->type() == dbe::FieldType::Short ? 32767 : whole ? 2147483647.0 : 1e300;
    out.push_back({e, e, Kind::Field, whole ? 0 : ui::kAnyDecimals, -most, most, f});
  }
  return out;
}

// What the box holds now: its value, the number its line shows, or its field's.
std::optional<double> held(const Box& b) {
  switch (b.kind) {
    case Kind::Spin:
      if (auto* d = qobject_cast<QDoubleSpinBox*>(b.widget)) return d->value();
      return double(static_cast<QSpinBox*>(b.widget)->value());
    case Kind::Line: {
      double v = 0;
      const ui::NumberReading r =
          ui::readNumber(b.edit->text(), b.edit->locale(), ui::kAnyDecimals, -1e300, 1e300, v);
      return r == ui::NumberReading::Taken ? std::optional<double>(v) : std::nullopt;
    }
    case Kind::Field:
      if (b.field->isNull()) return std::nullopt;
      return b.field->asFloat();
  }
  return std::nullopt;
}

void activate(QWidget* window) {
  if (!window->isVisible()) window->show();
  window->activateWindow();
  QApplication::setActiveWindow(window);
  QCoreApplication::processEvents();
}

// Types `text` over the box's text, key by key, and leaves it: Tab, or
// Return in a line box (its window reads it there).
void typeInto(const Box& b, const QString& text) {
  activate(b.widget->window());
  b.widget->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QTest::keyClick(b.edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(b.edit, text);
  ASSERT_EQ(b.edit->text().trimmed(), text) << "every key is kept";
  QTest::keyClick(b.edit, b.kind == Kind::Line ? Qt::Key_Return : Qt::Key_Tab);
  QCoreApplication::processEvents();
}

// A text to type and the value it stands for; none: the box refuses it.
struct Typed {
  const char* what;
  QString text;
  std::optional<double> value;
};

// The locale's form, the other mark, a whole number and an impossible value
// for a box.
std::vector<Typed> typingsFor(const Box& b, const QLocale& l) {
  const QString mark = l.decimalPoint();
  const QString other = mark == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
  const bool bounded = b.high < 1e9;
  // A whole number inside the range, away from both ends where there is room.
  const double whole = bounded ? std::ceil(b.low + (b.high - b.low) / 3) : 40;
  // A number with a fraction inside the range.
  const double fraction = whole + 0.5 <= b.high ? whole + 0.5 : whole - 0.5;
  QString localeForm = ui::numberText(fraction, l, 1);
  QString otherForm = localeForm;
  otherForm.replace(mark, other);
  const QString impossible = bounded ? ui::numberText(std::floor(b.high) + 1, l, 0) : QString(400, QLatin1Char('9'));
  std::optional<double> fractionTaken;
  if (b.decimals != 0) fractionTaken = fraction;
  return {{"the locale's form", localeForm, fractionTaken},
          {"the other mark", otherForm, std::nullopt},
          {"a whole number", ui::numberText(whole, l, 0), whole},
          {"an impossible value", impossible, std::nullopt}};
}

// Types `t` and checks what the box stores: the value typed, or a refusal
// with a message and the value held before.
void typeAndCheck(const Box& b, const Typed& t, const QLocale& l) {
  SCOPED_TRACE(std::string(t.what) + " '" + t.text.toStdString() + "'");
  ui::testing::clearShownBoxes();
  const std::optional<double> before = held(b);
  if (!t.value) ui::testing::setNextAnswer(ui::IdOk);
  typeInto(b, t.text);
  const auto& shown = ui::testing::shownBoxes();
  if (t.value) {
    EXPECT_TRUE(shown.isEmpty()) << shown.front().text.toStdString();
    ASSERT_TRUE(held(b).has_value());
    EXPECT_DOUBLE_EQ(*held(b), *t.value);
  } else {
    ASSERT_EQ(shown.size(), 1) << "refused without a word";
    EXPECT_EQ(shown[0].icon, ui::Icon::Error);
    EXPECT_EQ(held(b), before) << "another number was stored";
    // A refusal of the other mark in a box of decimals names the box's mark.
    if (b.decimals != 0 && t.text.contains(l.decimalPoint() == QLatin1String(",") ? '.' : ',')) {
      EXPECT_TRUE(shown[0].text.contains(QStringLiteral("(%1)").arg(l.decimalPoint()))) << shown[0].text.toStdString();
    }
    // A data-aware box keeps the refused text for the user to mend; the
    // field's value is shown again before the focus moves on.
    if (b.kind == Kind::Field) dynamic_cast<ui::data::DataBinding*>(b.edit)->link().reset();
  }
  ui::testing::clearShownBoxes();
  ui::testing::clearAnswers();
}

// ---- the windows ------------------------------------------------------------------

struct Window {
  const char* name;
  std::function<QWidget*()> open;
  // Steps that bring the window's other boxes in reach (a page, a choice);
  // the boxes are walked before the first and after each.
  std::vector<std::function<void()>> views;
  std::function<void()> close;
};

void recordPages(ui::print::PageRecorder& rec, int count) {
  for (int n = 1; n <= count; ++n) {
    if (n > 1) rec.newPage();
    rec.painter().drawText(QPointF(100, 200), QStringLiteral("Page %1").arg(n));
  }
  rec.finish();
}

class NumberBoxes : public MainWindowTest {
 protected:
  // Cancels the contact's edit the typing started.
  static void cancelEdit(dbe::Cursor& c) {
    if (c.state() == dbe::State::Browse) return;
    ui::testing::setNextAnswer(ui::IdYes);
    c.cancel();
    ui::testing::clearAnswers();
  }

  template <class W>
  Window dialog(const char* name, std::function<W*()> make, std::vector<std::function<void()>> views = {}) {
    auto holder = std::make_shared<std::unique_ptr<W>>();
    return {name, [holder, make]() -> QWidget* {
              holder->reset(make());
              return holder->get();
            },
            std::move(views), [holder] { holder->reset(); }};
  }

  std::vector<Window> windows() {
    std::vector<Window> out;
    std::vector<std::function<void()>> userPages;
    for (int page : {TfrmMain::pgUser1, TfrmMain::pgUser2, TfrmMain::pgUser3})
      userPages.push_back([this, page] {
        main_->Notebook1->setTabVisible(page, true);
        main_->Notebook1->setCurrentIndex(page);
      });
    out.push_back({"contact",
                   [this]() -> QWidget* {
                     main_ = start();
                     return main_.get();
                   },
                   userPages,
                   [this] {
                     cancelEdit(*main_->tblContact);
                     quit(main_);
                   }});
    out.push_back(dialog<wpdialogs::TfrmPageSize>("page size", [] { return new wpdialogs::TfrmPageSize; }));
    out.push_back(dialog<wpdialogs::TfrmSpacing>("spacing", [] { return new wpdialogs::TfrmSpacing; }));
    out.push_back(dialog<wpdialogs::TfrmTableSize>("table size", [] { return new wpdialogs::TfrmTableSize; }));
    out.push_back(dialog<wpdialogs::TfrmBorder>("border", [] { return new wpdialogs::TfrmBorder; }));
    out.push_back(dialog<TfrmLabelMargin>("label and envelope margins", [] {
      auto* w = new TfrmLabelMargin;
      w->setMargins(0.3, 0.5);
      return w;
    }));
    auto recur = std::make_shared<TfrmRecur*>();
    out.push_back(dialog<TfrmRecur>(
        "recurrence",
        [recur] {
          auto* w = new TfrmRecur;
          w->startDate = QDate(2024, 3, 6);
          *recur = w;
          return w;
        },
        {[recur] { (*recur)->rbWeekly->click(); }, [recur] { (*recur)->rbDofM->click(); },
         [recur] { (*recur)->rbWofM->click(); }, [recur] { (*recur)->rbDaily->click(); }}));
    out.push_back(dialog<Tfrmflttoday>("relative date", [] {
      auto* w = new Tfrmflttoday;
      w->dateText = QStringLiteral("TODAY +3dy -6mo");
      return w;
    }));
    out.push_back(dialog<TfrmNumLabels>("number of labels", [] { return new TfrmNumLabels; }));
    auto goodbye = std::make_shared<TfrmGoodbye*>();
    out.push_back(dialog<TfrmGoodbye>(
        "exit",
        [goodbye] {
          *goodbye = new TfrmGoodbye;
          return *goodbye;
        },
        {[goodbye] { (*goodbye)->btOptions->click(); }}));
    out.push_back(dialog<TfrmContListPrint>("contact list print", [] { return new TfrmContListPrint(6); }));
    out.push_back(dialog<obimport::TFrmdateform>("import date form", [] { return new obimport::TFrmdateform; }));
    out.push_back(dialog<TfrmRepPreview>("report preview", [this] {
      pages_ = std::make_unique<ui::print::PageRecorder>();
      recordPages(*pages_, 5);
      return new TfrmRepPreview(*pages_);
    }));
    return out;
  }

  std::unique_ptr<TfrmMain> main_;
  std::unique_ptr<ui::print::PageRecorder> pages_;
};

// Under each locale, into every number box of every window: the locale's
// form, the other mark, a whole number and an impossible value; then the
// text a box shows after taking a number, typed again.
TEST_F(NumberBoxes, EveryBoxStoresWhatWasTypedOrRefusesWithAWord) {
  const QLocale before;
  for (const char* name : kLocales) {
    SCOPED_TRACE(name);
    startUnder(name);
    const QLocale l;
    for (const Window& win : windows()) {
      SCOPED_TRACE(win.name);
      QWidget* window = win.open();
      activate(window);
      std::set<QWidget*> walked;
      std::vector<std::function<void()>> steps{[] {}};
      steps.insert(steps.end(), win.views.begin(), win.views.end());
      for (const auto& step : steps) {
        step();
        QCoreApplication::processEvents();
        for (const Box& b : numberBoxes(window)) {
          if (!walked.insert(b.widget).second) continue;
          SCOPED_TRACE(b.widget->objectName().isEmpty() ? "box " + std::to_string(walked.size())
                                                         : b.widget->objectName().toStdString());
          for (const Typed& t : typingsFor(b, l)) {
            typeAndCheck(b, t, l);
            if (!t.value || HasFailure()) continue;
            // Shown back in the locale's form, and taken again as shown.
            const QString shown = b.edit->text().trimmed();
            double back = 0;
            EXPECT_EQ(ui::readNumber(shown, l, ui::kAnyDecimals, -1e300, 1e300, back), ui::NumberReading::Taken)
                << shown.toStdString();
            EXPECT_DOUBLE_EQ(back, *t.value) << shown.toStdString();
            typeAndCheck(b, {"the text shown", shown, t.value}, l);
          }
        }
      }
      EXPECT_FALSE(walked.empty()) << "no number box found";
      win.close();
    }
  }
  restoreFormats(before);
}

// Boxes that take a number among other words: the duration picker's length
// and the filter editor's value for a number field read the number as every
// number box does, and the filter keeps it in one form whatever the locale.
TEST_F(NumberBoxes, DurationAndFilterValuesReadTheLocalesForm) {
  const QLocale before;
  {
    testenv::appendRow(dbe::Session::instance().database("OMBRX"), "EVENT.DB",
                       {{"EventDate", dbe::Date{utility::dayOfDate(kEventDay)}},
                        {"EventTime", dbe::Time{QTime(10, 0).msecsSinceStartOfDay()}},
                        {"Recno", kMeg}, {"Type", "CALL"}, {"Summary", "Review"}, {"Status", "H"},
                        {"Duration", int64_t{15}}});
  }
  main_ = start();
  logutil::LeaveDatabase(globals::CurrentDB);
  globals::CurrentDB = QStringLiteral("LEADS");
  logutil::EnterDatabase(globals::CurrentDB);
  main_->switchDatabase(QStringLiteral("LEADS"));
  dbe::Cursor select(main_->tblContact->database(), "SELECT.DB");
  select.open();
  int saved = 0;
  for (const char* name : kLocales) {
    SCOPED_TRACE(name);
    startUnder(name);
    const QLocale l;
    const QString mark = l.decimalPoint();
    const QString other = mark == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");

    // The duration: typed into the picker, then OK; typed into the event
    // editor's box, then Tab (that box holds lengths past the picker's 12 hours).
    struct Length {
      QString typed;
      int minutes;         // -1: refused
      int editorMinutes;   // -1: refused
    };
    const Length lengths[] = {{"1" + mark + "5 hrs", 90, 90}, {"1" + other + "5 hrs", -1, -1},
                              {"2 hrs", 120, 120},           {"90", 90, 90},
                              {"13 hrs", -1, 780},           {"1" + mark + "01 hrs", -1, -1}};
    TfrmRemind editor;
    editor.eventDate = kEventDay;
    editor.eventTime = QTime(10, 0);
    editor.eventRecno = QLatin1String(kMeg);
    editor.eventType = QStringLiteral("CALL");
    activate(&editor);
    ASSERT_TRUE(editor.edDurCall->isVisible());
    for (const Length& len : lengths) {
      SCOPED_TRACE(len.typed.toStdString());
      ui::testing::clearShownBoxes();
      const dbe::Field& duration = editor.tblEvent().fieldByName("Duration");
      const int64_t held = duration.asInteger();
      if (len.editorMinutes < 0) ui::testing::setNextAnswer(ui::IdOk);
      editor.edDurCall->setFocus(Qt::TabFocusReason);
      QTest::keyClick(editor.edDurCall, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(editor.edDurCall, len.typed);
      QTest::keyClick(editor.edDurCall, Qt::Key_Tab);
      QCoreApplication::processEvents();
      EXPECT_EQ(duration.asInteger(), len.editorMinutes >= 0 ? len.editorMinutes : held);
      EXPECT_EQ(ui::testing::shownBoxes().size(), len.editorMinutes >= 0 ? 0 : 1);
      if (len.editorMinutes < 0) editor.edDurCall->link().reset();
    }
    if (editor.tblEvent().state() != dbe::State::Browse) {
      ui::testing::setNextAnswer(ui::IdYes);
      editor.tblEvent().cancel();
      ui::testing::clearAnswers();
    }
    for (const Length& len : lengths) {
      SCOPED_TRACE(len.typed.toStdString());
      ui::testing::clearShownBoxes();
      TfrmGetMinutes picker;
      picker.minutes = 15;
      activate(&picker);
      picker.Edit1->setFocus();
      QTest::keyClick(picker.Edit1, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(picker.Edit1, len.typed);
      if (len.minutes < 0) ui::testing::setNextAnswer(ui::IdOk);
      QTest::mouseClick(picker.btOK, Qt::LeftButton);
      EXPECT_EQ(picker.result() == QDialog::Accepted, len.minutes >= 0);
      EXPECT_EQ(picker.minutes, len.minutes >= 0 ? len.minutes : 15);
      EXPECT_EQ(ui::testing::shownBoxes().size(), len.minutes >= 0 ? 0 : 1);
    }

    // The filter's value: the locale's form is kept in one form and shown
    // back in the locale's; the other mark is refused.
    struct Value {
      QString typed;
      const char* kept;   // nullptr: refused
    };
    const Value values[] = {{"40" + mark + "5", "40.5"}, {"40" + other + "5", nullptr}, {"12", "12"}};
    for (const Value& v : values) {
      SCOPED_TRACE(v.typed.toStdString());
      ui::testing::clearShownBoxes();
      select.insert();
      TfrmFilterContact editor(select);
      activate(&editor);
      editor.cbField[0]->setCurrentIndex(editor.cbField[0]->findText(QStringLiteral("Num1 (Employees)")));
      emit editor.cbField[0]->activated(editor.cbField[0]->currentIndex());
      editor.cbRel[0]->setCurrentIndex(editor.cbRel[0]->findText(QStringLiteral("less than")));
      editor.Edit[0]->setFocus();
      QTest::keyClicks(editor.Edit[0], v.typed);
      editor.edDescript->setText(QStringLiteral("Under %1").arg(++saved));
      if (!v.kept) ui::testing::setNextAnswer(ui::IdOk);
      QTest::mouseClick(editor.btOK, Qt::LeftButton);
      if (!v.kept) {
        ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
        EXPECT_TRUE(ui::testing::shownBoxes()[0].text.contains(QStringLiteral("(%1)").arg(mark)))
            << ui::testing::shownBoxes()[0].text.toStdString();
        EXPECT_NE(editor.result(), QDialog::Accepted);
        editor.btCancel->click();
        continue;
      }
      ASSERT_EQ(editor.result(), QDialog::Accepted);
      EXPECT_TRUE(text(select, "selection").contains(QStringLiteral("value(%1)").arg(QLatin1String(v.kept))))
          << text(select, "selection").toStdString();
      TfrmFilterContact again(select);
      EXPECT_EQ(again.Edit[0]->text(), v.typed);
    }
  }
  select.close();
  restoreFormats(before);
  quit(main_);
}

}  // namespace
