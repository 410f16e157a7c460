// The duration picker: opening on a value, the list, and the minute and hour
// steps bounded by 0 and 720.
#include "schedule/Getmin.h"

#include "PickerTestSupport.h"
#include "core/Utility.h"
#include "platform/ui/MessageBox.h"
#include "schedule/PickerControls.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Showing the form writes minutes as text into Edit1 and selects the list item with that exact
// text. Where no item matches, as for 60's "1 hr " or 800, nothing is selected. Showing never
// changes minutes.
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
    // An empty selection becomes an empty QString, so it compares with the cases that expect no
    // item.
    EXPECT_EQ(selected.isEmpty() ? QString() : selected.first()->text(), c.selected) << c.minutes;
    EXPECT_EQ(form.minutes, c.minutes);
  }
}

// SpinButton1 steps by one minute and SpinButton2 by an hour: 59 then MinUp is 60, then HrUp is
// 120.
TEST(Getmin, StepsStayWithinZeroAnd720) {
  enum Step { MinUp, MinDown, HrUp, HrDown };
  struct Case {
    int start;
    QList<Step> steps;
    int want;
  };
  // A step is taken only if it lands within 0 to 720: 700+60 is refused and 700 stays, and from
  // 800 all four steps are refused. 721-1 lands on 720 and is taken. Downward steps stop at zero,
  // so 30-60 gives 0.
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
    // After every step Edit1 shows utility::MinutesToText of the new value.
    EXPECT_EQ(form.Edit1->text(), utility::MinutesToText(c.want));
  }
}

TEST(Getmin, ListPicksByMouseAndKeyboard) {
  TfrmGetMinutes form;
  form.minutes = 800;
  form.show();
  QListWidget* list = form.ListBox1;
  // The centre of a row's rectangle in viewport coordinates, where the mouse is clicked.
  const auto itemAt = [list](int row) { return list->visualItemRect(list->item(row)).center(); };

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemAt(8));  // "2 hrs"
  EXPECT_EQ(form.minutes, 120);
  EXPECT_EQ(form.Edit1->text(), QStringLiteral("2 hrs "));
  // Keyboard moves in the list set minutes just as clicks do, one row further being 180.
  QTest::keyClick(list, Qt::Key_Down);  // "3 hrs"
  EXPECT_EQ(form.minutes, 180);
  // What is typed into the box is read on OK ("3 hrs 5").
  QTest::keyClicks(form.Edit1, QStringLiteral("5"));
  // Text typed into Edit1 leaves minutes alone until OK reads it. The box then holds "3 hrs 5",
  // which is read as 185.
  EXPECT_EQ(form.minutes, 180);
  QTest::keyClick(form.Edit1, Qt::Key_Return);  // OK is the default button
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.minutes, 185);

  TfrmGetMinutes byDoubleClick;
  byDoubleClick.minutes = 5;
  byDoubleClick.show();
  QListWidget* list2 = byDoubleClick.ListBox1;
  // A double-click both picks the item and accepts the form.
  doubleClick(list2->viewport(), list2->visualItemRect(list2->item(6)).center());  // "45 min"
  EXPECT_EQ(byDoubleClick.result(), QDialog::Accepted);
  EXPECT_EQ(byDoubleClick.minutes, 45);

  TfrmGetMinutes cancelled;
  cancelled.minutes = 30;
  cancelled.show();
  QTest::keyClick(cancelled.ListBox1, Qt::Key_Escape);
  EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

