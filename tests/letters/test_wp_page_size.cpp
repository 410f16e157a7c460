// The word processor's Page Size: margins that leave no room for text on
// the paper are refused when OK is pressed, with the window kept open.
#include "letters/wpDialogs.h"

#include "platform/ui/MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

void typeInto(QDoubleSpinBox* box, const char* keys) {
  QLineEdit* edit = box->findChild<QLineEdit*>();
  box->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromUtf8(keys));
}

}  // namespace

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
    QApplication::setActiveWindow(&dlg);
    const std::pair<QDoubleSpinBox*, const char*> typed[] = {{dlg.edWidth, r.width}, {dlg.edHeight, r.height},
                                                              {dlg.edLeft, r.left},   {dlg.edTop, r.top},
                                                              {dlg.edRight, r.right}, {dlg.edBottom, r.bottom}};
    for (const auto& [box, keys] : typed) typeInto(box, keys);
    if (r.message) ui::testing::setNextAnswer(ui::IdOk);
    QTest::mouseClick(dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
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
