// The number boxes: what a person types is taken as typed when it is inside
// the range, and refused with a message (old value kept, focus back in the
// box) when it is not, on leaving the box, on Return and on the window's OK.
#include "platform/ui/NumberEntry.h"

#include "platform/ui/MessageBox.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// A window holding the box under test, a second box to tab to, and an OK
// that reads the numbers first.
struct Window : QDialog {
  QAbstractSpinBox* box;
  QLineEdit* other = new QLineEdit(this);
  QPushButton* ok = new QPushButton(QStringLiteral("OK"), this);
  explicit Window(QAbstractSpinBox* b) : box(b) {
    auto* l = new QVBoxLayout(this);
    box->setParent(this);
    l->addWidget(box);
    l->addWidget(other);
    l->addWidget(ok);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] {
      if (ui::commitNumberEntries(this)) accept();
    });
    show();
    activateWindow();
    QApplication::setActiveWindow(this);
    box->setFocus();
  }
};

enum class Start { Selected, Blank };
enum class Leave { Tab, Return, OkClick, StepUp };

struct Row {
  const char* what;
  Start start;
  const char* keys;
  Leave leave;
  QString wantText;     // the box afterwards
  QString message;      // empty: no message
  bool accepted;        // the window closed with OK
};

void typeInto(QAbstractSpinBox* box, Start start, const char* keys) {
  QLineEdit* edit = box->findChild<QLineEdit*>();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  if (start == Start::Blank) QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QString::fromUtf8(keys));
}

void leave(Window& w, Leave how) {
  QLineEdit* edit = w.box->findChild<QLineEdit*>();
  switch (how) {
    case Leave::Tab: QTest::keyClick(edit, Qt::Key_Tab); break;
    case Leave::Return: QTest::keyClick(edit, Qt::Key_Return); break;
    case Leave::OkClick: QTest::mouseClick(w.ok, Qt::LeftButton); break;
    case Leave::StepUp: QTest::keyClick(edit, Qt::Key_Up); break;
  }
  QApplication::processEvents();   // the focus taken back after a refusal
}

// Runs the rows, each over a new box made by `make`.
template <typename Make>
void runRows(const Row* rows, size_t n, Make make, const char* kind) {
  for (size_t i = 0; i < n; ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(std::string(kind) + ": " + r.what);
    ui::testing::clearShownBoxes();
    auto* box = make();
    Window w(box);
    if (!r.message.isEmpty()) ui::testing::setNextAnswer(ui::IdOk);
    typeInto(box, r.start, r.keys);
    leave(w, r.leave);
    EXPECT_EQ(box->text(), r.wantText);
    const auto& shown = ui::testing::shownBoxes();
    if (r.message.isEmpty()) {
      EXPECT_TRUE(shown.isEmpty()) << (shown.isEmpty() ? "" : shown[0].text.toStdString());
    } else {
      ASSERT_EQ(shown.size(), 1);
      EXPECT_EQ(shown[0].text, r.message);
      EXPECT_EQ(shown[0].icon, ui::Icon::Error);
      EXPECT_TRUE(box->hasFocus());   // the focus is left in the box
      EXPECT_EQ(box->template findChild<QLineEdit*>()->selectedText(), r.wantText);
    }
    EXPECT_EQ(w.result() == QDialog::Accepted, r.accepted);
  }
}

}  // namespace

