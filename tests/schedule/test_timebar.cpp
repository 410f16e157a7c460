// The time picker: the bar's geometry under the mouse, the keys, and the
// routine that opens it for a time combo.
#include "schedule/Timebar.h"

#include "PickerTestSupport.h"
#include "core/Utility.h"
#include "platform/ui/MessageBox.h"
#include "schedule/PickerControls.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include "platform/ui/DateEntry.h"

#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Formats with seconds so that a comparison also catches seconds that should have been cleared or
// kept; an invalid QTime gives an empty string.
QString hms(const QTime& t) { return t.toString(QStringLiteral("HH:mm:ss")); }

}  // namespace

// Each table click goes to a fresh form that starts at 07:30:45. Minutes come out on a five-minute
// grid: x 208 gives 10:00 and x 209 gives 10:05. Clicks at x 6 and x 488 fall off the bar and
// change nothing.
TEST(Timebar, MouseOnTheBar) {
  struct Case {
    int x;
    QTime want;  // invalid: the time stays 07:30
  };
  const Case cases[] = {
      {208, QTime(10, 0)}, {209, QTime(10, 5)}, {486, QTime(23, 55)},
      {487, QTime(0, 0)},  // 23:57 rounds into hour 24, which wraps to midnight
      {7, QTime(0, 0)},    {6, QTime()},        {488, QTime()},
  };
  for (const Case& c : cases) {
    TfrmTimePopup form;
    form.settime(QTime(7, 30, 45));
    form.show();
    // y 20 is a height inside the bar; only x decides the time.
    QTest::mouseClick(form.Image1, Qt::LeftButton, {}, QPoint(c.x, 20));
    // An invalid wanted time means the click missed, so the start time, seconds included, must
    // survive.
    const QTime want = c.want.isValid() ? c.want : QTime(7, 30, 45);
    EXPECT_EQ(hms(form.returnedTime()), hms(want)) << c.x;
    // Both markers sit 3 pixels right of the point TimetoX gives and move with every accepted
    // click.
    EXPECT_EQ(form.imTop->x(), TfrmTimePopup::TimetoX(want.hour(), want.minute()) + 3) << c.x;
    EXPECT_EQ(form.imBot->x(), form.imTop->x());
    // The tooltip takes the entry's text only after a click on the bar; a missed click leaves the
    // hint.
    EXPECT_EQ(form.Image1->toolTip(),
              c.want.isValid() ? form.ovcTime->text() : QStringLiteral("Click to select time"));
    // A single click only picks a time; it never accepts the dialog.
    EXPECT_FALSE(form.isVisible() && form.result() == QDialog::Accepted);
  }

  TfrmTimePopup form;
  form.settime(QTime(10, 5));
  form.show();
  EXPECT_EQ(form.imTop->x(), 208 + 3);  // 10:05 sits at x = 208
  // Dragging sets the time at every move until the button comes up.
  QTest::mousePress(form.Image1, Qt::LeftButton, {}, QPoint(100, 20));
  // With the button held, every move sets the time. x 300 gives 14:35, and seconds are dropped to
  // 00.
  QTest::mouseMove(form.Image1, QPoint(300, 20));
  EXPECT_EQ(hms(form.returnedTime()), QStringLiteral("14:35:00"));
  QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, QPoint(300, 20));
  // After the release, moves no longer pick a time.
  QTest::mouseMove(form.Image1, QPoint(400, 20));
  EXPECT_EQ(hms(form.returnedTime()), QStringLiteral("14:35:00"));
  EXPECT_FALSE(form.okPressed);
  // A double click on the bar accepts.
  doubleClick(form.Image1, QPoint(209, 20));
  EXPECT_TRUE(form.okPressed);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(hms(form.returnedTime()), QStringLiteral("10:05:00"));
}

