// The relative-date dialog's four number boxes, typed with keys: a value in
// range makes the saved value; one past a box's range is refused with a
// message, never cut (400 days once became 40).
#include "contacts/Fltdlgs.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

TEST(FilterDialogNumbers, TypedOffsetsAreSavedAsTypedOrRefused) {
  enum Start { Selected, Blank };
  enum Leave { Tab, Return, Ok };
  struct Row {
    int box;   // 0 days, 1 weeks, 2 months, 3 years
    Start start;
    const char* keys;
    Leave leave;
    const char* saved;     // the value OK gives; nullptr: refused, window open
    const char* message;
  };
  const Row rows[] = {
      {0, Selected, "400", Ok, nullptr, "'400' is out of range.  Type a whole number from -365 to 365."},
      {0, Selected, "400", Return, nullptr, "'400' is out of range.  Type a whole number from -365 to 365."},
      {0, Selected, "365", Return, "TODAY +365dy -6mo ", nullptr},
      {0, Blank, "-40", Tab, "TODAY -40dy -6mo ", nullptr},
      {0, Blank, "", Ok, nullptr, "A number is needed here.  Type a whole number from -365 to 365."},
      {1, Selected, "53", Tab, nullptr, "'53' is out of range.  Type a whole number from -52 to 52."},
      {1, Selected, "52", Ok, "TODAY +3dy +52wk -6mo ", nullptr},
      {2, Selected, "-49", Ok, nullptr, "'-49' is out of range.  Type a whole number from -48 to 48."},
      {2, Selected, "0", Ok, "TODAY +3dy ", nullptr},
      {3, Blank, "200", Tab, "TODAY +3dy -6mo +200yr ", nullptr},
      {3, Selected, "-96", Tab, nullptr, "'-96' is out of range.  Type a whole number from -95 to 200."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.box) + " " + r.keys);
    ui::testing::clearShownBoxes();
    Tfrmflttoday dlg;
    dlg.dateText = QStringLiteral("TODAY +3dy -6mo");
    dlg.show();
    dlg.activateWindow();
    QApplication::setActiveWindow(&dlg);
    QSpinBox* boxes[] = {dlg.Spindays, dlg.Spinweeks, dlg.Spinmonths, dlg.SpinYears};
    QSpinBox* box = boxes[r.box];
    const int before = box->value();
    QLineEdit* edit = box->findChild<QLineEdit*>();
    box->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (r.start == Blank) QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, r.keys);
    EXPECT_EQ(edit->text(), r.keys);   // every digit typed is there
    if (r.message) ui::testing::setNextAnswer(ui::IdOk);
    if (r.leave == Tab) QTest::keyClick(edit, Qt::Key_Tab);
    if (r.leave == Return) QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();   // the focus taken back after a refusal
    // OK clicked away from the box, or after a Tab that was taken.
    if (r.leave == Ok || (r.leave == Tab && r.saved)) QTest::mouseClick(dlg.btOK, Qt::LeftButton);
    QApplication::processEvents();
    if (r.saved) {
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      EXPECT_EQ(dlg.dateText, QString::fromUtf8(r.saved));
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
    } else {
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      EXPECT_EQ(ui::testing::shownBoxes()[0].text, QString::fromUtf8(r.message));
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(box->value(), before);
      EXPECT_EQ(edit->text(), QString::number(before));
      EXPECT_TRUE(box->hasFocus());
      EXPECT_EQ(dlg.pnlAnswer->text(), QStringLiteral("TODAY +3dy -6mo "));
    }
  }
}