// The 720 is the upper limit, and messages cite it. Units can be any case, and "1.5 hours" gives
// 90. "1.01 hrs", a bare "2.5" and "721" are refused, as is an overflowing digit string.
TEST(Getmin, TypedLengthsAreReadAsTheListWritesThem) {
  struct Case {
    const char* typed;
    int want;   // -1: refused
    const char* message;
  };
  const char* const notALength =
      "'%1' is not a length of time.  Type a number of minutes (such as 25) or the length as the list shows it "
      "(such as 25 min, 2 hrs or 1 hr 30 min).";
  const Case cases[] = {
      {"25", 25, nullptr},          {"25 min", 25, nullptr},      {"2 hrs", 120, nullptr},
      {"2 hrs ", 120, nullptr},     {"1 hr 30 min", 90, nullptr}, {"1 HR 5 MIN", 65, nullptr},
      {"1.5 hours", 90, nullptr},   {"90 mins", 90, nullptr},     {"1h30", 90, nullptr},
      {"0", 0, nullptr},            {"12 hrs", 720, nullptr},     {"  45  ", 45, nullptr},
      {"-5", -1, "'-5' cannot be taken: a length of time is never negative.  Type 0 minutes or more."},
      {"721", -1, "'721' is too long.  Type a length from 0 to 720 minutes (12 hrs)."},
      {"99999999999", -1, "'99999999999' is too long.  Type a length from 0 to 720 minutes (12 hrs)."},
      {"1.01 hrs", -1, notALength}, {"2.5", -1, notALength},      {"2 days", -1, notALength},
      {"", -1, notALength},         {"min", -1, notALength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    int minutes = -7;
    QString message;
    const bool ok = ReadTypedMinutes(QString::fromUtf8(c.typed), 720, minutes, message);
    EXPECT_EQ(ok, c.want >= 0);
    if (ok) {
      EXPECT_EQ(minutes, c.want);
    }
    // Pointer equality works because the cases store the notALength pointer itself. Only that
    // message gets the trimmed typed text filled in.
    const QString want = c.message == notALength ? QString::fromUtf8(c.message).arg(QString::fromUtf8(c.typed).trimmed())
                                                 : QString::fromUtf8(c.message ? c.message : "");
    if (!ok) {
      EXPECT_EQ(message, want);
    }
  }
}

// OK takes what the box shows, typed with keys over the shown value or into
// a blank box; a text it cannot read is refused and the window stays open.
TEST(Getmin, OkTakesTheTypedText) {
  // Ctrl+A selects the whole box so typing replaces it, and Blank adds a Backspace to empty it
  // first. A refusal shows one box and keeps the form open, minutes unchanged and the text
  // selected.
  enum Start { Selected, Blank };
  struct Case {
    int start;
    Start how;
    const char* keys;
    bool accepted;
    int want;
  };
  const Case cases[] = {
      {15, Selected, "25", true, 25},       {15, Blank, "2 hrs", true, 120},
      {15, Selected, "1 hr 30 min", true, 90}, {15, Selected, "abc", false, 15},
      {15, Selected, "-5", false, 15},      {15, Selected, "800", false, 15},
      {800, Blank, "", false, 800},      {800, Blank, "13 hrs 20 min", true, 800},  // the stored value as shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ui::testing::clearShownBoxes();
    TfrmGetMinutes form;
    form.minutes = c.start;
    form.show();
    form.activateWindow();
    form.Edit1->setFocus();
    QTest::keyClick(form.Edit1, Qt::Key_A, Qt::ControlModifier);
    if (c.how == Blank) QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    QTest::keyClicks(form.Edit1, QString::fromUtf8(c.keys));
    // The answer is queued only when a refusal is expected, so accepted cases show no box.
    if (!c.accepted) ui::testing::setNextAnswer(ui::IdOk);
    QTest::keyClick(form.Edit1, Qt::Key_Return);
    EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(form.minutes, c.want);
    EXPECT_EQ(ui::testing::shownBoxes().size(), c.accepted ? 0 : 1);
    if (!c.accepted) {
      // An empty box is refused with a message naming the empty text, which starts with two
      // quotes.
      EXPECT_TRUE(ui::testing::shownBoxes()[0].text.startsWith(QStringLiteral("'%1'").arg(c.keys)) ||
                  ui::testing::shownBoxes()[0].text.startsWith("''"));
      EXPECT_TRUE(form.isVisible());
      EXPECT_EQ(form.Edit1->selectedText(), form.Edit1->text());   // left selected for typing again
    }
  }

  // A typed value is where the steps start from.
  TfrmGetMinutes form;
  form.minutes = 15;
  form.show();
  QTest::keyClick(form.Edit1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(form.Edit1, "25");
  QTest::mouseClick(form.SpinButton1->upButton(), Qt::LeftButton);
  // 26 rather than 16 shows the step started from the typed 25, not from the 15 the form opened
  // with.
  EXPECT_EQ(form.minutes, 26);
  EXPECT_EQ(form.Edit1->text(), "26 min");
}