TEST(NumberEntry, TypedWholeNumbersAreTakenOrRefused) {
  const QString range = QStringLiteral("Type a whole number from -365 to 365.");
  const Row rows[] = {
      {"into a blank box, Tab", Start::Blank, "25", Leave::Tab, "25", {}, false},
      {"over the selected value, OK", Start::Selected, "400", Leave::OkClick, "7",
       "'400' is out of range.  " + range, false},
      {"the most, Return closes with OK", Start::Selected, "365", Leave::Return, "365", {}, true},
      {"past the least", Start::Selected, "-366", Leave::Tab, "7", "'-366' is out of range.  " + range, false},
      {"a negative value", Start::Selected, "-40", Leave::OkClick, "-40", {}, true},
      {"past the most, Return keeps the window", Start::Selected, "400", Leave::Return, "7",
       "'400' is out of range.  " + range, false},
      {"many digits", Start::Selected, "99999999999", Leave::Tab, "7", "'99999999999' is out of range.  " + range,
       false},
      {"blank", Start::Blank, "", Leave::Tab, "7", "A number is needed here.  " + range, false},
      {"a lone sign", Start::Selected, "-", Leave::OkClick, "7", "'-' is not a number.  " + range, false},
      {"a letter is kept and refused", Start::Selected, "1x2", Leave::Tab, "7", "'1x2' is not a number.  " + range,
       false},
      {"a fraction", Start::Selected, "2.5", Leave::Tab, "7",
       "'2.5' is not a whole number: no decimal or thousands mark is taken here.  " + range, false},
      {"a thousands mark", Start::Selected, "1,0", Leave::OkClick, "7",
       "'1,0' is not a whole number: no decimal or thousands mark is taken here.  " + range, false},
      {"typed, then a step", Start::Selected, "40", Leave::StepUp, "41", {}, false},
      {"past the most, then a step", Start::Selected, "400", Leave::StepUp, "7", "'400' is out of range.  " + range,
       false},
  };
  runRows(rows, std::size(rows), [] {
    auto* b = new ui::NumberEntry;
    b->setRange(-365, 365);
    b->setValue(7);
    return b;
  }, "whole");
}

TEST(NumberEntry, TypedDecimalsAreTakenOrRefused) {
  const QString range = QStringLiteral("Type a number from 0.00 to 22.00 with at most 2 decimals.");
  const Row rows[] = {
      {"into a blank box", Start::Blank, "8.5", Leave::Tab, "8.50", {}, false},
      {"over the selected value, OK", Start::Selected, "30", Leave::OkClick, "1.25",
       "'30' is out of range.  " + range, false},
      {"too many decimals", Start::Selected, "2.125", Leave::Return, "1.25", "'2.125' has too many decimals.  " + range,
       false},
      {"a trailing point", Start::Selected, "11.", Leave::OkClick, "11.00", {}, true},
      {"the other mark is kept and refused", Start::Selected, "8,5", Leave::Tab, "1.25",
       "'8,5' is not read: here the decimal mark is a point (.), and no thousands mark is written.  " + range, false},
      {"blank", Start::Blank, "", Leave::OkClick, "1.25", "A number is needed here.  " + range, false},
  };
  runRows(rows, std::size(rows), [] {
    auto* b = new ui::DecimalEntry;
    b->setRange(0, 22);
    b->setDecimals(2);
    b->setValue(1.25);
    return b;
  }, "decimal");
}

// A box of tenths (the label and envelope margins) says how many decimals
// it takes, in words.
TEST(NumberEntry, ATenthsBoxRefusesHundredthsSayingSo) {
  const QString range = QStringLiteral("Type a number from 0.0 to 999.9 with at most one decimal.");
  const Row rows[] = {
      {"hundredths", Start::Selected, "0.35", Leave::Return, "0.3", "'0.35' has too many decimals.  " + range, false},
      {"tenths", Start::Selected, "0.4", Leave::Return, "0.4", {}, true},
      {"tenths written with a zero after them", Start::Selected, "0.50", Leave::Return, "0.5", {}, true},
      {"a whole number written with zeros", Start::Selected, "12.000", Leave::Tab, "12.0", {}, false},
      {"hundredths with zeros after them", Start::Selected, "0.350", Leave::Return, "0.3",
       "'0.350' has too many decimals.  " + range, false},
  };
  runRows(rows, std::size(rows), [] {
    auto* b = new ui::DecimalEntry;
    b->setRange(0, 999.9);
    b->setDecimals(1);
    b->setValue(0.3);
    return b;
  }, "tenths");
}

