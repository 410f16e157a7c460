// The word processor's Page Size: margins that leave no room for text on
// the paper are refused when OK is pressed, with the window kept open.
#include "letters/wpDialogs.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Focuses the box, selects all of its line edit's text with Ctrl+A, then types the keys, so the
// typed text replaces what the box showed instead of being added to it.
void typeInto(QDoubleSpinBox* box, const char* keys) {
  QLineEdit* edit = box->findChild<QLineEdit*>();
  box->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromUtf8(keys));
}

}  // namespace

// The rows show the limit quoted as the paper less one inch: 5 + 5 on paper 8.5 wide is refused
// with at most 7.50, while 3.75 + 3.75 is taken, leaving exactly one inch; 1 + 1.5 on paper 3 high
// is refused with at most 2.00.
TEST(WpPageSize, MarginsAreKeptWithinThePaper) {
  struct Row {
    const char* what;
    const char *width, *height, *left, *top, *right, *bottom;
    const char* message;   // nullptr: taken
    bool leftFocused;      // where the focus goes after a refusal
  };
  const Row rows[] = {
      {"margins wider than the paper", "8.5", "11", "5", "1", "5", "1",
       "The left and right margins (5.00 and 5.00 inches) leave no room on paper 8.50 inches wide.  Type margins "
       "of at most 7.50 inches together.",
       true},
      {"margins higher than the paper", "8.5", "3", "1", "1", "1", "1.5",
       "The top and bottom margins (1.00 and 1.50 inches) leave no room on paper 3.00 inches high.  Type margins of "
       "at most 2.00 inches together.",
       false},
      {"one inch of text left each way", "8.5", "3", "3.75", "1", "3.75", "1", nullptr, false},
      {"narrow paper without margins", "1", "1", "0", "0", "0", "0", nullptr, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ui::testing::clearShownBoxes();
    wpdialogs::TfrmPageSize dlg;
    dlg.show();
    // Makes the dialog the active window so that setFocus and the typed keys reach its boxes, and
    // focusWidget can be checked after a refusal.
    QApplication::setActiveWindow(&dlg);
    const std::pair<QDoubleSpinBox*, const char*> typed[] = {{dlg.edWidth, r.width}, {dlg.edHeight, r.height},
                                                              {dlg.edLeft, r.left},   {dlg.edTop, r.top},
                                                              {dlg.edRight, r.right}, {dlg.edBottom, r.bottom}};
    // The boxes are filled in this order: width, height, left, top, right, bottom.
    for (const auto& [box, keys] : typed) typeInto(box, keys);
    // An answer is queued only when a refusal box is expected, so a row that is taken leaves no
    // answer behind for the next row.
    if (r.message) ui::testing::setNextAnswer(ui::IdOk);
    QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    // Lets the events posted by the click run before the results are checked.
    QApplication::processEvents();
    if (!r.message) {
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty());
      EXPECT_EQ(dlg.result(), QDialog::Accepted);
      continue;
    }
    ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
    EXPECT_EQ(ui::testing::shownBoxes()[0].text, QString::fromUtf8(r.message));
    EXPECT_EQ(ui::testing::shownBoxes()[0].icon, ui::Icon::Error);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.focusWidget(), r.leftFocused ? dlg.edLeft : dlg.edTop);
  }
}

// A click on Cancel, or the window's close, while a box holds a number it
// refuses (the other decimal mark of the locale) closes the window without a
// refusal and takes nothing; the refusal still stands for moving to another
// box and for OK.
TEST(WpPageSize, CancelOverARefusedNumberClosesWithoutARefusal) {
  // Keeps the default locale as it was, so it can be set back once every row has run.
  const QLocale before;
  struct Row {
    const char* locale;
    const char* otherMark;
  };
  // Each locale is paired with the decimal mark it does not use: en_GB and C write 0.5, so "0,5"
  // is refused there, and de_DE writes 0,5, so "0.5" is refused.
  for (const Row& r : {Row{"en_GB", "0,5"}, Row{"de_DE", "0.5"}, Row{"C", "0,5"}}) {
    SCOPED_TRACE(r.locale);
    QLocale::setDefault(QLocale(QString::fromLatin1(r.locale)));
    for (const bool closeBox : {false, true}) {
      SCOPED_TRACE(closeBox ? "the window's close" : "Cancel");
      ui::testing::clearShownBoxes();
      wpdialogs::TfrmPageSize dlg;
      // A known value set before the refused text is typed: it must still read 1.0 after closing,
      // which shows the refused text was never taken.
      dlg.edLeft->setValue(1);
      dlg.show();
      QApplication::setActiveWindow(&dlg);
      typeInto(dlg.edLeft, r.otherMark);
      if (closeBox)
        dlg.close();
      else
        QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
      QApplication::processEvents();
      // The streamed text is built only when the expectation fails, that is when the list is not
      // empty, so front() always has a box to read.
      EXPECT_TRUE(ui::testing::shownBoxes().isEmpty()) << ui::testing::shownBoxes().front().text.toStdString();
      EXPECT_FALSE(dlg.isVisible());
      EXPECT_EQ(dlg.result(), QDialog::Rejected);
      EXPECT_EQ(dlg.edLeft->value(), 1.0);
    }
    // Moving on to another box, and OK, still refuse it.
    for (const bool ok : {false, true}) {
      SCOPED_TRACE(ok ? "OK" : "another box");
      ui::testing::clearShownBoxes();
      wpdialogs::TfrmPageSize dlg;
      dlg.edLeft->setValue(1);
      dlg.show();
      QApplication::setActiveWindow(&dlg);
      typeInto(dlg.edLeft, r.otherMark);
      // The answer that closes the refusal box, which either way of moving on is expected to show.
      ui::testing::setNextAnswer(ui::IdOk);
      if (ok)
        QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
      else
        QTest::mouseClick(dlg.edTop, Qt::LeftButton);
      QApplication::processEvents();
      ASSERT_EQ(ui::testing::shownBoxes().size(), 1);
      // The refusal opens with the typed text in quotes, for example '0,5 in en_GB.
      EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(QLatin1Char('\'') + QLatin1String(r.otherMark)))
          << ui::testing::shownBoxes()[0].text.toStdString();
      EXPECT_TRUE(dlg.isVisible());
      EXPECT_EQ(dlg.edLeft->value(), 1.0);
      EXPECT_EQ(dlg.focusWidget(), dlg.edLeft);
    }
  }
  QLocale::setDefault(before);
}
