// The number boxes: what a person types is taken as typed when it is inside
// the range, and refused with a message (old value kept, focus back in the
// box) when it is not, on leaving the box, on Return and on the window's OK.
#include "platform/ui/NumberEntry.h"

#include "platform/ui/MessageBox.h"
#include "TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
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
      {"letters are not typed", Start::Selected, "1x2", Leave::Tab, "12", {}, false},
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
