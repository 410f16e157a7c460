// Every number box of the windows, found by walking each window's controls
// and the views that reach them (pages, choices, panels shown on asking),
// the windows being every window the program's sources make a number box in,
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
#include "TestEnv.h"

#include "core/Globals.h"
#include "import/Dateform.h"
#include "import/Frandom.h"
#include "import/Impgen.h"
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
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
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
  std::function<QWidget*()> open;   // shows the window with its data
  std::function<void()> close;
};

// The views of a window its user brings its boxes into reach with: the
// window as it opens, each page of its tabs (one the window keeps hidden
// until it is used, such as an undefined user page, shown), each of its
// choices (radio buttons) picked, and the panels it keeps hidden until asked
// (Options) shown. The boxes are walked in each.
std::vector<std::function<void()>> viewsOf(QWidget* window) {
  std::vector<std::function<void()>> out{[] {}};
  for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
    for (int i = 0; i < tabs->count(); ++i)
      out.push_back([tabs = QPointer<QTabWidget>(tabs), i] {
        if (!tabs) return;
        tabs->setTabVisible(i, true);
        tabs->setCurrentIndex(i);
      });
  }
  for (QRadioButton* choice : window->findChildren<QRadioButton*>())
    out.push_back([choice = QPointer<QRadioButton>(choice)] {
      if (choice && choice->isVisible() && choice->isEnabled()) choice->click();
    });
  out.push_back([window] {
    QList<QWidget*> boxes;
    for (QAbstractSpinBox* s : window->findChildren<QAbstractSpinBox*>()) boxes << s;
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) boxes << e;
    for (QWidget* box : boxes)
      for (QWidget* w = box; w && w != window; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget()) && !box->isHidden()) w->show();
  });
  return out;
}

// ---- the windows of the program that make number boxes --------------------------

// The short name of a window's class ("TfrmPageSize" of wpdialogs::TfrmPageSize).
QString classOf(const QWidget* w) {
  const QString name = QString::fromLatin1(w->metaObject()->className());
  return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

// The program's windows that make a typed number box, found in its sources
// by the class whose constructor or member makes one, or calls a function of
// its file that does (a helper making the window's boxes), by class name.
// Leaves out the boxes themselves (platform) and the tests.
std::set<QString> windowsMakingNumberBoxes() {
  std::set<QString> out;
  const QDir root(testenv::sourceDir());
  static const QRegularExpression made(QStringLiteral(R"(new\s+ui::(NumberEntry|DecimalEntry|NumberLine)\b)"));
  // A function's definition starts a line: "Class::name(..." or "Type name(...".
  static const QRegularExpression definition(
      QStringLiteral(R"(^(?!(?:namespace|struct|class|enum|using|return|template|typedef)\b)(?:[A-Za-z][^;{}()=\n]*?[\s*&])?(?:(\w+)::)?(~?\w+)\s*\()"),
      QRegularExpression::MultilineOption);
  QDirIterator files(root.path(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    const QString relative = root.relativeFilePath(path);
    const QString top = relative.section(QLatin1Char('/'), 0, 0);
    if (top == QLatin1String("tests") || top == QLatin1String("platform") || top == QLatin1String("bench") ||
        top == QLatin1String("tools") || top.startsWith(QLatin1String("build")))
      continue;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(f.readAll());
    if (!text.contains(made)) continue;
    struct Definition {
      qsizetype at;
      QString owner, name;   // owner: the class, empty for a free function
    };
    QList<Definition> definitions;
    for (auto m = definition.globalMatch(text); m.hasNext();) {
      const auto d = m.next();
      definitions.append({d.capturedStart(), d.captured(1), d.captured(2)});
    }
    const auto enclosing = [&](qsizetype at) -> const Definition* {
      const Definition* found = nullptr;
      for (const Definition& d : definitions)
        if (d.at <= at) found = &d;
      return found;
    };
    QStringList helpers;
    const auto attribute = [&](qsizetype at) {
      const Definition* d = enclosing(at);
      if (!d) return;
      if (!d->owner.isEmpty())
        out.insert(d->owner);
      else if (!helpers.contains(d->name))
        helpers << d->name;
    };
    for (auto m = made.globalMatch(text); m.hasNext();) attribute(m.next().capturedStart());
    for (qsizetype i = 0; i < helpers.size(); ++i) {
      const QRegularExpression call(QStringLiteral("\\b%1\\s*\\(").arg(helpers[i]));
      for (auto m = call.globalMatch(text); m.hasNext();) attribute(m.next().capturedStart());
    }
  }
  return out;
}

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
  Window dialog(const char* name, std::function<W*()> make) {
    auto holder = std::make_shared<std::unique_ptr<W>>();
    return {name, [holder, make]() -> QWidget* {
              holder->reset(make());
              return holder->get();
            },
            [holder] { holder->reset(); }};
  }

  // The windows walked: each window of the program that makes a number box
  // (windowsMakingNumberBoxes: a window missing here fails the test), and
  // the contact window, whose number fields' boxes are data-aware. Their
  // boxes and the views that reach them are found by walking them.
  std::vector<Window> windows() {
    std::vector<Window> out;
    out.push_back({"contact",
                   [this]() -> QWidget* {
                     main_ = start();
                     return main_.get();
                   },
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
    out.push_back(dialog<TfrmRecur>("recurrence", [] {
      auto* w = new TfrmRecur;
      w->startDate = QDate(2024, 3, 6);
      return w;
    }));
    out.push_back(dialog<Tfrmflttoday>("relative date", [] {
      auto* w = new Tfrmflttoday;
      w->dateText = QStringLiteral("TODAY +3dy -6mo");
      return w;
    }));
    out.push_back(dialog<TfrmNumLabels>("number of labels", [] { return new TfrmNumLabels; }));
    out.push_back(dialog<TfrmGoodbye>("exit", [] { return new TfrmGoodbye; }));
    out.push_back(dialog<TfrmContListPrint>("contact list print", [] { return new TfrmContListPrint(6); }));
    out.push_back(dialog<obimport::TFrmdateform>("import date form", [] { return new obimport::TFrmdateform; }));
    out.push_back(dialog<obimport::TfrmRandom>("import at random", [] {
      // Its boxes are reached once the source's records are counted.
      const QString source = QDir(testenv::scratchDir()).filePath(QStringLiteral("random.csv"));
      QFile f(source);
      if (f.open(QIODevice::WriteOnly)) f.write("Ann,Town,CA\r\nBo,Town,CA\r\nCy,Town,CA\r\n");
      f.close();
      int type = -1, count = -1;
      EXPECT_TRUE(obimport::DetectSourceType(source, type, count));
      auto* w = new obimport::TfrmRandom;
      w->btCountClick();
      EXPECT_EQ(w->SEx->maximum(), 3);
      return w;
    }));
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
      for (const auto& step : viewsOf(window)) {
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

// Every window of the program that makes a number box (found in its
// sources) is among the windows the test above walks: a window added with a
// number box cannot go untried.
TEST_F(NumberBoxes, EveryWindowMakingANumberBoxIsWalked) {
  const std::set<QString> making = windowsMakingNumberBoxes();
  EXPECT_GE(making.size(), 10u) << "the sources were not read";
  std::set<QString> walked;
  for (const Window& win : windows()) {
    QWidget* window = win.open();
    walked.insert(classOf(window));
    win.close();
  }
  for (const QString& name : making) EXPECT_TRUE(walked.count(name)) << name.toStdString() << " is not walked";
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