// Up and Down step one minute and PageUp and PageDown one hour, each clearing the seconds. A step
// that would leave the day is refused and keeps the time as it was, seconds too: 23:59 Up,
// 00:00:01 Down, 23:40 PageUp and 00:30 PageDown.
TEST(Timebar, Keys) {
  struct Case {
    QTime start;
    Qt::Key key;
    QTime want;
  };
  const Case cases[] = {
      {QTime(10, 0, 30), Qt::Key_Down, QTime(9, 59, 0)},
      {QTime(10, 59, 20), Qt::Key_Up, QTime(11, 0, 0)},
      {QTime(23, 59, 0), Qt::Key_Up, QTime(23, 59, 0)},
      {QTime(0, 0, 0, 0).addSecs(1), Qt::Key_Down, QTime(0, 0, 1)},  // 00:00: nothing
      {QTime(23, 40), Qt::Key_PageUp, QTime(23, 40)},
      {QTime(22, 40, 9), Qt::Key_PageUp, QTime(23, 40)},
      {QTime(0, 30), Qt::Key_PageDown, QTime(0, 30)},
      {QTime(10, 15), Qt::Key_PageDown, QTime(9, 15)},
  };
  for (const Case& c : cases) {
    TfrmTimePopup form;
    form.settime(c.start);
    form.show();
    QTest::keyClick(form.ovcTime, c.key);
    EXPECT_EQ(hms(form.returnedTime()), hms(c.want)) << hms(c.start).toStdString() << " key " << c.key;
    EXPECT_EQ(form.imTop->x(), TfrmTimePopup::TimetoX(c.want.hour(), c.want.minute()) + 3);
  }

  TfrmTimePopup form;
  form.settime(QTime(3, 0));
  form.show();
  QTest::keyClick(form.ovcTime, Qt::Key_Home);
  // Home jumps to the clock's current time; two seconds allow for the clock ticking before the
  // check.
  EXPECT_LE(std::abs(form.returnedTime().secsTo(QTime::currentTime())), 2);
  // The spinner's up button only has to leave a valid time.
  QTest::mouseClick(form.OvcFourWaySpinner1->upButton(), Qt::LeftButton);
  EXPECT_NE(form.returnedTime(), QTime());
  // Escape rejects, and okPressed stays false.
  QTest::keyClick(form.ovcTime, Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(form.okPressed);
}

// An unbound combo is read from its edit text, and an accepted pick writes back in h:mm:ss AP
// form. A bound combo opens on its field and counts an edit only when the accepted time differs. A
// blank field counts as 00:00, and accepting it is an edit. Cancel returns false and keeps
// everything.
TEST(Timebar, ComboRoutine) {
  struct Case {
    const char* what;
    bool bound;
    QTime field;
    QString text;
    QList<int> keys;  // sent to the time entry; Return accepts
    QTime opensOn;
    bool accepted;
    QTime wantField;
    int wantEdits;
    QString wantText;
  };
  const Case cases[] = {
      {"text time stepped", false, QTime(), QStringLiteral("10:05:00 AM"), {Qt::Key_Up, Qt::Key_Return},
       QTime(10, 5), true, QTime(), 0, QStringLiteral("10:06:00 AM")},
      {"24-hour text", false, QTime(), QStringLiteral("14:30"), {Qt::Key_Return}, QTime(14, 30), true, QTime(),
       0, QStringLiteral("2:30:00 PM")},
      {"field unchanged: no edit", true, QTime(14, 30, 15), QString(), {Qt::Key_Return}, QTime(14, 30, 15), true,
       QTime(14, 30, 15), 0, QStringLiteral("2:30:15 PM")},
      {"field changed", true, QTime(14, 30, 15), QString(), {Qt::Key_PageUp, Qt::Key_Return},
       QTime(14, 30, 15), true, QTime(15, 30), 1, QString()},
      {"blank field takes midnight", true, QTime(), QString(), {Qt::Key_Return}, QTime(0, 0), true, QTime(0, 0),
       1, QString()},
      {"cancel", true, QTime(9, 0), QString(), {Qt::Key_Down, Qt::Key_Escape}, QTime(9, 0), false, QTime(9, 0),
       0, QString()},
  };
  for (const Case& c : cases) {
    FakeCombo combo;
    combo.bound = c.bound;
    combo.time = c.field;
    combo.edit.setText(c.text);
    QTime openedOn;
    // Runs once the popup goes modal. It records the time the popup opened on, then types the
    // case's keys into the time entry.
    whenModal<TfrmTimePopup>([&](TfrmTimePopup* form) {
      openedOn = form->returnedTime();
      for (int key : c.keys) QTest::keyClick(form->ovcTime, Qt::Key(key));
    });
    EXPECT_EQ(PickTimeForCombo(combo), c.accepted) << c.what;
    EXPECT_EQ(hms(openedOn), hms(c.opensOn)) << c.what;
    EXPECT_EQ(hms(combo.time), hms(c.wantField)) << c.what;
    EXPECT_EQ(combo.edits, c.wantEdits) << c.what;
    // A null wanted text means the edit's text must stay as it was.
    EXPECT_EQ(combo.edit.text(), c.wantText.isNull() ? c.text : c.wantText) << c.what;
  }
}

// The combo's text is read as every time box reads it, and refused with the
// same words.
TEST(Timebar, ComboRoutineRefusesATextThatIsNoTime) {
  // Appended to every refusal after the reason.
  const QString howToType = QStringLiteral(" Type the time as hours:minutes:seconds AM or PM, for example 3:30:00 PM.");
  const std::pair<const char*, const char*> cases[] = {
      {"25:00", "is not a possible time: there is no hour 25."},
      {"lunch", "is not a time."},
      {"13:00 PM", "is not a possible time: with AM or PM the hour is 1 to 12."},
      {"9:30", "could be morning or evening: type AM or PM after it."},
  };
  for (const auto& [text, why] : cases) {
    FakeCombo combo;
    combo.edit.setText(QLatin1String(text));
    // Answers the error box that the refusal shows.
    ui::testing::setNextAnswer(ui::IdOk);
    EXPECT_FALSE(PickTimeForCombo(combo));
    ASSERT_FALSE(ui::testing::shownBoxes().isEmpty());
    // The message is the quoted text, then the reason, then the typing hint.
    EXPECT_EQ(ui::testing::shownBoxes().last().text,
              QStringLiteral("\"%1\" %2").arg(QLatin1String(text), QLatin1String(why)) + howToType);
    EXPECT_EQ(ui::testing::shownBoxes().last().icon, ui::Icon::Error);
    EXPECT_EQ(combo.edit.text(), QLatin1String(text));
  }
}

// The bar's hour labels follow the run's time format: no "3p" on a 24-hour
// clock.
TEST(Timebar, HourBarFollowsTheTimeFormat) {
  // The time format is shared by the whole run, so it is saved here and restored at the end for
  // the cases that follow.
  const QString before = utility::LongTimeFormat();
  const std::pair<const char*, QStringList> cases[] = {
      {"h:mm AP", {"12a", "3a", "6a", "9a", "12p", "3p", "6p", "9p"}},
      {"HH:mm", {"00", "03", "06", "09", "12", "15", "18", "21"}},
      {"H:mm", {"0", "3", "6", "9", "12", "15", "18", "21"}},
  };
  for (const auto& [format, labels] : cases) {
    utility::SetLongTimeFormat(QLatin1String(format));
    QStringList shown;
    // One label every third hour, eight labels in all.
    for (int hour = 0; hour < 24; hour += 3) shown << TfrmTimePopup::hourLabel(hour);
    EXPECT_EQ(shown, labels) << format;
  }
  utility::SetLongTimeFormat(before);
}

// The expected x is (1024 - 512) / 2 = 256. With the control at 100, the window opens at 125,
// below the control's bottom at 124. With the control at 700, 700 + 24 + 125 would pass 768, so
// the window sits above the control, ending at its top: 700 - 125 = 575.
TEST(Timebar, OpensCentredAcrossTheScreen) {
  struct Case {
    int controlTop;
    int wantTop;
  };
  // The screen is 768 high; the window 125; the control 24.
  const Case cases[] = {{100, 125}, {700, 700 - 125}};
  for (const Case& c : cases) {
    // Frameless, so the host's geometry is the edit's screen position.
    QWidget host(nullptr, Qt::FramelessWindowHint);
    host.setGeometry(40, c.controlTop, 120, 24);
    FakeCombo combo;
    combo.edit.setParent(&host);
    combo.edit.setGeometry(0, 0, 120, 24);
    combo.edit.setText(QStringLiteral("9:00 AM"));
    host.show();
    QPoint at;
    whenModal<TfrmTimePopup>([&](TfrmTimePopup* form) {
      at = form->pos();
      EXPECT_EQ(form->windowTitle(), QStringLiteral("Time Entry"));
      EXPECT_FALSE(form->sbNow->text().isEmpty());  // the running clock
      // Cancel makes PickTimeForCombo return false once the position has been recorded.
      QTest::mouseClick(form->btCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(PickTimeForCombo(combo));
    combo.edit.setParent(nullptr);
    EXPECT_EQ(at, QPoint((1024 - 512) / 2, c.wantTop));
  }
}
