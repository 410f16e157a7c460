// The duration picker: opening on a value, the list, and the minute and hour
// steps bounded by 0 and 720.
#include "schedule/Getmin.h"

#include "PickerTestSupport.h"
#include "core/Utility.h"
#include "schedule/PickerControls.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(Getmin, OpeningSelectsTheMatchingItem) {
  struct Case {
    int minutes;
    QString edit;
    QString selected;  // empty: no item
  };
  const Case cases[] = {
      {30, QStringLiteral("30 min"), QStringLiteral("30 min")},
      {0, QStringLiteral("0 min"), QStringLiteral("0 min")},
      {60, QStringLiteral("1 hr "), QString()},  // a whole hour's text ends with a blank
      {800, QStringLiteral("13 hrs 20 min"), QString()},
  };
  for (const Case& c : cases) {
    TfrmGetMinutes form;
    form.minutes = c.minutes;
    form.show();
    const QList<QListWidgetItem*> selected = form.ListBox1->selectedItems();
    EXPECT_EQ(form.Edit1->text(), c.edit);
    EXPECT_EQ(selected.isEmpty() ? QString() : selected.first()->text(), c.selected) << c.minutes;
    EXPECT_EQ(form.minutes, c.minutes);
  }
}

TEST(Getmin, StepsStayWithinZeroAnd720) {
  enum Step { MinUp, MinDown, HrUp, HrDown };
  struct Case {
    int start;
    QList<Step> steps;
    int want;
  };
  const Case cases[] = {
      {700, {HrUp}, 700},
      {715, {MinUp, MinUp, MinUp, MinUp, MinUp}, 720},
      {715, {MinUp, MinUp, MinUp, MinUp, MinUp, MinUp}, 720},
      {800, {MinUp, MinDown, HrUp, HrDown}, 800},  // 799 and 740 are above 720 too
      {721, {MinDown}, 720},
      {30, {HrDown}, 0},
      {0, {MinDown}, 0},
      {59, {MinUp, HrUp}, 120},
  };
  for (const Case& c : cases) {
    TfrmGetMinutes form;
    form.minutes = c.start;
    form.show();
    for (Step s : c.steps) {
      SpinButton* spin = s == MinUp || s == MinDown ? form.SpinButton1 : form.SpinButton2;
      QTest::mouseClick(s == MinUp || s == HrUp ? spin->upButton() : spin->downButton(), Qt::LeftButton);
    }
    EXPECT_EQ(form.minutes, c.want) << c.start;
    EXPECT_EQ(form.Edit1->text(), utility::MinutesToText(c.want));
  }
}

TEST(Getmin, ListPicksByMouseAndKeyboard) {
  TfrmGetMinutes form;
  form.minutes = 800;
  form.show();
  QListWidget* list = form.ListBox1;
  const auto itemAt = [list](int row) { return list->visualItemRect(list->item(row)).center(); };

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemAt(8));  // "2 hrs"
  EXPECT_EQ(form.minutes, 120);
  EXPECT_EQ(form.Edit1->text(), QStringLiteral("2 hrs "));
  QTest::keyClick(list, Qt::Key_Down);  // "3 hrs"
  EXPECT_EQ(form.minutes, 180);
  // Typing into the edit does not change the value.
  QTest::keyClicks(form.Edit1, QStringLiteral("5"));
  EXPECT_EQ(form.minutes, 180);
  QTest::keyClick(form.Edit1, Qt::Key_Return);  // OK is the default button
  EXPECT_EQ(form.result(), QDialog::Accepted);

  TfrmGetMinutes byDoubleClick;
  byDoubleClick.minutes = 5;
  byDoubleClick.show();
  QListWidget* list2 = byDoubleClick.ListBox1;
  doubleClick(list2->viewport(), list2->visualItemRect(list2->item(6)).center());  // "45 min"
  EXPECT_EQ(byDoubleClick.result(), QDialog::Accepted);
  EXPECT_EQ(byDoubleClick.minutes, 45);

  TfrmGetMinutes cancelled;
  cancelled.minutes = 30;
  cancelled.show();
  QTest::keyClick(cancelled.ListBox1, Qt::Key_Escape);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}