// A value refused when the user clicks OK away from the box: one message,
// and the window stays open.
TEST(NumberEntry, OkClickedWhileLeavingARefusedBoxKeepsTheWindow) {
  auto* b = new ui::NumberEntry;
  b->setRange(1, 52);
  b->setValue(2);
  Window w(b);
  typeInto(b, Start::Selected, "60");
  ui::testing::setNextAnswer(ui::IdOk);
  // The button takes the focus first, as a mouse click does.
  w.ok->setFocus(Qt::MouseFocusReason);
  w.ok->click();
  QApplication::processEvents();
  ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
  EXPECT_EQ(ui::testing::shownBoxes()[0].text, "'60' is out of range.  Type a whole number from 1 to 52.");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(b->value(), 2);
  EXPECT_TRUE(b->hasFocus());
}

// The one reading every number box shares, under locales of both marks: the
// locale's mark is read, the other one refused (never dropped, never taken
// as a thousands mark), a box of whole numbers refuses either.
TEST(NumberReading, EachLocaleReadsItsOwnMarkAndRefusesTheOther) {
  using R = ui::NumberReading;
  constexpr int any = ui::kAnyDecimals;
  struct Case {
    const char* locale;
    const char* typed;
    int decimals;
    R reading;
    double value;
  };
  const Case cases[] = {
      {"de_DE", "0,3", 1, R::Taken, 0.3},       {"de_DE", "0.3", 1, R::OtherMark, 0},
      {"de_DE", "1.500", any, R::OtherMark, 0}, {"de_DE", "-2,5", any, R::Taken, -2.5},
      {"de_DE", "2,5", 0, R::NotWhole, 0},      {"de_DE", "2.5", 0, R::NotWhole, 0},
      {"de_DE", "12,", 2, R::Taken, 12},        {"de_DE", ",5", 2, R::Taken, 0.5},
      {"en_US", "8,5", 2, R::OtherMark, 0},     {"en_US", "8.5", 2, R::Taken, 8.5},
      {"en_US", "1,000", 0, R::NotWhole, 0},    {"en_US", "+7", 0, R::Taken, 7},
      {"en_US", "1.2.3", any, R::NotRead, 0},   {"en_US", ".", any, R::NotRead, 0},
      {"en_US", "8.555", 2, R::TooManyDecimals, 0}, {"en_US", "8.500", 2, R::Taken, 8.5},
      {"de_DE", "0,50", 1, R::Taken, 0.5},      {"de_DE", "0,55", 1, R::TooManyDecimals, 0},
      {"en_US", "99999999999", 0, R::OutOfRange, 0},
      {"fr_FR", "80,5", 1, R::Taken, 80.5},     {"fr_FR", "80.5", 1, R::OtherMark, 0},
      {"fr_FR", "1\u202f000", 0, R::NotWhole, 0},
      {"C", "0,5", any, R::OtherMark, 0},       {"C", "0.5", any, R::Taken, 0.5},
      {"C", "5x", any, R::NotRead, 0},          {"C", "", any, R::Blank, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " '" + c.typed + "'");
    double v = -1;
    const R r = ui::readNumber(QString::fromUtf8(c.typed), QLocale(QLatin1String(c.locale)), c.decimals, -1e6, 1e6, v);
    EXPECT_EQ(r, c.reading);
    EXPECT_DOUBLE_EQ(v, r == R::Taken ? c.value : -1) << "set only when taken";
  }
  // The refusal names the mark the box reads.
  const QLocale de(QStringLiteral("de_DE"));
  EXPECT_EQ(ui::numberRefusal(R::OtherMark, QStringLiteral("0.3"), QStringLiteral("a number from 0,0 to 999,9"), de),
            QStringLiteral("'0.3' is not read: here the decimal mark is a comma (,), and no thousands mark is written.  "
                           "Type a number from 0,0 to 999,9."));
  // What a box shows it reads back: no thousands mark, the locale's decimal mark.
  for (const char* name : {"de_DE", "en_US", "fr_FR", "C"}) {
    const QLocale l{QLatin1String(name)};
    for (double x : {1234.5, 0.1, -7.25, 1e7}) {
      double back = 0;
      EXPECT_EQ(ui::readNumber(ui::numberText(x, l), l, any, -1e9, 1e9, back), R::Taken) << name << " " << x;
      EXPECT_DOUBLE_EQ(back, x);
    }
  }
}
